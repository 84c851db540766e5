/*
 * Derives match figures by comparing the ball and the score with what was remembered from the
 * previous frame. Observe, called after each frame, records new goals, finds the current holder
 * and hands each change to OnHolderChange, which counts tackles, passes and saves. A release and
 * the catch that follows are linked by the remembered releaser and pending shot, so skipped frames
 * can lose events.
 */
#include "runtime/headless/match_observer.h"

#include "ball/ball.h"
#include "ball/catcher.h"
#include "match/game_controller.h"
#include "match/game_settings.h"
#include "match/team_player.h"
#include "platform/physics.h"

namespace zf {

namespace {
SideStats& SideOf(MatchReport& r, const std::string& team) { return team == "Red" ? r.red : r.blue; }

TeamPlayer* HolderOf(Ball& ball) {
  GameObject* c = ball.catcherEntity.get();
  if (!c) return nullptr;
  auto* catcher = c->GetComponent<Catcher>();
  return catcher ? catcher->ownerPlayer.get() : nullptr;
}
}  // namespace

MatchObserver::MatchObserver(World& world) : world_(world) {
  gc_ = world.FindObjectOfType<GameController>(true);
  ball_ = world.FindObjectOfType<Ball>(true);
}

void MatchObserver::OnHolderChange(TeamPlayer* from, TeamPlayer* to) {
  // A release returns here with the pending shot and last holder untouched, so the next catch can
  // be judged against them.
  if (!to) return;
  TeamPlayer* before = from ? from : lastHolder_.get();
  // Passing straight from one team's player to the other's, with no free ball seen between, counts
  // as a tackle.
  if (from && from->team != to->team) SideOf(figures_, to->team).tacklesWon++;
  // A pass needs a free ball in between and a different receiver of the same team; picking up
  // one's own ball does not count.
  if (!from && before && before != to && lastReleaser_.get() == before && before->team == to->team)
    SideOf(figures_, to->team).passesCompleted++;
  if (pendingShot_ && to->isKeeper && to->team != shotBy_) SideOf(figures_, to->team).keeperSaves++;
  // Whoever gets the ball settles the shot, so one shot yields at most one save.
  pendingShot_ = false;
  lastHolder_ = to;
}

void MatchObserver::Observe(float frameSeconds) {
  GameController* gc = gc_.get();
  Ball* ball = ball_.get();
  if (!gc || !ball) return;
  const bool playing = gc->isGameActive && !gc->isGameOver && gc->countDown <= 0;

  // Goals: a score that rose since the last frame, credited to the ball's last toucher.
  const auto recordGoals = [&](int now, int& last, const char* side) {
    // One record per point: a rise from 1 to 3 adds two.
    for (; last < now; ++last) {
      GoalRecord g;
      const GameSettings* settings = gc->gameSettings.get();
      const int length = settings ? settings->gameTime : 240;
      // The controller's clock counts down: a length of 240 with 200 left gives 40. Time past the
      // end is held at the full length or below by no rule here, only negatives become 0.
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
      pendingShot_ = false;
    }
    // Follows a score that dropped, such as 3 to 0, so that later goals are counted again.
    last = std::min(last, now);
  };
  recordGoals(gc->redScore, lastRed_, "Red");
  recordGoals(gc->blueScore, lastBlue_, "Blue");

  TeamPlayer* now = HolderOf(*ball);
  TeamPlayer* before = holder_.get();
  if (now != before) {
    if (before && !now) {
      // Released: a shot when it flies toward the other side's goal mouth.
      lastReleaser_ = *before;
      const Vector3 pos = ball->transform().position();
      Vector3 vel(0.0f);
      if (auto* rb = ball->rigidbodyComponent.get()) vel = rb->velocity();
      if (Transform* target = gc->GetNetPositionBasedOnTeam(GameController::GetOppositeTeam(before->team))) {
        const Vector3 goal = target->position();
        const float dx = goal.x - pos.x;
        // The ball must move toward the goal, and the minimum speed along x keeps the division
        // below bounded.
        if (std::abs(vel.x) > 1.0f && dx * vel.x > 0.0f) {
          const float t = dx / vel.x;
          // Straight-line estimate at the goal line: from x 10, z 1 with velocity x 20, z 2 and a
          // goal at x 30, z 0, t is 1 and z is 3. That is within 4, and the speed of about 20.1
          // exceeds 12, so it is a shot.
          const float zAtLine = pos.z + vel.z * t;
          if (std::abs(zAtLine - goal.z) < 4.0f && glm::length(vel) > 12.0f) {
            SideOf(figures_, before->team).shots++;
            pendingShot_ = true;
            shotBy_ = before->team;
          }
        }
      }
    }
    OnHolderChange(before, now);
    holder_ = now;
  }
  // Holder changes are tracked at all times, but these clocks run only in play; a pause restarts
  // the untouched time.
  if (playing) {
    if (now) {
      SideOf(figures_, now->team).possessionSeconds += frameSeconds;
      untouched_ = 0.0;
    } else {
      untouched_ += frameSeconds;
      figures_.longestUntouchedSeconds = std::max(figures_.longestUntouchedSeconds, untouched_);
    }
  } else {
    untouched_ = 0.0;
  }
}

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
