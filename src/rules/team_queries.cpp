#include "rules/team_queries.h"

#include <limits>

namespace zf {

namespace {

/// Height added to every spawn, kick-off and keeper point.
const Vector3 kSpawnLift{0.0f, 1.0f, 0.0f};

/// True when the object and every parent of it are set active (whether or not the activation
/// has reached it yet).
bool IsSwitchedOn(const GameObject& obj) {
  for (const GameObject* o = &obj; o; o = o->parent())
    if (!o->activeSelf()) return false;
  return true;
}

}  // namespace

bool TeamQueries::IsKickOffPlayer(Side team) const { return team == kickOffTeam && !isKickOffSet; }

Vector3 TeamQueries::GetSpawnPosition(Side team) {
  const bool isBlue = team == Side::Blue;

  if (team == kickOffTeam && !isKickOffSet) {
    isKickOffSet = true;
    const ObjectRef& spot = isBlue ? blueKickOffPosition : redKickOffPosition;
    if (Transform* t = spot.transform()) return t->position() + kSpawnLift;
    Log::Warning("No kick-off spot for " + SideName(team) + ": the taker starts at the centre");
    return kSpawnLift;
  }

  std::vector<ObjectRef>& points = isBlue ? blueSpawnPositions : redSpawnPositions;
  int& index = isBlue ? blueSpawnIndex : redSpawnIndex;
  if (points.empty()) {
    Log::Warning("No spawn points for " + SideName(team) + ": the avatar starts at the centre");
    return kSpawnLift;
  }
  ++index;
  if (index > static_cast<int>(points.size()) - 1 || index < 0) index = 0;
  if (Transform* t = points[static_cast<size_t>(index)].transform()) return t->position() + kSpawnLift;
  Log::Warning("Spawn point " + std::to_string(index) + " of " + SideName(team) +
               " is missing: the avatar starts at the centre");
  return kSpawnLift;
}

Vector3 TeamQueries::GetKeeperPosition(Side team) const {
  const ObjectRef& point = team == Side::Blue ? blueKeeperPosition : redKeeperPosition;
  if (Transform* t = point.transform()) return t->position() + kSpawnLift;
  Log::Warning("No keeper point for " + SideName(team) + ": the keeper starts at the centre");
  return kSpawnLift;
}

bool TeamQueries::IsInMatch(const TeamPlayer* player) const {
  // An avatar counts when it and all its parents are switched on. While the game view is being
  // activated, the controller may be enabled before the avatars (and the bots' holder) are
  // active in the hierarchy; the kick-off must still place them.
  return !player->isDestroyed() && player->enabled() && IsSwitchedOn(player->gameObject());
}

std::vector<TeamPlayer*> TeamQueries::GetPlayersAllPlayers() const {
  std::vector<TeamPlayer*> out;
  ForEachPlayer([&out](TeamPlayer& player) { out.push_back(&player); });
  return out;
}

std::vector<Transform*> TeamQueries::GetTeammates(Side team) const {
  std::vector<Transform*> out;
  GetTeammates(team, out);
  return out;
}

void TeamQueries::GetTeammates(Side team, std::vector<Transform*>& out) const {
  out.clear();
  ForEachPlayer([&](TeamPlayer& player) {
    if (player.team == team) out.push_back(&player.transform());
  });
}

TeamPlayer* TeamQueries::GetClosestPlayer(const Vector3& position, Side team) const {
  TeamPlayer* closest = nullptr;
  float best = std::numeric_limits<float>::max();
  ForEachPlayer([&](TeamPlayer& player) {
    if (player.team != team) return;
    const float distance = glm::distance(player.transform().position(), position);
    if (distance < best) {
      best = distance;
      closest = &player;
    }
  });
  return closest;
}

Transform* TeamQueries::GetClosestNet(const Vector3& position) const {
  Transform* blue = blueNetTransform.transform();
  Transform* red = redNetTransform.transform();
  if (!blue || !red) return red ? red : blue;
  return glm::distance(position, blue->position()) < glm::distance(position, red->position()) ? blue : red;
}

Transform* TeamQueries::GetNetPositionBasedOnTeam(Side team) const {
  return team == Side::Blue ? blueNetTransform.transform() : redNetTransform.transform();
}

}  // namespace zf
