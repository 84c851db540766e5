#pragma once
// What happened in the match, announced in one place. The match's own components (the match
// controller, the ball, the possession components, the nets, the keepers) raise these; the HUD,
// the sounds, the analytics, the notifications, the backend's match records and the headless
// report subscribe. The simulation never calls those layers itself.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

enum class MatchEventKind {
  MatchStarted,   ///< the game view was enabled: a new match begins (before its first kick-off)
  KickOff,        ///< a kick-off was set up (ball at the centre, avatars on their spots)
  CountdownTick,  ///< the kick-off countdown shows `countdown` (3, 2, 1, 0)
  Catch,          ///< `player` took a free ball
  TackleWon,      ///< `player` took the ball from `other`
  PassAttempt,    ///< `player` passed toward `other`
  PassCompleted,  ///< `other` (same side) received the pass of `player`
  Shot,           ///< `player` shot at the opponents' net
  ShotOnTarget,   ///< that shot would have crossed the goal line inside the mouth
  Save,           ///< keeper `player` stopped a shot on target of `other`
  Goal,           ///< `team` scored; `player` is the scorer (none when nobody touched it)
  OwnGoal,        ///< `team` scored through `player` of the other side
  GameOver,       ///< the clock reached 0
  Result,         ///< the result screen opened with the final scores
  MatchClosed,    ///< the game view was closed (back to the menu)
};

struct MatchEvent {
  MatchEventKind kind = MatchEventKind::MatchStarted;
  /// Game time at which it happened.
  double gameTime = 0.0;
  /// The side concerned: the scoring side for goals, the acting player's side otherwise; none
  /// for the events of the whole match (start, countdown, game over, result, close).
  std::optional<Side> team;
  /// The avatar that acted (catcher, tackler, passer, shooter, keeper, scorer), or none.
  ObjectRef player;
  /// The other avatar involved (the tackled holder, the pass's receiver, the shooter whose shot
  /// was saved), or none.
  ObjectRef other;
  /// Where it happened: the ball's position (goals, kicks, catches), or the origin.
  Vector3 position{0.0f};
  /// CountdownTick: the number shown.
  int countdown = 0;
  /// Goal, OwnGoal, GameOver, Result: the scores after it.
  int redScore = 0;
  int blueScore = 0;
  /// True when a room server decides the match.
  bool online = false;
  /// Goal online: the scorer's name as the room knows it; "" offline and when the room names
  /// nobody this client shows (the side is announced instead).
  std::string scorerName;
};

/// The match's announcements. Lives on the match controller's object; listeners hold a
/// `Ref<MatchEvents>` given by the view and unsubscribe when they are disabled.
class MatchEvents : public Component {
 public:
  using Handler = std::function<void(const MatchEvent&)>;
  /// Calls `handler` for every later event; returns an id for Unsubscribe.
  uint64_t Subscribe(Handler handler) { return event_.Subscribe(std::move(handler)); }
  void Unsubscribe(uint64_t id) { event_.Unsubscribe(id); }
  /// Announces `e` to the subscribers, in subscription order.
  void Raise(const MatchEvent& e) { event_.Invoke(e); }

 private:
  Event<const MatchEvent&> event_;
};

}  // namespace zf
