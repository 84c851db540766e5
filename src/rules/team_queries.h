#pragma once
// The match's answers about the sides: who plays for which, the nets, the pitch points a side
// starts from, and who takes the kick-off spot. The ball, the avatars and the bots ask here;
// the match controller (match/game_controller.h) derives from it and the game view fills the
// points. Every reference may be absent; each use checks it.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/side.h"
#include "rules/team_player.h"

namespace zf {

class MovePoint;

class TeamQueries : public Component {
 public:
  // --- Pitch points (game view) ---
  ObjectRef blueKickOffPosition;
  ObjectRef redKickOffPosition;
  std::vector<ObjectRef> blueSpawnPositions;
  std::vector<ObjectRef> redSpawnPositions;
  ObjectRef blueKeeperPosition;
  ObjectRef redKeeperPosition;
  /// Every move marker of the game view, collected at match set-up.
  std::vector<Ref<MovePoint>> allPositions;
  /// The goal each side defends.
  ObjectRef blueNetTransform;
  ObjectRef redNetTransform;
  /// Points the camera looks at after a goal into each side's net.
  ObjectRef blueScorePosition;
  ObjectRef redScorePosition;

  // --- Kick-off places ---
  /// Rotating spawn slot per side.
  int blueSpawnIndex = 0;
  int redSpawnIndex = 0;
  /// Side that kicks off next.
  Side kickOffTeam = Side::Blue;
  /// The kick-off spot has been handed out for this kick-off.
  bool isKickOffSet = false;

  /// True when `team` kicks off and the kick-off spot has not been handed out yet.
  bool IsKickOffPlayer(Side team) const;
  /// The kick-off spot (first non-keeper of the kick-off side), else the next spawn point of
  /// the side, raised by 1.
  Vector3 GetSpawnPosition(Side team);
  /// The side's keeper point raised by 1.
  Vector3 GetKeeperPosition(Side team) const;

  // --- Who plays ---
  /// Transforms of every avatar of `team`, in scene order (valid for the current frame).
  std::vector<Transform*> GetTeammates(Side team) const;
  /// The same into `out` (cleared first), so a caller that keeps `out` allocates nothing.
  void GetTeammates(Side team, std::vector<Transform*>& out) const;
  /// Every avatar of the game view, both sides, in scene order (valid for the current frame):
  /// the enabled TeamPlayers whose object and parents are all set active.
  std::vector<TeamPlayer*> GetPlayersAllPlayers() const;
  /// Calls `visit(TeamPlayer&)` for each avatar GetPlayersAllPlayers would list, in its order,
  /// without building the list. Avatars that `visit` creates are visited too.
  template <class F>
  void ForEachPlayer(F&& visit) const {
    // Inactive ones are looked at too: while the game view is being switched on, the avatars
    // count before the hierarchy's active flags have caught up (see IsInMatch).
    world().ForEachComponentOfExactType<TeamPlayer>(
        [&](TeamPlayer& player) {
          if (IsInMatch(&player)) visit(player);
        },
        true);
  }
  /// The avatar of `team` nearest to `position` (the first listed on a tie); null when the
  /// side has none.
  TeamPlayer* GetClosestPlayer(const Vector3& position, Side team) const;
  /// The blue net when `position` is strictly nearer to it than to the red one, else the red
  /// net (null when absent).
  Transform* GetClosestNet(const Vector3& position) const;
  /// The net `team` defends (null when absent).
  Transform* GetNetPositionBasedOnTeam(Side team) const;

 protected:
  /// `player` is enabled, with its object and parents set active.
  bool IsInMatch(const TeamPlayer* player) const;
};

}  // namespace zf
