/*
 * Sorts a room client's error into a small set of failures, words each failure for the menu, and
 * checks a typed invite code locally. Classification looks at the error's code first and searches
 * its message only after that, so the order of the tests decides when a text fits several
 * failures. The code parser and the example code draw on the same length and alphabet from the
 * vocabulary. Nothing is kept between calls.
 */
#include "online/room_failures.h"

#include <algorithm>
#include <cctype>

#include "vocabulary/invite_codes.h"

namespace zf {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

// The texts searched for must be written in lower case, since the message is lowered before the
// search.
RoomFailure ClassifyRoomFailure(const RoomError& error) {
  if (error.code == kRoomErrorUnreachable || error.code == kRoomErrorTimeout) return RoomFailure::Unreachable;
  const std::string text = Lower(error.message);
  // The server's own refusals; colyseus says "locked" for a room that takes nobody more.
  if (Has(text, "in progress") || Has(text, "already started") || Has(text, "in a match") ||
      Has(text, "match is running"))
    return RoomFailure::InMatch;
  // Tested after the match texts: "locked, match is running" counts as InMatch, not Full.
  if (Has(text, "full") || Has(text, "locked")) return RoomFailure::Full;
  if (Has(text, "not found") || Has(text, "no such room") || Has(text, "invalid room")) return RoomFailure::NotFound;
  if (Has(text, "refused the connection") || Has(text, "is unreachable") || Has(text, "is unknown") ||
      Has(text, "did not answer"))
    return RoomFailure::Unreachable;
  return RoomFailure::Other;
}

std::string RoomFailureMessage(RoomFailure failure, bool joining) {
  switch (failure) {
    case RoomFailure::Unreachable:
      return "Cannot reach the game server!";
    case RoomFailure::NotFound:
      // A create has no code to blame, so it falls through to the general sentence below.
      if (joining) return "Invalid invite code!";
      break;
    case RoomFailure::Full:
      return "The room is full!";
    case RoomFailure::InMatch:
      return "This room is already playing a match!";
    case RoomFailure::Other:
      break;
  }
  return joining ? "Could not join the room!" : "Could not create a room!";
}

// `why` is written only on refusal; after a success it keeps what it held.
std::optional<InviteCode> ParseInviteCode(std::string_view text, int regionCount, std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<InviteCode> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  const size_t length = 1 + vocab::kInviteCodeLength;
  if (text.size() != length)
    return fail("an invite code has " + std::to_string(length) + " characters, this has " +
                std::to_string(text.size()));
  // Characters below '0' give negative numbers and letters give more than 9. With two regions, '1'
  // passes and '2' is refused.
  const int region = text[0] - '0';
  if (region < 0 || region > 9 || region >= regionCount)
    return fail("an invite code starts with a region digit from 0 to " + std::to_string(regionCount - 1));
  InviteCode out;
  out.region = region;
  // Each character is looked up and stored in upper case, so "2hxk7m" yields region 2 and "HXK7M".
  // A refusal quotes the character as it was typed.
  for (char c : text.substr(1)) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (vocab::kInviteCodeAlphabet.find(upper) == std::string_view::npos)
      return fail(std::string("'") + c + "' is not a character of invite codes");
    out.code += upper;
  }
  return out;
}

// Picks alphabet positions 7, 18, 29 and so on, wrapped by the alphabet's size, so the result is
// the same on each call.
std::string ExampleInviteCode() {
  std::string code = "1";
  for (size_t i = 0; i < vocab::kInviteCodeLength; ++i)
    code += vocab::kInviteCodeAlphabet[(7 + 11 * i) % vocab::kInviteCodeAlphabet.size()];
  return code;
}

}  // namespace zf
