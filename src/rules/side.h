#pragma once
// The two sides of a match. Inside the game a side is this enum; its name (the shared
// vocabulary's kRedSideName, kBlueSideName) is written only where the side leaves the game: the
// room's messages and state, stored files, the headless report, log lines and the texts a
// player reads.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/sides.h"

namespace zf {

enum class Side : std::uint8_t { Red, Blue };
static_assert(vocab::kSideNames.size() == 2 && vocab::kSideNames[0] == vocab::kRedSideName &&
                  vocab::kSideNames[1] == vocab::kBlueSideName,
              "the enum lists the vocabulary's sides in its order");

/// Both sides, in the order the game lists them (Red first, as the protocol does).
inline constexpr Side kSides[] = {Side::Red, Side::Blue};

/// The other side.
constexpr Side Opposite(Side side) { return side == Side::Red ? Side::Blue : Side::Red; }

/// The side's name as the room, the stored files and the report write it.
constexpr std::string_view ToString(Side side) {
  return side == Side::Red ? vocab::kRedSideName : vocab::kBlueSideName;
}

/// +1 for the side whose goal stands at the positive end of the pitch's x axis, -1 for the
/// other (the shared vocabulary says which).
constexpr float PitchEndSign(Side side) { return ToString(side) == vocab::kPositiveEndSideName ? 1.0f : -1.0f; }

/// The same as a std::string, for building texts.
inline std::string SideName(Side side) { return std::string(ToString(side)); }

/// The side named `name` (exactly its name); none for anything else.
constexpr std::optional<Side> ParseSide(std::string_view name) {
  if (name == vocab::kRedSideName) return Side::Red;
  if (name == vocab::kBlueSideName) return Side::Blue;
  return std::nullopt;
}

/// A side's name, or "" for none (an event or marker of no side).
inline std::string SideName(std::optional<Side> side) { return side ? SideName(*side) : std::string(); }

/// Writes the side's name (test failures and log lines read it).
std::ostream& operator<<(std::ostream& out, Side side);

}  // namespace zf
