#pragma once
// The room client for colyseus 0.16 servers: matchmaking over HTTP, the room over a WebSocket,
// on the platform's network (the desktop's own network thread, the browser's WebSocket and fetch);
// the game sees every result, message and state change on its main thread, from Poll().

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/room.h"

namespace zf {

struct RoomDeclaration;

/// Tuning of the room client. Times in seconds.
struct RoomClientSettings {
  /// A matchmaking request, or the WebSocket's connect and join, that takes longer fails.
  double requestTimeoutSeconds = 10.0;
  /// Nothing heard for this long (the server pings every 3 s) means the connection is gone.
  double idleTimeoutSeconds = 10.0;
  /// How long after a drop the client keeps trying to take its seat back (the server holds it
  /// for 20 s by default); 0 turns reconnection off.
  double reconnectWindowSeconds = 20.0;
  /// Wait before the first reconnection attempt; doubles per attempt up to kMaxReconnectDelay.
  double reconnectDelaySeconds = 0.25;
  /// Messages of a type with no handler yet are kept for this many polls after the room is
  /// handed to the game (it registers its handlers then); later ones are logged and dropped.
  int unhandledMessagePolls = 120;
  /// What the game expects of the room; the server's schema is checked against it. Null: no check.
  const RoomDeclaration* declaration = nullptr;
};

/// Makes colyseus room clients (the app installs one in the world's services).
class ColyseusRoomClientFactory : public IRoomClientFactory {
 public:
  explicit ColyseusRoomClientFactory(RoomClientSettings settings = {});
  /// A client for "ws://host:port" (a path after the port is kept as a prefix).
  std::unique_ptr<IRoomClient> MakeClient(const std::string& endpoint) override;

 private:
  RoomClientSettings settings_;
};

/// A factory whose clients check rooms against the game's own declaration.
std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory();
/// The same with other tuning (the declaration is the game's whatever `settings` holds).
std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory(RoomClientSettings settings);

/// Frames and bytes of one kind of traffic.
struct RoomTrafficLine {
  uint64_t frames = 0;
  uint64_t bytes = 0;
};

/// What a room's connection carried, counted as WebSocket frames on the wire (header, length,
/// the mask of the client's frames, payload; pings, pongs and close frames included). The client
/// sends each message in one frame, and so does the room server. The HTTP matchmaking and the
/// WebSocket's upgrade request are not counted.
struct RoomTraffic {
  /// Written to the socket, over every connection of the room (reconnections included).
  RoomTrafficLine sent;
  /// Read from the socket.
  RoomTrafficLine received;
  /// Drops the client restored by taking its seat back.
  int reconnections = 0;
  /// What the game sent, by message type (counted when handed to the client, so messages
  /// dropped while the connection was down are included).
  std::map<std::string, RoomTrafficLine> sentByType;
  /// What the game received: "state" (full states), "patch" (state patches), "error", and
  /// each message type.
  std::map<std::string, RoomTrafficLine> receivedByType;
};

/// The traffic of a room of this client so far; empty for rooms of other clients.
RoomTraffic RoomConnectionTraffic(const IRoom& room);

/// Bytes on the wire of one WebSocket frame with `payload` bytes; `masked` for a client's frame.
constexpr uint64_t WebSocketFrameBytes(uint64_t payload, bool masked) {
  return 2 + (payload < 126 ? 0 : payload <= 0xFFFF ? 2 : 8) + (masked ? 4 : 0) + payload;
}

/// Cuts the room's connection without a close frame, as a lost network would (used by tests).
/// Does nothing for rooms of other clients.
void DropRoomConnection(IRoom& room);

}  // namespace zf
