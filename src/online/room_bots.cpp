#include "online/room_bots.h"

#include <vector>

#include "ai/ai_player.h"
#include "ball/catcher.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "match/game_controller.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "online/room_records.h"
#include "rules/match_setup.h"
#include "rules/team_player.h"

namespace zf {

namespace {

/// The role words of the field bots of a side, in the order they sit down (the five-a-side's
/// bots after their keeper).
const std::vector<std::string>& FieldRoles() {
  static const std::vector<std::string> roles = [] {
    const std::vector<std::string>& all = OfflineMatchSetups().front().botSideRoles;
    return all.size() > 1 ? std::vector<std::string>(all.begin() + 1, all.end()) : std::vector<std::string>{"Attack"};
  }();
  return roles;
}

/// Puts `root` at `at` with its mover off for the jump, as a respawn does.
void PlaceAt(GameObject& root, const Vector3& at) {
  CharacterMover* mover = root.GetComponentInChildren<CharacterMover>(true);
  if (mover) mover->SetEnabled(false);
  root.transform().SetPosition(at);
  if (mover) mover->SetEnabled(true);
}

}  // namespace

GameController* RoomBots::Controller() const {
  if (gameController) return gameController.get();
  return session ? session->gameController.get() : nullptr;
}

bool RoomBots::PlaysHere() const {
  const NetworkManager* n = session.get();
  if (!n || !n->isConnected || !n->room) return false;
  const std::string author = RoomString(RoomField(n->room->state(), "authorId"));
  return !author.empty() && author == n->room->sessionId();
}

AIPlayer* RoomBots::Played(const std::string& id) const {
  const auto it = bots_.find(id);
  return it != bots_.end() && it->second.root ? it->second.ai.get() : nullptr;
}

void RoomBots::OnRespawn(const std::string& id, const Vector3& at) {
  // The placement may come before the bot's entry (messages go at once, the state with the next
  // patch) and before the match's view is up: a bot made later starts there and answers then.
  // The game that plays the bots answers it; another game only keeps it.
  const bool here = PlaysHere();
  placed_[id] = Placement{at, !here};
  if (here && Played(id)) Place(id, bots_.at(id));
}

void RoomBots::Place(const std::string& id, Bot& bot) {
  Placement& p = placed_.at(id);
  PlaceAt(*bot.root.get(), p.at);
  // The kick-off reset of the bot's own rules (targets dropped, kick-off choice cleared).
  if (bot.member) bot.member->onResetEvent.Invoke();
  session->room->Send(std::string(vocab::client::Spawned::kType), SpeakingFor({}, id));
  p.answered = true;
}

void RoomBots::OnBallTaken(const std::string& id) {
  AIPlayer* ai = Played(id);
  if (ai && ai->catcherEntity) ai->catcherEntity->AttachBall();
}

void RoomBots::Clear() {
  for (auto& [id, bot] : bots_)
    if (GameObject* root = bot.root.get()) world().Destroy(root);
  bots_.clear();
  placed_.clear();
}

void RoomBots::OnDestroy() { Clear(); }

bool RoomBots::TakeOver(const std::string& id, Side team, bool keeper, const std::string& name, PlayerEntity* remote) {
  GameController* gc = Controller();
  if (!gc || !gc->aiPlayerHolder || !gc->aiPlayerHolder->activeInHierarchy()) return false;
  int fieldIndex = 0;
  for (const auto& [otherId, other] : bots_)
    if (other.member && other.member->team == team && !other.member->isKeeper) ++fieldIndex;
  AIPlayer* ai = keeper ? gc->AddKeeper(team) : gc->AddFieldPlayer(team);
  if (!ai) {
    Log::Error("Cannot play the room's bot " + id + ": the match made no bot");
    return false;
  }
  if (keeper)
    ai->SetPurpose("Keeper");
  else
    ai->SetPurpose(FieldRoles()[static_cast<std::size_t>(fieldIndex) % FieldRoles().size()]);
  Bot bot;
  bot.root = ai->gameObject();
  bot.ai = *ai;
  bot.dribbledAt = ai->lastDribbleTime;
  bot.divedAt = ai->lastCatchAttempt;
  if (TeamPlayer* member = ai->teamPlayer.get()) {
    bot.member = *member;
    member->sessionId = id;
    member->username = name;
  }
  if (ai->catcherEntity) ai->catcherEntity->playedHere = true;
  if (remote) remote->gameObject().SetActive(false);
  Log::Info("Playing the room's bot " + id + " (" + name + ", " + SideName(team) + (keeper ? ", keeper)" : ")"));
  Bot& made = bots_[id] = bot;
  // A placement not answered yet comes first; else where it is shown here, so that it goes on
  // without a jump (unless the remote avatar ran on far past its last snapshot: then from that
  // snapshot, where the game that played it last reported it); else where the room last put it.
  const auto placed = placed_.find(id);
  if (placed != placed_.end() && !placed->second.answered) {
    Place(id, made);
  } else if (remote && !remote->stateBuffer.empty()) {
    const PlayerState& last = remote->stateBuffer.back();
    const Vector3 shown = remote->transform().position();
    PlaceAt(ai->gameObject(), glm::distance(shown, last.pos) <= kTakeOverDrift ? shown : last.pos);
    ai->transform().SetRotation(math::YawRotation(last.rot));
  } else if (placed != placed_.end()) {
    PlaceAt(ai->gameObject(), placed->second.at);
  } else if (remote) {
    PlaceAt(ai->gameObject(), remote->transform().position());
  }
  return true;
}

void RoomBots::GiveBack(const std::string& id, PlayerEntity* remote) {
  const auto it = bots_.find(id);
  if (it == bots_.end()) return;
  GameObject* root = it->second.root.get();
  if (remote) {
    // Shown from where it stood here until the game that plays it now reports it.
    remote->stateBuffer.clear();
    if (root) remote->Respawn(root->transform().position());
    remote->gameObject().SetActive(true);
  }
  if (root) world().Destroy(root);
  bots_.erase(it);
  Log::Info("The room's bot " + id + " is played elsewhere now");
}

void RoomBots::Step() {
  NetworkManager* n = session.get();
  if (!n || !n->isConnected || !n->room) {
    if (!bots_.empty() || !placed_.empty()) Clear();
    return;
  }
  const RoomMap& state = n->room->state();
  const RoomMap* players = RoomMapOf(RoomField(state, "players"));
  const bool here = PlaysHere();
  const std::string redKeeper = RoomString(RoomField(state, "redGoalKeeper"));
  const std::string blueKeeper = RoomString(RoomField(state, "blueGoalKeeper"));
  const std::string ballOwner = RoomString(RoomField(state, "ballOwnerId"));
  // Bots that left their seats, or are played elsewhere now.
  for (auto it = bots_.begin(); it != bots_.end();) {
    const std::string id = it->first;
    ++it;
    const bool seated = players && players->contains(id);
    if (!seated || !here || !bots_.at(id).root) GiveBack(id, seated ? n->GetPlayerById(id) : nullptr);
  }
  if (!here || !players) return;
  const double now = world().time().gameTime();
  for (const auto& [id, entry] : *players) {
    if (!IsBotSessionId(id)) continue;
    const NetPlayer player = ReadNetPlayer(entry);
    const std::optional<Side> team = ParseSide(player.team);
    if (!team) continue;
    if (!bots_.contains(id)) {
      if (!TakeOver(id, *team, id == redKeeper || id == blueKeeper, player.username, n->GetPlayerById(id))) continue;
      // A bot taken over with the ball in its hands keeps it here: the ball was held by its
      // remote avatar, which is switched off now, and this game simulates a bot's held ball.
      bots_.at(id).holdsOnTakeOver = ballOwner == id;
    }
    Bot& bot = bots_.at(id);
    if (bot.holdsOnTakeOver) {
      Catcher* catcher = bot.ai ? bot.ai->catcherEntity.get() : nullptr;
      if (ballOwner != id) {
        bot.holdsOnTakeOver = false;
      } else if (catcher && catcher->gameBall && catcher->ownerPlayer) {
        catcher->AttachBall();
        bot.holdsOnTakeOver = false;
      }
    }
    // The bot's own start-up names it; the room's name is the one everybody sees.
    if (bot.member && bot.member->username != player.username) bot.member->username = player.username;
    Send(id, bot, now);
  }
}

void RoomBots::Send(const std::string& id, Bot& bot, double now) {
  AIPlayer* ai = bot.ai.get();
  GameObject* root = bot.root.get();
  if (!ai || !root) return;
  IRoom& room = *session->room;
  if (ai->isRunning != bot.running || ai->isSprinting != bot.sprinting) {
    bot.running = ai->isRunning;
    bot.sprinting = ai->isSprinting;
    room.Send(std::string(vocab::client::Running::kType),
              SpeakingFor(ToRoom(RunningMessage{bot.running, bot.sprinting}), id));
  }
  // A sidestep or a dive, shown on the others as the user's are ("ActionDirection" of the move).
  const auto direction = [ai] {
    return ai->animator ? ai->animator->GetInteger("ActionDirection") : vocab::direction::kUp;
  };
  if (ai->lastDribbleTime != bot.dribbledAt) {
    bot.dribbledAt = ai->lastDribbleTime;
    room.Send(std::string(vocab::client::Dribble::kType), SpeakingFor(ToRoom(DirectionMessage{direction()}), id));
  }
  if (ai->lastCatchAttempt != bot.divedAt) {
    bot.divedAt = ai->lastCatchAttempt;
    room.Send(std::string(vocab::client::KeeperCatch::kType), SpeakingFor(ToRoom(DirectionMessage{direction()}), id));
  }
  if (bot.lastSent >= 0.0 && now - bot.lastSent < sendInterval) return;
  bot.lastSent = now;
  PlayerSyncData data;
  data.pos = root->transform().position();
  // The direction it runs in, of unit length (the room refuses longer ones); none standing.
  data.dir = ai->isRunning ? math::SafeNormalize(ai->moveDirection) : Vector3{0.0f};
  data.rot = root->transform().eulerAngles().y;
  data.timestamp = static_cast<float>(world().time().realTime());
  PlayerSyncArray m;
  m.i = id;
  m.a = PackPlayer(data);
  room.Send(std::string(vocab::client::P::kType), ToRoom(m));
}

}  // namespace zf
