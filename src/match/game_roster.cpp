// The offline bot roster of the match controller: the match setup it is built from, who is
// spawned for each side, in which order, and the kick-off placement of every avatar.
#include "ai/ai_player.h"
#include "match/game_controller.h"
#include "match/team_manager.h"
#include "rules/game_settings.h"
#include "rules/team_player.h"

namespace zf {

namespace {

/// `points` stand exactly at `wanted` (the same number, in the same order).
bool StandAt(const std::vector<ObjectRef>& points, const std::vector<Vector3>& wanted) {
  if (points.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Transform* t = points[i].transform();
    if (!t || glm::distance(t->position(), wanted[i]) > 1e-4f) return false;
  }
  return true;
}

}  // namespace

void GameController::ApplySetup(const MatchSetup& setup) {
  for (const Ref<TeamManager>& manager : teamManagers)
    if (manager) manager->purposes = setup.Roles(manager->teamName);
  playerCount = 2 * setup.playersPerSide;
  for (const Side side : kSides) {
    std::vector<ObjectRef>& points = side == Side::Red ? redSpawnPositions : blueSpawnPositions;
    const std::vector<Vector3> wanted = setup.SpawnPositions(side);
    if (StandAt(points, wanted)) continue;
    GameObject* holder = spawnPointHolder.get();
    if (!holder) {
      Log::Warning("No spawn point holder: the " + setup.name + " match keeps the pitch's spawn points");
      continue;
    }
    for (const ObjectRef& point : points)
      if (GameObject* old = point.get(); old && old->parent() == holder) world().Destroy(old);
    points.clear();
    for (const Vector3& p : wanted) {
      GameObject& point = world().CreateObject(SideName(side) + "Spawn", holder);
      point.transform().SetPosition(p);
      points.emplace_back(point);
    }
  }
}

void GameController::ClearTeamPlayers() {
  Log::Info("[DEBUG] Clear all players");
  if (GameObject* holder = aiPlayerHolder.get())
    for (GameObject* bot : holder->children()) world().Destroy(bot);
  for (auto& manager : teamManagers)
    if (manager) manager->ClearPlayers();
}

AIPlayer* GameController::SpawnBot(const Template& tmpl, Side team, bool keeper) {
  GameObject* holder = aiPlayerHolder.get();
  if (!tmpl || !holder) return nullptr;
  GameObject& root = world().Instantiate(tmpl, holder);
  // The side and the keeper flag are set before the bot wakes, so its own start-up sees them.
  if (TeamPlayer* member = root.GetComponentInChildren<TeamPlayer>(true)) {
    member->team = team;
    if (keeper) member->isKeeper = true;
    if (!member->gameController) member->gameController = this;
  }
  AIPlayer* bot = root.GetComponentInChildren<AIPlayer>(true);
  if (bot && keeper) bot->playerType = "Keeper";
  root.SetActive(true);
  if (!bot) Log::Error("Bot template " + tmpl.name + " has no AIPlayer");
  return bot;
}

AIPlayer* GameController::AddKeeper(Side team) { return SpawnBot(aiKeeperTemplate, team, true); }

AIPlayer* GameController::AddFieldPlayer(Side team) { return SpawnBot(aiPlayerTemplate, team, false); }

void GameController::CreateTeamPlayers() {
  if (!spawnPlayers) return;
  ClearTeamPlayers();
  if (!aiPlayerHolder || !aiPlayerTemplate || !aiKeeperTemplate) {
    Log::Error(std::string("Cannot create the bots: no ") + (!aiPlayerHolder     ? "bot holder"
                                                             : !aiPlayerTemplate ? "field player template"
                                                                                 : "keeper template"));
    return;
  }
  TeamManager* red = !teamManagers.empty() ? teamManagers[0].get() : nullptr;
  TeamManager* blue = teamManagers.size() > 1 ? teamManagers[1].get() : nullptr;
  auto add = [](TeamManager* manager, AIPlayer* bot) {
    if (manager && bot) manager->AddPlayer(*bot);
  };
  // The user's side has one bot less (the avatar is its extra player); Blue in the game.
  const MatchSetup& setup = gameSettings ? gameSettings->setup : OfflineMatchSetups().front();
  const Side userSide = playerEntity ? playerEntity->team : Side::Blue;
  const auto fieldBots = [&](Side side) { return setup.playersPerSide - (side == userSide ? 2 : 1); };
  const int redBots = fieldBots(Side::Red);
  const int blueBots = fieldBots(Side::Blue);
  // Bots think in the order they were made, and the first of two at the ball in a frame wins
  // it: a coin decides which side goes first, then the sides alternate.
  const bool redFirst = world().random().Range(0, 2) == 0;
  auto spawn = [&](bool isRed, bool keeper, int i) {
    TeamManager* manager = isRed ? red : blue;
    if (keeper)
      add(manager, AddKeeper(isRed ? Side::Red : Side::Blue));
    else if (i < (isRed ? redBots : blueBots))
      add(manager, SpawnBot(aiPlayerTemplate, isRed ? Side::Red : Side::Blue, false));
  };
  spawn(redFirst, true, 0);
  spawn(!redFirst, true, 0);
  for (int i = 0; i < std::max(redBots, blueBots); ++i) {
    spawn(redFirst, false, i);
    spawn(!redFirst, false, i);
  }
  if (red) red->Start();
  if (blue) blue->Start();
}

void GameController::ResetAllPlayers() {
  if (IsOnline()) return;
  Log::Info("[DEBUG] Resetting all players");
  blueSpawnIndex = world().random().Range(0, static_cast<int>(blueSpawnPositions.size()));
  redSpawnIndex = world().random().Range(0, static_cast<int>(redSpawnPositions.size()));
  for (TeamPlayer* player : GetPlayersAllPlayers()) {
    Log::Info("[DEBUG] Resetting player: " + player->username);
    player->Reset();
  }
}

}  // namespace zf
