#pragma once
// The room the game plays in, as the game declares it (compiled in from the room protocol file).

#include "runtime/room/schema_types.h"

namespace zf {

/// The game's declaration of its room: state records and server message payloads. Read once.
const RoomDeclaration& GameRoomDeclaration();

}  // namespace zf
