#pragma once
// What the user is told when a room cannot be created or joined, and which invite codes are
// worth asking the server about. A code is the region's digit and then the room's own code in
// the server's alphabet ("2HXK7M"); anything else is refused before a client is made.

#include <optional>
#include <string>
#include <string_view>

#include "platform/room.h"

namespace zf {

/// Why creating or joining a room failed, as far as the user needs to know.
enum class RoomFailure {
  Unreachable,  ///< no answer from the server (down, refused, timed out)
  NotFound,     ///< no room has that code
  Full,         ///< every seat is taken
  InMatch,      ///< the room plays a match and takes nobody in now
  Other,        ///< anything else (a malformed answer, the connection closed while joining)
};

/// The failure an error of the room client stands for (its own codes, or the server's text).
RoomFailure ClassifyRoomFailure(const RoomError& error);

/// The menu's message for a failure; `joining` tells a join from a create.
std::string RoomFailureMessage(RoomFailure failure, bool joining);

/// An invite code taken apart: the region's index and the room's own code.
struct InviteCode {
  int region = 0;
  std::string code;
};

/// The code in `text` (surrounding spaces ignored, letters of any case), whose region digit must
/// name one of `regionCount` regions; nothing when it is no invite code. `why` says what is wrong.
std::optional<InviteCode> ParseInviteCode(std::string_view text, int regionCount, std::string* why = nullptr);

/// A code of the real form for the code field's example ("19MYBP").
std::string ExampleInviteCode();

}  // namespace zf
