#pragma once
// The room as the game holds it (main thread only): the synchronised state decoded from full
// states and patches, the state listeners, the message handlers (with messages held until their
// handler is registered), leave and error handlers, and the traffic counted by message type.
// The client feeds it what its session received. Private to runtime/room.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/room.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/room/matchmaking.h"

namespace zf {

class NetCore;
class Session;

class JoinedRoom : public IRoom {
 public:
  static std::shared_ptr<JoinedRoom> Make(std::shared_ptr<NetCore> core, std::shared_ptr<Session> session,
                                          RoomSeat seat);

  /// The server's JOIN_ROOM: the state's layout, checked against what the game declares.
  virtual bool Joined(const std::string& serializer, const std::vector<uint8_t>& handshake, std::string* error) = 0;
  /// True once the first full state arrived; ExpectsState: the room has a state at all.
  virtual bool HasState() const = 0;
  virtual bool ExpectsState() const = 0;
  virtual const std::shared_ptr<Session>& session() const = 0;
  /// One frame from the socket, in arrival order.
  virtual void Frame(const std::vector<uint8_t>& bytes) = 0;
  /// The connection ended for good with `code`.
  virtual void Closed(int code) = 0;
  /// Once per poll: messages kept for handlers that were not there yet.
  virtual void Tick() = 0;
  /// The game has the handle from now on.
  virtual void HandedOver() = 0;
  virtual RoomTraffic Traffic() const = 0;
};

}  // namespace zf
