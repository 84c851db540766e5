#pragma once
// The matchmaking answer of the room server: HTTP 200 in every case, with either the reserved
// seat ({room: {roomId, processId, ...}, sessionId}) or {code, error}.

#include <optional>
#include <string>
#include <variant>

#include "platform/room.h"

namespace zf {

/// A seat the server reserved for this client.
struct RoomSeat {
  std::string roomId;
  std::string processId;
  std::string sessionId;
  /// "host:port" when the server names another address for the WebSocket; empty otherwise.
  std::string publicAddress;
};

/// Reads an answer: the seat, or the error the server gave (its `code`, 0 when it gave none), or
/// a malformed-answer error. Ids that would not be safe in a URL path are refused.
std::variant<RoomSeat, RoomError> ParseMatchmakeAnswer(int httpStatus, const std::string& body);

/// The options as the JSON body of a matchmaking request ("{}" for none).
std::string OptionsToJson(const RoomMap& options);

/// True for ids made only of A-Z a-z 0-9 _ - (what the server hands out), 1 to 64 characters.
bool IsSafeRoomId(const std::string& id);

}  // namespace zf
