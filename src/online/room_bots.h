#pragma once
// The room's bots in this game. A room with bots seats them in the players map under session ids
// of their own ("bot:N"); every game shows them as it shows the other users, as remote avatars
// driven by their snapshots. The game of the room's author plays them: for each bot it runs one
// of the match's own bots (GameController::AddKeeper, AddFieldPlayer, the bot rules of ai/) in
// the bot's seat, hides the remote avatar, and speaks for it on the wire as the local player
// speaks for the user: snapshots every send interval, running flags when they change, the
// "spawned" answer to its placements; its catches, tackles and goals go out through the
// match's authority like the user's. When the author changes, the new author's game starts its
// bots where the old one last reported them, and the old one (if still here) gives them back to
// their remote avatars.
//
// The simulation knows nothing of this: the bots are the offline bots, their possession
// components marked as played here (Catcher::playedHere), named by their TeamPlayer.

#include <map>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "rules/side.h"
#include "vocabulary/motion.h"

namespace zf {

class AIPlayer;
class GameController;
class NetworkManager;
class PlayerEntity;
class TeamPlayer;

class RoomBots : public Component {
 public:
  /// The room session whose state seats the bots and whose room carries their messages.
  Ref<NetworkManager> session;
  /// The match whose roster operations make the bots (found through the session when unset).
  Ref<GameController> gameController;
  /// Seconds of game time between two snapshots of a bot, as for the user's avatar.
  double sendInterval = vocab::motion::kSnapshotIntervalSeconds;
  /// A bot taken over starts where it is shown when that lies within this many units of its
  /// last snapshot (the remote avatar runs on past its snapshots when they stop).
  static constexpr float kTakeOverDrift = 6.0f;

  /// True while this game plays the room's bots: its user is the room's author.
  bool PlaysHere() const;
  /// The bot `id` as this game plays it, or null (not a bot, or played elsewhere).
  AIPlayer* Played(const std::string& id) const;
  /// Bots this game plays now.
  int PlayedCount() const { return static_cast<int>(bots_.size()); }

  /// The room placed bot `id` at `at`: a bot played here is put there and "spawned" is sent for
  /// it. The remote avatar is placed by the session either way.
  void OnRespawn(const std::string& id, const Vector3& at);
  /// The room's verdict that bot `id` took the ball: its possession component takes it here.
  void OnBallTaken(const std::string& id);
  /// Every bot played here stops (the room is left).
  void Clear();
  /// Once a frame, after the session delivered the room's messages: takes the bots over or
  /// gives them back as the author changes, keeps their names and sends their snapshots.
  void Step();

 protected:
  void OnDestroy() override;

 private:
  struct Bot {
    /// The bot's root (its AIPlayer), made by the match controller under its bot holder.
    ObjectRef root;
    Ref<AIPlayer> ai;
    Ref<TeamPlayer> member;
    double lastSent = -1.0;
    bool running = false;
    bool sprinting = false;
    /// The bot's last sidestep and dive as last told: a new one is relayed.
    double dribbledAt = 0.0;
    double divedAt = 0.0;
    /// Taken over with the ball in its hands (the room's holder): it takes the ball here as
    /// soon as its possession component can, unless the room frees the ball first.
    bool holdsOnTakeOver = false;
  };
  struct Placement {
    Vector3 at{0.0f};
    /// "spawned" was sent for it.
    bool answered = false;
  };
  /// Where the room last placed each bot: a bot made after its placement starts there.
  std::map<std::string, Placement> placed_;
  std::map<std::string, Bot> bots_;

  /// Makes the match's bot for seat `id` (keeper or field player of `team`) at its last known
  /// place; false while the match cannot make one (its view is not up).
  bool TakeOver(const std::string& id, Side team, bool keeper, const std::string& name, PlayerEntity* remote);
  /// Stops bot `id` here; its remote avatar shows it again from where it stood.
  void GiveBack(const std::string& id, PlayerEntity* remote);
  /// Puts bot `id` where the room last placed it and answers "spawned" for it.
  void Place(const std::string& id, Bot& bot);
  void Send(const std::string& id, Bot& bot, double now);
  GameController* Controller() const;
};

}  // namespace zf
