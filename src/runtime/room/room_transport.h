#pragma once
// The room client's transport: the endpoint a client talks to, the network thread that owns the
// client's io_context, and the inbox through which that thread hands frames and events to the
// main thread's Poll(). Private to runtime/room.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/room/matchmaking.h"

namespace zf {

std::chrono::steady_clock::duration Seconds(double s);

/// Where a client's rooms live: "ws://host:port[/prefix]".
struct Endpoint {
  std::string host;
  std::string port;
  std::string prefix;  // path before /matchmake and before the room path
  std::string error;
};

/// The endpoint of a ws:// (or http://) URL; `error` says why one is refused (wss://, no host).
Endpoint ParseEndpoint(const std::string& url);

class Session;

// What the network thread hands to the main thread.
struct NetEvent {
  enum class Kind : uint8_t { Failed, Joined, Frame, Closed, Log };
  Kind kind = Kind::Frame;
  std::shared_ptr<Session> session;
  std::vector<uint8_t> bytes;
  int code = 0;
  std::string text;
  RoomSeat seat;
  std::string serializer;
};

// The network side of a client: its io_context and thread, and the inbox towards Poll().
class NetCore {
 public:
  explicit NetCore(RoomClientSettings s);
  ~NetCore();

  void Push(NetEvent&& e);
  // The network thread's log lines are written by Poll(): the log belongs to the main thread.
  void Log(LogLevel level, std::string text);
  // A buffer for a received frame, from the ones the main thread gave back.
  std::vector<uint8_t> TakeBuffer();

  RoomClientSettings settings;
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
  std::thread thread;
  std::mutex mutex;
  std::vector<NetEvent> inbox;
  std::vector<std::vector<uint8_t>> pool;
  std::atomic<bool> pending{false};
};

}  // namespace zf
