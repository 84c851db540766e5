/*
 * Turns a running match into report figures along two paths that share one accumulator. Announced
 * events bump counters the moment they arrive, while a poll after each frame compares the scores
 * and the ball's holder with what the previous poll saw. The subscribed callback holds a pointer
 * to the observer, so the destructor must unsubscribe before the object goes away. Filling a
 * report copies the accumulated figures out and can be repeated at any time.
 */
#include "runner/match_observer.h"

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/physics.h"
#include "match/game_controller.h"
#include "rules/game_settings.h"
#include "rules/match_events.h"
#include "rules/team_player.h"

namespace zf {

namespace {
SideStats& SideOf(MatchReport& r, std::optional<Side> team) { return team == Side::Red ? r.red : r.blue; }
}  // namespace

// Null means a free ball or a holder without an owning player. The cached component is looked up
// again when the holder object changes or the cached reference no longer resolves.
TeamPlayer* MatchObserver::HolderOf(const Ball& ball) {
  GameObject* c = ball.catcherEntity.get();
  if (!c) return nullptr;
  // The holder changes a few hundred times a match: its possession component is looked up then.
  if (!(holderObject_ == ObjectRef(c)) || !holderCatcher_) {
    holderObject_ = ObjectRef(c);
    holderCatcher_ = c->GetComponent<Catcher>();
  }
  Catcher* catcher = holderCatcher_.get();
  return catcher ? catcher->ownerPlayer.get() : nullptr;
}

MatchObserver::MatchObserver(World& world) {
  gc_ = world.FindObjectOfType<GameController>(true);
  ball_ = world.FindObjectOfType<Ball>(true);
  events_ = world.FindObjectOfType<MatchEvents>(true);
  if (events_) {
    subscription_ = events_->Subscribe([this](const MatchEvent& e) { Count(e); });
  } else {
    Log::Warning("MatchObserver: the match announces nothing; shots, passes, tackles and saves stay 0");
  }
}

MatchObserver::~MatchObserver() {
  if (events_) events_->Unsubscribe(subscription_);
}

void MatchObserver::Count(const MatchEvent& e) {
  SideStats& side = SideOf(figures_, e.team);
  switch (e.kind) {
    case MatchEventKind::Shot:
      ++side.shots;
      break;
    case MatchEventKind::ShotOnTarget:
      ++side.shotsOnTarget;
      break;
    case MatchEventKind::Save:
      ++side.keeperSaves;
      break;
    case MatchEventKind::PassAttempt:
      ++side.passAttempts;
      break;
    case MatchEventKind::PassCompleted:
      ++side.passesCompleted;
      break;
    case MatchEventKind::TackleWon:
      ++side.tacklesWon;
      break;
    default:
      break;
  }
}

// Possession is the sum of the frame times passed in, so skipped frames would be missing from it.
// Without a controller or a ball nothing is recorded.
void MatchObserver::Observe(float frameSeconds) {
  GameController* gc = gc_.get();
  Ball* ball = ball_.get();
  if (!gc || !ball) return;
  const bool playing = gc->isGameActive && !gc->isGameOver && gc->countDown <= 0;

  // Goals: a score that rose since the last frame, credited to the ball's last toucher.
  const auto recordGoals = [&](int now, int& last, Side side) {
    // One record per goal, even if a score rises by two between polls. The controller's clock
    // counts down: with a length of 240 and 200 left, the goal is at 40 seconds.
    for (; last < now; ++last) {
      GoalRecord g;
      const GameSettings* settings = gc->gameSettings.get();
      const int length = settings ? settings->gameTime : 240;
      g.gameTime = std::max(0, length - gc->gameTime);
      g.side = side;
      if (TeamPlayer* scorer = ball->lastTouchedBy.get()) {
        g.scorer = scorer->username;
        g.scorerTeam = scorer->team;
        g.ownGoal = scorer->team != side;
      } else {
        g.scorer = "nobody";
      }
      figures_.goals.push_back(g);
    }
    // A score that falls, say from 2 to 0, pulls the remembered value down with it; otherwise the
    // next two goals would go unrecorded.
    last = std::min(last, now);
  };
  recordGoals(gc->redScore, lastRed_, Side::Red);
  recordGoals(gc->blueScore, lastBlue_, Side::Blue);

  TeamPlayer* now = HolderOf(*ball);
  if (playing) {
    if (now) {
      SideOf(figures_, now->team).possessionSeconds += frameSeconds;
      untouched_ = 0.0;
    } else {
      untouched_ += frameSeconds;
      figures_.longestUntouchedSeconds = std::max(figures_.longestUntouchedSeconds, untouched_);
    }
  } else {
    // A stoppage ends the untouched stretch, so free-ball time before and after it is not joined
    // into one.
    untouched_ = 0.0;
  }
}

// Writes only the figures kept here and leaves the report's other fields alone. If the controller
// is gone, the scores already in the report stay.
void MatchObserver::Fill(MatchReport& report) const {
  report.goals = figures_.goals;
  report.red = figures_.red;
  report.blue = figures_.blue;
  report.longestUntouchedSeconds = figures_.longestUntouchedSeconds;
  if (GameController* gc = gc_.get()) {
    report.redScore = gc->redScore;
    report.blueScore = gc->blueScore;
  }
}

}  // namespace zf
