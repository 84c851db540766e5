// Fuzzes the matchmaking answer reader with arbitrary bodies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "runtime/room/matchmaking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto r = zf::ParseMatchmakeAnswer(200, body);
  if (auto* seat = std::get_if<zf::RoomSeat>(&r)) {
    // A seat is only ever made of ids that are safe in a URL path.
    if (!zf::IsSafeRoomId(seat->roomId) || !zf::IsSafeRoomId(seat->processId) || !zf::IsSafeRoomId(seat->sessionId)) {
      __builtin_trap();
    }
  }
  return 0;
}
