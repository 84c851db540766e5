/*
 * Tallies a match from two sources: announcements raise the counts and record goals, while the
 * frame update adds up possession time. The two meet in `holderSide_`, which announcements set and
 * the update reads to know whose time is running. The result texts and percentages are worked out
 * from these totals on request.
 */
#include "ui/match_figures.h"

#include <algorithm>
#include <cmath>

#include "ball/ball.h"
#include "match/game_controller.h"
#include "rules/game_settings.h"
#include "rules/match_events.h"
#include "rules/team_player.h"

namespace zf {

void MatchFigures::OnEnable() {
  // Enabled with the game view: a new match.
  red_ = {};
  blue_ = {};
  goals_.clear();
  if (!matchEvents) return;
  listening_ = matchEvents;
  subscription_ = matchEvents->Subscribe([self = Ref<MatchFigures>(this)](const MatchEvent& e) {
    if (self) self->Count(e);
  });
}

void MatchFigures::OnDisable() {
  // Unsubscribes from the source used in OnEnable, not from whatever `matchEvents` refers to now.
  if (listening_) listening_->Unsubscribe(subscription_);
  listening_.reset();
}

int MatchFigures::ClockSecondsPlayed() const {
  const GameController* gc = gameController.get();
  if (!gc) return 0;
  const GameSettings* settings = gc->gameSettings.get();
  const int length = settings ? settings->gameTime : GameSettings::DEFAULT_GAME_TIME;
  // The controller's `gameTime` is what is left of the clock: with a length of 300 and 175 left,
  // 125 seconds are played. The lower limit keeps the result from going negative when more is left
  // than the length.
  return std::max(0, length - gc->gameTime);
}

void MatchFigures::Count(const MatchEvent& e) {
  switch (e.kind) {
    case MatchEventKind::MatchStarted:
      red_ = {};
      blue_ = {};
      goals_.clear();
      holderSide_.reset();
      break;
    case MatchEventKind::KickOff:
      // A restart within the match: the counts stay, and possession waits until a side takes the
      // ball again.
      holderSide_.reset();
      break;
    case MatchEventKind::Shot:
      ++SideOf(e.team).shots;
      break;
    case MatchEventKind::ShotOnTarget:
      ++SideOf(e.team).shotsOnTarget;
      break;
    case MatchEventKind::PassAttempt:
      ++SideOf(e.team).passAttempts;
      break;
    case MatchEventKind::PassCompleted:
      ++SideOf(e.team).passesCompleted;
      holderSide_ = e.team;
      break;
    case MatchEventKind::TackleWon:
      ++SideOf(e.team).tackles;
      holderSide_ = e.team;
      break;
    case MatchEventKind::Save:
      ++SideOf(e.team).saves;
      holderSide_ = e.team;
      break;
    case MatchEventKind::Catch:
      holderSide_ = e.team;
      break;
    case MatchEventKind::Goal:
    case MatchEventKind::OwnGoal: {
      // A goal of no side could not be listed under either one, so it is dropped.
      if (!e.team) break;
      ScoredGoal g;
      g.side = *e.team;
      g.ownGoal = e.kind == MatchEventKind::OwnGoal;
      g.second = ClockSecondsPlayed();
      // With no player, or one without a TeamPlayer, the name stays empty and ScorersText() writes
      // "Unknown".
      if (GameObject* scorer = e.player.get())
        if (const auto* tp = scorer->GetComponent<TeamPlayer>()) g.scorer = tp->username;
      goals_.push_back(g);
      break;
    }
    default:
      break;
  }
}

void MatchFigures::Update() {
  const GameController* gc = gameController.get();
  const Ball* b = ball.get();
  // Time counts only while the clock runs, so the countdown, the end of the match and inactive
  // spells add nothing.
  if (!gc || !b || !gc->isGameActive || gc->isGameOver || gc->countDown > 0) return;
  // Held by the side that took it last (a catch, a tackle, a pass received, a keeper's save).
  if (!b->IsHeld() || !holderSide_) return;
  SideOf(holderSide_).possessionSeconds += world().time().deltaTime();
}

int MatchFigures::PossessionPercent(Side side) const {
  const double total = red_.possessionSeconds + blue_.possessionSeconds;
  if (total <= 0.0) return 50;
  // Only red's share is rounded and blue gets the remainder, so the two always make 100: 30 s
  // against 60 s gives 33 and 67.
  const int redShare = static_cast<int>(std::lround(100.0 * red_.possessionSeconds / total));
  return side == Side::Red ? redShare : 100 - redShare;
}

std::string MatchFigures::ScorersText(Side side) const {
  std::string out;
  for (const ScoredGoal& g : goals_) {
    if (g.side != side) continue;
    if (!out.empty()) out += ", ";
    // Whole minutes played plus one: second 59 reads 1', second 60 reads 2' and second 125 reads
    // 3'.
    out += (g.scorer.empty() ? std::string("Unknown") : g.scorer) + " " + std::to_string(g.second / 60 + 1) + "'";
    if (g.ownGoal) out += " (own goal)";
  }
  return out;
}

}  // namespace zf
