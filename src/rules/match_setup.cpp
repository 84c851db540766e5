#include "rules/match_setup.h"

#include <array>

namespace zf {

namespace {

const std::array<MatchSetup, 2>& Setups() {
  static const std::array<MatchSetup, 2> setups{{
      // Five a side. Two chasers a side: with one, the side with the stronger extra player
      // runs the match (docs/ai.md has the measurements). The spawn points are a diamond on the
      // own half, outside the centre circle, so nobody starts on the ball.
      {.name = "5v5",
       .playersPerSide = 5,
       .userSide = Side::Blue,
       .botSideRoles = {"Keeper", "Goalie", "Goalie", "Defend", "Attack"},
       .userSideRoles = {"Keeper", "Goalie", "Goalie", "Defend"},
       .spawnPoints = {{5.0f, -6.0f}, {5.0f, 6.0f}, {10.0f, 0.0f}, {13.0f, -7.0f}, {13.0f, 7.0f}},
       .gameSeconds = 240},
      // Three a side: a keeper and two field players. One chaser a side: with two on the bots'
      // side it won 49 of 80 decided matches over seeds 1-100; with one the user's side wins 62 %
      // of the decided ones over seeds 1-200 (the bots' side 62 % with --user-side Red), near
      // the 5v5's share.
      {.name = "3v3",
       .playersPerSide = 3,
       .userSide = Side::Blue,
       .botSideRoles = {"Keeper", "Goalie", "Defend"},
       .userSideRoles = {"Keeper", "Goalie"},
       .spawnPoints = {{5.0f, -6.0f}, {5.0f, 6.0f}, {11.0f, 0.0f}},
       .gameSeconds = 240},
  }};
  return setups;
}

}  // namespace

std::span<const MatchSetup> OfflineMatchSetups() { return Setups(); }

std::optional<MatchSetup> OfflineMatchSetupFor(int playersPerSide) {
  for (const MatchSetup& setup : Setups())
    if (setup.playersPerSide == playersPerSide) return setup;
  return std::nullopt;
}

std::optional<MatchSetup> OfflineMatchSetupNamed(std::string_view name) {
  for (const MatchSetup& setup : Setups())
    if (setup.name == name) return setup;
  return std::nullopt;
}

}  // namespace zf
