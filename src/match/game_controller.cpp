/*
 * Runs a match from the opening of its view to its closing: countdown, clock, goals, restarts,
 * game over and result. OnEnable clears the old state and leads to Reset, which begins a kick-off;
 * a goal then clears isGameActive and schedules the next Reset, while the offline clock runs on
 * until it calls OnGameOver. Delayed steps are chained through Invoke, and isGameActive and
 * isGameOver decide whether a late step or a second goal still counts. Time effects set
 * nextTimeScale, toward which Update moves the real time scale. Listeners learn of each stage
 * through RaiseMatchEvent, raised after the state it reports has been set.
 */
#include "match/game_controller.h"

#include <cmath>
#include <limits>

#include "ball/ball.h"
#include "engine/animation.h"
#include "engine/effects.h"
#include "engine/ui.h"
#include "match/team_manager.h"
#include "platform/device.h"
#include "player/camera_controller.h"
#include "player/player.h"
#include "rules/game_settings.h"
#include "rules/match_authority.h"
#include "rules/match_events.h"
#include "rules/move_point.h"
#include "rules/scores.h"
#include "rules/screens.h"
#include "rules/settings.h"
#include "rules/team_player.h"

namespace zf {

namespace {

void SetActive(const ObjectRef& obj, bool active) {
  if (obj) obj->SetActive(active);
}

void SetText(const Ref<Text>& text, const std::string& value) {
  if (text) text->text = value;
}

void PlaySound(const Ref<AudioSource>& sound) {
  if (sound) sound->Play();
}

}  // namespace

std::string FormatTime(int time) {
  // Clamped first because the remainder of a negative number is negative: -5 % 60 is -5. A time of
  // 69 splits into 1 and 9 and reads 1:09.
  if (time < 0) time = 0;
  const int minutes = time / 60;
  const int seconds = time % 60;
  return std::to_string(minutes) + ":" + (seconds <= 9 ? "0" : "") + std::to_string(seconds);
}

std::string ScoreBoardText(int ownScore, int otherScore) {
  return std::to_string(ownScore) + " - " + std::to_string(otherScore);
}

// ---------------------------------------------------------------------------------------------
// Engine entry points
// ---------------------------------------------------------------------------------------------

void GameController::Awake() {
  MatchState::Awake();
  viewController = FindViewController();
  Settings::Initialize(world());
}

void GameController::OnEnable() {
  // At start-up the game view is built next to the menu and is enabled once before the view
  // controller hides it; that enabling is not a match.
  if (world().activeSceneName() == ViewSwitch::MENU_VIEW && skipFirstEnable) {
    // Cleared on first use, so the next enabling opens a match even in the menu scene.
    skipFirstEnable = false;
    return;
  }
  // A view closed during play leaves this flag set, and Reset would then return without starting
  // the kick-off.
  isGameActive = false;
  kickedOff = false;
  ClearGameState();
  matchOpen_ = true;
  // Raised before Reset or CreateOfflineMatch, so listeners hear of the match before its first
  // kick-off.
  RaiseMatchEvent({.kind = MatchEventKind::MatchStarted});
  if (IsOnline()) {
    Reset();
  } else {
    CreateOfflineMatch();
  }
}

void GameController::Update() {
  if (isPaused) return;  // the clock and the time scale stand still with the rest of the match
  Time& time = world().time();
  // Effects that only set nextTimeScale glide in here; those that also call SetTimeScaleNow take
  // hold at once.
  SetTimeScaleNow(math::Smooth(time.timeScale(), nextTimeScale, time.deltaTime(), TIME_SCALE_RATE));

  if (IsOnline()) {
    const std::string rematches = matchAuthority ? std::to_string(matchAuthority->TotalRematchCount()) : "0";
    const std::string players = matchAuthority ? std::to_string(matchAuthority->PlayerCount()) : "0";
    SetText(rematchCountText, rematches + " / " + players);
    offlineRematchCountShown_ = -1;
    SetText(gameTimeText, FormatTime(gameTime));
  } else {
    // Written when the count changes, not every frame: the text is built each time.
    if (offlineRematchCountShown_ != playerCount) {
      SetText(rematchCountText, "0 / " + std::to_string(playerCount));
      offlineRematchCountShown_ = playerCount;
    }
    OfflineClock();
  }
}

void GameController::OnDisable() {
  // Cleared directly, without SetPaused, because the time scale is put back to 1 below in any
  // case.
  isPaused = false;
  SetActive(resultEntity, false);
  isGameOver = false;
  if (popupManager) popupManager->Hide();
  kickedOff = false;
  // The steps that would have ended a slow motion or a hit-stop are dropped with the view, so
  // the target goes back to 1 here too; otherwise the next match would glide into slow motion.
  nextTimeScale = 1.0f;
  SetTimeScaleNow(1.0f);
  ClearTeamPlayers();
  ResetScores();
  // The ignored first enabling never sets matchOpen_, so hiding the view after it announces no
  // closed match.
  if (matchOpen_) {
    matchOpen_ = false;
    RaiseMatchEvent({.kind = MatchEventKind::MatchClosed});
  }
}

// ---------------------------------------------------------------------------------------------
// Match life
// ---------------------------------------------------------------------------------------------

void GameController::ClearGameState() {
  SetActive(blueKeeperArea, false);
  SetActive(redKeeperArea, false);
  ClearTeamPlayers();
  // The markers of this view, inactive ones included: the view's objects are being activated
  // one by one while this runs.
  allPositions.clear();
  // The search covers the whole world, so markers belonging to other scenes are filtered out.
  for (MovePoint* point : world().FindObjectsOfType<MovePoint>(true))
    if (point->gameObject().scene() == gameObject().scene()) allPositions.emplace_back(point);
  // ResetScores leaves the texts alone; UpdateScores has to follow it to show 0 - 0.
  ResetScores();
  UpdateScores();
}

void GameController::CreateOfflineMatch() {
  // Reset flips this pick before the first kick-off: Red chosen here means Blue kicks off.
  kickOffTeam = world().random().Range(0, 2) == 0 ? Side::Red : Side::Blue;
  if (playerScript) playerScript->isGoalKeeper = false;
  // Must come before Replay, which builds the roster and places the avatars for this setup.
  ApplySetup(gameSettings ? gameSettings->setup : OfflineMatchSetups().front());
  Replay();
}

void GameController::Replay() {
  isGameOver = false;
  gameTime = gameSettings ? gameSettings->gameTime : GameSettings::DEFAULT_GAME_TIME;
  SetText(gameTimeText, FormatTime(gameTime));
  redScore = 0;
  blueScore = 0;
  UpdateScores();
  // The bots must exist before Reset, whose ResetAllPlayers puts the avatars on their spawn
  // points.
  CreateTeamPlayers();
  Reset();
  SetActive(resultEntity, false);
}

void GameController::Reset() {
  // Play counts as active from the countdown on, so a second call cannot flip the side or restart
  // the count. GoalCelebration clears the flag to let the next kick-off through.
  if (isGameActive) return;
  if (ballEntity) ballEntity->Reset();
  countDown = COUNT_DOWN_START;
  // The side alternates with each kick-off, whichever team scored.
  kickOffTeam = Opposite(kickOffTeam);
  isKickOffSet = false;
  isGameActive = true;
  isCameraFocusingScore = false;
  PlayTransition("TransitionOut");
  ResetAllPlayers();
  if (cameraController) cameraController->Reset();
  // Raised once the ball, players and camera are in place and ahead of the first CountdownTick.
  RaiseMatchEvent({.kind = MatchEventKind::KickOff, .team = kickOffTeam, .redScore = redScore, .blueScore = blueScore});
  // The first number of the countdown shows from the kick-off's set-up, not a second later.
  ShowKickOffCount(countDown);
}

// Advances the countdown first, then the match clock, one step per tick. From 3, three ticks show
// 2, 1 and the kick-off word, and the fourth starts taking seconds off gameTime. It does not look
// at isGameActive, so time also runs during a goal celebration, and the match can end before the
// next kick-off.
void GameController::OfflineClock() {
  const double now = world().time().gameTime();
  if (!ElapsedAtLeast(now, lastTimeUpdate, CLOCK_TICK)) return;
  lastTimeUpdate = now;
  SetText(gameTimeText, FormatTime(gameTime));
  if (isGameOver) return;

  // Sounds in the same tick that takes the count from 1 to 0, so the whistle and the kick-off word
  // come together. kickedOff limits it to one whistle per kick-off.
  if (countDown == 1 && !kickedOff) {
    PlaySound(kickOffSound);
    kickedOff = true;
  }
  if (countDown > 0) {
    --countDown;
    ShowKickOffCount(countDown);
    return;
  }

  // With gameTime at 3 the ticks show 3, 2 and 1, and the tick that finds 0 ends the match.
  if (gameTime <= 0) {
    OnGameOver();
    return;
  }
  if (gameTime <= LAST_SECONDS_SHOWN) {
    ShowCountDown(gameTime, false);
  } else {
    // Also takes the kick-off word off the screen, on the first tick after the countdown.
    SetActive(countDownDisplay, false);
  }
  --gameTime;
}

std::string CountDownLabel(int value, bool kickOff) {
  // A value of 0 gives the word in a kick-off countdown and "0" in the last seconds; 2 gives "2"
  // in both.
  return kickOff && value <= 0 ? std::string(GameController::KICK_OFF_WORD) : std::to_string(value);
}

void GameController::ShowCountDown(int value, bool withSound) {
  // The kick-off countdown (the one with the beeps) ends on a word; the match's last seconds on 0.
  SetText(countDownText, CountDownLabel(value, withSound));
  SetActive(countDownDisplay, true);
  if (countDownAnimator) countDownAnimator->Play("CountDown");
  if (withSound) PlaySound(countSound);
}

// Kick-off counts go through here so that they raise CountdownTick; the match's last seconds call
// ShowCountDown directly and raise no event.
void GameController::ShowKickOffCount(int value) {
  ShowCountDown(value, true);
  RaiseMatchEvent({.kind = MatchEventKind::CountdownTick, .countdown = value});
}

// Uses the same whistle rule as OfflineClock, but only reads gameTime and never ends the match
// itself.
void GameController::UpdateMultiplayerTick() {
  if (countDown == 1 && !kickedOff) {
    PlaySound(kickOffSound);
    kickedOff = true;
  }
  if (countDown > 0) {
    --countDown;
    ShowKickOffCount(countDown);
  } else if (gameTime > LAST_SECONDS_SHOWN) {
    SetActive(countDownDisplay, false);
  } else {
    ShowCountDown(gameTime, false);
  }
}

void GameController::OnGameOver() {
  PlaySound(kickOffSound);
  // Stops OfflineClock from ending the match again on its next tick, and makes a Reset still
  // pending from a late goal do nothing.
  isGameOver = true;
  SetActive(countDownDisplay, false);
  RaiseMatchEvent({.kind = MatchEventKind::GameOver, .redScore = redScore, .blueScore = blueScore});
  Invoke("FadeInResult", RESULT_FADE_DELAY, [this] { FadeInResult(); });
}

void GameController::FadeInResult() {
  PlayTransition("TransitionIn");
  Invoke("ShowResult", RESULT_SHOW_DELAY, [this] { ShowResult(); });
}

void GameController::ShowResult() {
  PlayTransition("TransitionOut");
  SetActive(resultEntity, true);
  const bool online = IsOnline();
  SetActive(rematchButton, online);
  SetActive(continueButton, !online);
  // Raised last, so the result screen is already active when listeners respond.
  RaiseMatchEvent({.kind = MatchEventKind::Result, .redScore = redScore, .blueScore = blueScore});
}

// Undoes what game over and time effects left behind. It starts no kick-off and leaves the scores
// as they are.
void GameController::AfterRematch() {
  SetActive(resultEntity, false);
  isGameOver = false;
  if (popupManager) popupManager->Hide();
  kickedOff = false;
  nextTimeScale = 1.0f;
  SetTimeScaleNow(1.0f);
}

void GameController::Rematch() {
  if (IsOnline()) {
    if (matchAuthority)
      matchAuthority->Rematch();
    else
      Log::Error("Room is null, cannot rematch.");
    return;
  }
  GoBackMenu();
}

bool GameController::SetPaused(bool paused) {
  // Asking for the state already in force succeeds, so a repeated pause cannot overwrite the saved
  // time scale with 0.
  if (paused == isPaused) return true;
  // The refusals apply to pausing; resuming is never refused.
  if (paused && (IsOnline() || isGameOver || !gameObject().activeInHierarchy())) {
    Log::Info("The match cannot be paused now");
    return false;
  }
  isPaused = paused;
  // Time scale 0 stops game time: physics, bots, animations and every scheduled step of the
  // match wait; the user's controls are held by the avatar's own check of isPaused.
  if (paused) {
    // May be a value in the middle of a glide, such as 0.6. nextTimeScale is left alone, so after
    // resuming the glide goes on from there.
    timeScaleBeforePause_ = world().time().timeScale();
    SetTimeScaleNow(0.0f);
  } else {
    SetTimeScaleNow(timeScaleBeforePause_);
  }
  return true;
}

void GameController::GoBackMenu() {
  if (matchAuthority) matchAuthority->Disconnect();
  if (ViewSwitch* views = FindViewController()) {
    views->SetView(std::string(ViewSwitch::MENU_VIEW));
  } else {
    Log::Error("No view controller: cannot show the menu");
  }
}

ViewSwitch* GameController::FindViewController() {
  // The search is repeated while the reference is empty, and includes inactive objects.
  if (!viewController) viewController = world().FindObjectOfType<ViewSwitch>(true);
  return viewController.get();
}

void GameController::PlayTransition(const char* clip) {
  if (transition) transition->Play(clip);
}

void GameController::SetTimeScaleNow(float scale) {
  Time& time = world().time();
  time.SetTimeScale(scale);
  // Scaling the step with time keeps the number of physics steps per real second the same: at
  // scale 0.25 the step is 0.005, so slow motion stays smooth.
  time.SetFixedDeltaTime(BASE_FIXED_STEP * time.timeScale());
}

// ---------------------------------------------------------------------------------------------
// Goals, scores and time effects
// ---------------------------------------------------------------------------------------------

void GameController::Goal(Side team, TeamPlayer* player) {
  // After a goal this stays false until the next Reset, so one ball in the net cannot score twice.
  if (!isGameActive) return;
  Log::Info("Goal for " + SideName(team));

  // Read before Freeze, so the event reports where the ball was when it scored.
  const Vector3 ballPosition = ballEntity ? ballEntity->transform().position() : Vector3(0.0f);
  if (ballEntity) ballEntity->Freeze();

  goalNet = Opposite(team);
  // Counted before the event, which carries the new score.
  ++(team == Side::Red ? redScore : blueScore);

  // For an own goal the event's team is still the side that gains the point: a Blue player scoring
  // for Red raises OwnGoal with team Red.
  const bool ownGoal = player && player->team != team;
  RaiseMatchEvent({.kind = ownGoal ? MatchEventKind::OwnGoal : MatchEventKind::Goal,
                   .team = team,
                   .player = player ? ObjectRef(player->gameObject()) : ObjectRef(),
                   .position = ballPosition,
                   .redScore = redScore,
                   .blueScore = blueScore});

  if (player) {
    // The last toucher is credited even when it plays for the other side (an own goal).
    player->goals += 1;
    player->score += Scores::goal;
  } else {
    Log::Info("Goal for " + SideName(team) + " counted without a last toucher: no player credited");
  }

  GoalCelebration();
}

// Unlike Goal, it adds nothing to the scores and credits no player, as the room supplies the
// scores.
void GameController::NetworkGoal(Side team, const std::string& scorerName) {
  if (!isGameActive) return;
  const Vector3 ballPosition = ballEntity ? ballEntity->transform().position() : Vector3(0.0f);
  goalNet = Opposite(team);
  RaiseMatchEvent({.kind = MatchEventKind::Goal,
                   .team = team,
                   .position = ballPosition,
                   .redScore = redScore,
                   .blueScore = blueScore,
                   .scorerName = scorerName});
  GoalCelebration();
}

void GameController::GoalCelebration() {
  SlowDown(GOAL_SLOW_MOTION_TIME);
  UpdateScores();
  isGameActive = false;
  isCameraFocusingScore = true;
  // Arms the whistle again for the next kick-off.
  kickedOff = false;
  PlaySound(goalSound);
  PlaySound(goalCheer);
  Invoke("StopAndReplay", GOAL_RESTART_DELAY, [this] { StopAndReplay(); });
}

void GameController::UpdateScores() {
  SetText(redScoreText, ScoreBoardText(redScore, blueScore));
  SetText(blueScoreText, ScoreBoardText(blueScore, redScore));
  SetText(redScoreUIText, std::to_string(redScore));
  SetText(blueScoreUIText, std::to_string(blueScore));
}

void GameController::ResetScores() {
  redScore = 0;
  blueScore = 0;
  if (playerEntity) {
    playerEntity->score = 0;
    playerEntity->goals = 0;
  }
}

void GameController::SlowDown(float time) {
  // Sets just the target, so the slow motion eases in through Update instead of jumping.
  nextTimeScale = SLOW_MOTION_SCALE;
  Invoke("ResetTimeScale", time, [this] { ResetTimeScale(); });
}

void GameController::ResetTimeScale() { nextTimeScale = 1.0f; }

void GameController::FreezeFrame(float time) {
  SetTimeScaleNow(FREEZE_TIME_SCALE);
  nextTimeScale = FREEZE_TARGET_SCALE;
  // The delay is in game time, which nearly stands still: FreezeFrame(1) waits 0.01 s, about 0.2
  // real seconds at scale 0.05, and longer as the scale sinks toward 0.01.
  Invoke("UnfreezeFrame", time / FREEZE_TIME_DIVISOR, [this] { UnfreezeFrame(); });
}

void GameController::UnfreezeFrame() {
  SetTimeScaleNow(1.0f);
  // Without this, Update would pull the time scale back down toward the freeze target.
  nextTimeScale = 1.0f;
}

void GameController::StopAndReplay() {
  PlayTransition("TransitionIn");
  // The wait lets the fade cover the screen before the ball and players jump to their places;
  // Reset then plays the clip that uncovers it.
  Invoke("Reset", FADE_TO_RESET, [this] {
    // A match that ran out during the pause after its last goal shows its result instead.
    if (isGameOver) return;
    Reset();
  });
}

}  // namespace zf
