// The browser build has no room client yet (Beast's sockets do not exist there; online play
// needs one on the browser's WebSocket): the game's room factory is none, and the game shows
// online play as unavailable, as it does without a room server.
#include "runtime/room/colyseus_client.h"

namespace zf {

std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory() { return nullptr; }
std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory(RoomClientSettings) { return nullptr; }
// With no client there is no room of this client: nothing to count, nothing to cut.
RoomTraffic RoomConnectionTraffic(const IRoom&) { return {}; }
void DropRoomConnection(IRoom&) {}

}  // namespace zf
