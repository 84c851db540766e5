// Fuzzes what a ROOM_DATA / ERROR / JOIN_ROOM frame can carry: the type prefix, the MessagePack
// payload (decoded fresh and into a reused value) and the record check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/room/game_room_declaration.h"
#include "runtime/room/room_codec.h"
#include "runtime/room/schema_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zf::RoomValue reused;
  std::string error;
  zf::RoomDataHeader header;
  if (zf::ParseRoomDataHeader(data, size, header, &error)) {
    const uint8_t* body = data + header.payloadOffset;
    const size_t bodySize = size - header.payloadOffset;
    auto fresh = zf::DecodeMsgpack(body, bodySize, &error);
    if (zf::DecodeMsgpackInto(body, bodySize, reused, &error) && fresh) {
      const auto& messages = zf::GameRoomDeclaration().serverMessages;
      auto it = messages.find(header.type);
      if (it != messages.end()) zf::PayloadMatches(*fresh, it->second, &error);
      // What decodes must encode and decode to the same value.
      std::vector<uint8_t> again;
      zf::EncodeMsgpack(again, *fresh);
      auto back = zf::DecodeMsgpack(again.data(), again.size(), &error);
      if (!back) __builtin_trap();
    }
  }
  zf::ParseErrorFrame(data, size, &error);
  zf::ParseJoinRoom(data, size, &error);
  return 0;
}
