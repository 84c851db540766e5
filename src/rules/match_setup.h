#pragma once
// An offline match as data: how many play a side, the bots' roles on each side, where a side's
// field players start a kick-off, the clock's length and which side the user plays. The game
// view, the menu's choice, the headless runner and the command line all build a bot match from
// one of these records; OfflineMatchSetups() lists the ones the game offers.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "rules/side.h"

namespace zf {

struct MatchSetup {
  /// The word the menu and the report use: "5v5", "3v3".
  std::string name;
  /// Players a side, the user's avatar included on its side.
  int playersPerSide = 5;
  /// The side of the user's avatar; the other side is all bots.
  Side userSide = Side::Blue;
  /// Role words of the bots, one per roster slot, the keeper first. "Keeper" throws the ball
  /// out after catching it; "Goalie" chases the ball whenever it is free or the other side's;
  /// other words are plain field players. The bots' own side has `playersPerSide` bots, the
  /// user's side one less (the avatar is its extra player).
  std::vector<std::string> botSideRoles;
  std::vector<std::string> userSideRoles;
  /// Where a side's field players start a kick-off (the kick-off taker excepted): x is the
  /// distance from the centre line into the side's own half, z across the pitch. A side's
  /// points are these mirrored to its end; each kick-off hands them out from a random slot on.
  std::vector<Vector2> spawnPoints;
  /// Seconds on the match clock.
  int gameSeconds = 240;

  /// The role words of `side`'s bots.
  const std::vector<std::string>& Roles(Side side) const { return side == userSide ? userSideRoles : botSideRoles; }
  /// `side`'s spawn points: `spawnPoints` mirrored to the side's own half.
  std::vector<Vector3> SpawnPositions(Side side) const {
    const float s = PitchEndSign(side);
    std::vector<Vector3> out;
    for (const Vector2& p : spawnPoints) out.push_back({s * p.x, 0.0f, p.y});
    return out;
  }
  /// Field bots of `side` (its bots less the keeper).
  int FieldBots(Side side) const { return playersPerSide - (side == userSide ? 2 : 1); }
};

/// Every offline match the game offers, in the menu's order: "5v5" first (the default), "3v3".
std::span<const MatchSetup> OfflineMatchSetups();
/// The offered match with `playersPerSide` a side; none when the game offers no such match.
std::optional<MatchSetup> OfflineMatchSetupFor(int playersPerSide);
/// The offered match named `name`; none for a name the game does not offer.
std::optional<MatchSetup> OfflineMatchSetupNamed(std::string_view name);

}  // namespace zf
