/*
 * Parses the compiled-in room declaration on the first call and returns that same object
 * afterwards; if parsing fails, the error is logged and an empty declaration stays.
 */
#include "runtime/room/game_room_declaration.h"

#include "engine/log.h"

namespace zf {

const RoomDeclaration& GameRoomDeclaration() {
  static const RoomDeclaration declaration = [] {
    static const char* kJson =
#include "room_protocol_json.inc"
        ;
    std::string error;
    auto d = ParseRoomDeclaration(kJson, &error);
    if (!d) {
      Log::Error("Room client: the game's room declaration is unreadable: " + error);
      return RoomDeclaration{};
    }
    return *d;
  }();
  return declaration;
}

}  // namespace zf
