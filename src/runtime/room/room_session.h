#pragma once
// One room connection of the room client: matchmaking over HTTP, the WebSocket with its join,
// reads and writes, the watchdog, and taking the seat back after a drop. It runs on its
// client's network (RoomNet: the desktop's network thread, the browser's main thread); what it
// learns reaches the main thread as NetEvents. Private to runtime/room.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/room.h"
#include "runtime/room/room_transport.h"

namespace zf {

class JoinedRoom;

// Its network-side members are touched only on the network's context; `owner`, `result` and
// `lastError` belong to the main thread; the traffic counters are written by the one and read
// by the other.
class Session : public std::enable_shared_from_this<Session> {
 public:
  /// A session on the core's network for rooms of `endpoint`.
  static std::shared_ptr<Session> Make(NetCore& core, Endpoint endpoint);
  virtual ~Session() = default;

  // Main thread only.
  JoinedRoom* owner = nullptr;
  RoomResult result;
  std::string lastError;  // text of the last ERROR frame before the room was handed over

  /// Asks for a seat (POST /matchmake/<method>/<target> with `body`) and joins it.
  virtual void Start(std::string method, std::string target, std::string body) = 0;
  /// Writes a frame once connected; frames sent while the connection is down are dropped (counted).
  virtual void Send(std::vector<uint8_t> frame) = 0;
  /// A consented leave.
  virtual void Leave() = 0;
  /// Cuts the socket without a close frame (tests, the page's debug hook).
  virtual void Drop() = 0;

  // What the sockets carried; written on the network's context, read by the main thread.
  std::atomic<uint64_t> framesSent{0}, bytesSent{0}, framesReceived{0}, bytesReceived{0};
  std::atomic<int> reconnections{0};
};

}  // namespace zf
