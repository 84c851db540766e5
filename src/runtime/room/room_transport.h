#pragma once
// The room client's transport: the endpoint a client talks to, the network below the session
// (matchmaking requests, one WebSocket per connection, timers) as an interface with one
// implementation per platform, and the inbox through which the network side hands frames and
// events to the main thread's Poll(). Private to runtime/room.
//
// The desktop's network (beast_room_net.cpp) runs Boost.Beast on a thread of the client's own;
// the browser's (runtime/web/browser_room_net.cpp) runs on the page's WebSocket and fetch, on the
// main thread. Everything above the interface (the session's joining, reconnection, watchdog and
// counting, the room, the client) is the same code in both.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/log.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/room/matchmaking.h"

namespace zf {

std::chrono::steady_clock::duration Seconds(double s);

/// Where a client's rooms live: "ws://host:port[/prefix]" or "wss://...".
struct Endpoint {
  std::string host;
  std::string port;
  std::string prefix;   // path before /matchmake and before the room path
  bool secure = false;  // wss:// (https:// for matchmaking)
  std::string error;
};

/// The endpoint of a ws://, wss://, http:// or https:// URL; `error` says why one is refused.
Endpoint ParseEndpoint(const std::string& url);

/// A matchmaking request's outcome: the HTTP status and body, or a failure of the network.
struct NetAnswer {
  int status = 0;
  std::string body;
  std::optional<RoomError> error;  // unreachable, timed out, malformed framing
};

/// One WebSocket connection. Its events come on the network's own context, never after the
/// handle is destroyed; `closed` comes once, and then nothing else.
class RoomSocket {
 public:
  struct Events {
    /// The upgrade succeeded; frames may be sent.
    std::function<void()> opened;
    /// One binary message as it arrived.
    std::function<void(const uint8_t* data, size_t size)> frame;
    /// A control frame read (ping, pong, close) with its payload bytes; only from a network that
    /// sees them (RoomNet::SeesControlFrames).
    std::function<void(size_t payload)> control;
    /// A frame written: a message, or the pong and close the network answers by itself.
    std::function<void(size_t payload)> wrote;
    /// The connection ended: the close code (1006 without a close frame), and for a connection
    /// that never opened the reason.
    std::function<void(int code, const std::string& why)> closed;
  };
  virtual ~RoomSocket() = default;
  /// Queues a binary frame, written in order once open; dropped after the end.
  virtual void Send(std::vector<uint8_t> frame) = 0;
  /// Ends the connection without a close frame, as a lost network does; `closed` follows with 1006.
  virtual void Cut() = 0;
};

/// A one-shot timer; destroying or restarting it cancels the wait.
class RoomTimer {
 public:
  virtual ~RoomTimer() = default;
  virtual void Start(double seconds, std::function<void()> fire) = 0;
  virtual void Cancel() = 0;
};

/// The network under the sessions of one client.
class RoomNet {
 public:
  virtual ~RoomNet() = default;
  /// Why this network cannot reach `endpoint` (empty when it can).
  virtual std::string Refuses(const Endpoint& endpoint) const = 0;
  /// Runs `work` on the network's context (it may run before this returns). After Stop, `work`
  /// is dropped at once, on the caller's thread.
  virtual void Run(std::function<void()> work) = 0;
  /// Ends the network's work (the desktop's thread stops): nothing runs on its context after.
  virtual void Stop() = 0;
  /// POSTs `body` (JSON) to `path` of the endpoint; `done` comes once, on the network's context.
  virtual void Post(const Endpoint& endpoint, const std::string& path, const std::string& body, double timeoutSeconds,
                    std::function<void(NetAnswer)> done) = 0;
  /// Opens a WebSocket to `host`:`port` (`secure`: wss://) at `path`, with its connect and
  /// upgrade limited to `timeoutSeconds`.
  virtual std::unique_ptr<RoomSocket> Open(const std::string& host, const std::string& port, bool secure,
                                           const std::string& path, double timeoutSeconds,
                                           RoomSocket::Events events) = 0;
  virtual std::unique_ptr<RoomTimer> MakeTimer() = 0;
  /// Whether pings, pongs and close frames reach `control` (a browser's WebSocket keeps them to
  /// itself, so a quiet connection there looks silent).
  virtual bool SeesControlFrames() const = 0;
};

class Session;

// What the network side hands to the main thread.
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

// The network side of a client: its network and the inbox towards Poll().
class NetCore {
 public:
  explicit NetCore(RoomClientSettings s);
  ~NetCore();

  void Push(NetEvent&& e);
  // The network side's log lines are written by Poll(): the log belongs to the main thread.
  void Log(LogLevel level, std::string text);
  // A buffer for a received frame, from the ones the main thread gave back.
  std::vector<uint8_t> TakeBuffer();

  RoomClientSettings settings;
  std::mutex mutex;
  std::vector<NetEvent> inbox;
  std::vector<std::vector<uint8_t>> pool;
  std::atomic<bool> pending{false};
  // The sessions under way (from their start until they fail or close), which hold them:
  // touched on the network's context only, and by ~NetCore once the network has stopped.
  std::set<std::shared_ptr<Session>> running;
  // Stopped first and destroyed last (~NetCore): the sessions the inbox holds hand their
  // sockets and timers to it as they go.
  std::unique_ptr<RoomNet> net;
};

/// This platform's network (the desktop's Beast thread, or the browser's WebSocket and fetch).
std::unique_ptr<RoomNet> MakeRoomNet();

}  // namespace zf
