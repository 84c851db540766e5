#pragma once
// The match controller of the game view: the rules and the clock of a match. It owns what
// happens when the game view opens and closes, the offline bot match (kick-off side, ball),
// the kick-off countdown, the match clock, the global time scale (slow motion, hit-stop) and
// the physics step that follows it, goals and the restart after them, game over, the fade to
// the result screen, rematch and the way back to the menu. The bot roster is built in
// match/game_roster.cpp; the team questions of players and bots (team mates, closest player,
// nets, spawn points) are answered by its base TeamQueries (rules/team_queries.h), and what the
// ball, the avatars and the bots may read of the match is its base MatchState
// (rules/match_state.h).
//
// Offline it drives everything itself. Online the room session writes `gameTime`, `countDown`
// and the scores into it and calls it on the server's messages; the controller only shows them.
//
// What happened is announced on the MatchEvents component beside it (match started, kick-off,
// countdown, goals, game over, result, match closed); the result screen, the goal effect, the
// HUD's goal notices and camera shake (reactions/match_hud.h), the analytics and the backend's
// bot-match record listen there, so this controller calls none of them. Every reference below
// is supplied by the game view and may be absent; each use checks it.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/match_setup.h"
#include "rules/match_state.h"
#include "rules/side.h"

namespace zf {

class AIPlayer;
class Animator;
class AudioSource;
class CameraController;
class MatchAuthority;
class Player;
class PopupHost;
class TeamManager;
class Text;
class ViewSwitch;

class GameController : public MatchState {
 public:
  // --- References (game view) ---
  /// The match camera's object.
  ObjectRef cameraEntity;
  Ref<PopupHost> popupManager;
  /// Who decides the match: the room session online, the local rules offline.
  Ref<MatchAuthority> matchAuthority;
  /// Two controls of the result screen: rematch (online) and continue (offline).
  ObjectRef rematchButton;
  ObjectRef continueButton;
  /// The local user's controller.
  Ref<Player> playerScript;
  /// The local user's avatar.
  Ref<TeamPlayer> playerEntity;
  /// Element 0 is the "Red" roster, element 1 the "Blue" roster.
  std::vector<Ref<TeamManager>> teamManagers;
  Ref<CameraController> cameraController;
  /// The result screen's object; it carries the Result component.
  ObjectRef resultEntity;
  /// Full-screen fade with the clips "TransitionIn" (covers) and "TransitionOut" (uncovers).
  Ref<Animator> transition;
  /// The big centre number's object and its animation (clip "CountDown").
  ObjectRef countDownDisplay;
  Ref<Animator> countDownAnimator;
  /// Found at creation, not supplied by the view.
  Ref<ViewSwitch> viewController;

  // --- Text fields (game view) ---
  Ref<Text> redScoreText;
  Ref<Text> blueScoreText;
  Ref<Text> redScoreUIText;
  Ref<Text> blueScoreUIText;
  Ref<Text> rematchCountText;
  Ref<Text> countDownText;
  Ref<Text> gameTimeText;

  // --- Templates (game view) ---
  /// Templates of a bot field player and a bot keeper; each root carries TeamPlayer and
  /// AIPlayer.
  Template aiPlayerTemplate;
  Template aiKeeperTemplate;
  /// Parent of every spawned bot.
  ObjectRef aiPlayerHolder;
  /// Parent of the spawn points made for a match setup whose points the view was not built with.
  ObjectRef spawnPointHolder;
  /// Objects that mark the keeper areas.
  ObjectRef blueKeeperArea;
  ObjectRef redKeeperArea;

  // --- Sounds (game view) ---
  /// The whistle.
  Ref<AudioSource> kickOffSound;
  Ref<AudioSource> goalSound;
  Ref<AudioSource> goalCheer;
  Ref<AudioSource> countSound;

  // --- State ---
  /// The first enabling of the game view next to the menu is ignored.
  bool skipFirstEnable = true;
  /// Offline matches create the bot roster.
  bool spawnPlayers = true;
  /// Player count shown offline in the rematch counter.
  int playerCount = 10;
  /// Game time of the last clock tick.
  double lastTimeUpdate = 0.0;
  /// Target of the time-scale smoothing.
  float nextTimeScale = 1.0f;
  /// The kick-off whistle of this kick-off has sounded.
  bool kickedOff = false;

  // --- Tuning ---
  /// Rate of the time-scale smoothing.
  static constexpr float TIME_SCALE_RATE = 5.0f;
  /// Physics step at time scale 1, in seconds of game time.
  static constexpr float BASE_FIXED_STEP = 0.02f;
  /// Time scale of the slow motion after a goal.
  static constexpr float SLOW_MOTION_SCALE = 0.25f;
  /// Kick-off countdown start.
  static constexpr int COUNT_DOWN_START = 3;
  /// Pauses or resumes an offline match; online, after game over or with the view closed a
  /// pause is refused (returns false). Resuming puts the time scale back where it was.
  bool SetPaused(bool paused);

  /// What the kick-off countdown shows instead of 0.
  static constexpr std::string_view KICK_OFF_WORD = "GO!";
  /// The offline clock ticks once per this many seconds of game time.
  static constexpr double CLOCK_TICK = 1.0;
  /// The centre display counts the match's last seconds from this value down.
  static constexpr int LAST_SECONDS_SHOWN = 3;
  /// After game over: the fade to the result starts after RESULT_FADE_DELAY, and the result
  /// shows RESULT_SHOW_DELAY after that (seconds).
  static constexpr double RESULT_FADE_DELAY = 1.0;
  static constexpr double RESULT_SHOW_DELAY = 0.6;
  /// Length of the slow motion after a goal (s).
  static constexpr float GOAL_SLOW_MOTION_TIME = 1.0f;
  /// After a goal the fade starts after GOAL_RESTART_DELAY, and the kick-off is reset
  /// FADE_TO_RESET after that (seconds).
  static constexpr double GOAL_RESTART_DELAY = 1.0;
  static constexpr double FADE_TO_RESET = 1.0;
  /// Freeze frame: the time scale it sets at once, the target it leaves for the smoothing,
  /// and the divisor of its length (FreezeFrame(t) lasts t / FREEZE_TIME_DIVISOR s).
  static constexpr float FREEZE_TIME_SCALE = 0.05f;
  static constexpr float FREEZE_TARGET_SCALE = 0.01f;
  static constexpr float FREEZE_TIME_DIVISOR = 100.0f;

  // --- Match life ---
  /// Starts a kick-off: ball to the centre, countdown 3, kick-off side toggled, every avatar on
  /// its spawn point (offline), camera reset, fade out. Ignored while play is active.
  void Reset();
  /// Restarts an offline match from 0 - 0: clock from the settings, fresh roster, kick-off.
  void Replay();
  /// Sets up a bot match: random kick-off pick, the local player as a field player, the match
  /// setup of the settings (ApplySetup), Replay.
  void CreateOfflineMatch();
  /// Readies the roster and the pitch for `setup`: the rosters' role words, the rematch
  /// counter's player count and, when they differ from the pitch's, the spawn points.
  void ApplySetup(const MatchSetup& setup);
  /// Online: the room session calls it on each server tick, after writing `gameTime` and
  /// `countDown`. Shows the countdown, the whistle and the last seconds.
  void UpdateMultiplayerTick();
  /// Ends the match: whistle, "Game Over!", and the result 1.6 s later.
  void OnGameOver();
  /// Online: closes the result screen for a new match of the same room.
  void AfterRematch();
  /// The result screen's rematch or continue control: online asks the room for a rematch,
  /// offline goes back to the menu.
  void Rematch();
  /// Leaves any room and shows the menu (which closes the game view).
  void GoBackMenu();
  /// Scheduled 1 s after game over: fades in, and shows the result 0.6 s later.
  void FadeInResult();
  /// Shows the result screen and announces the result, which fills it (and, offline, closes
  /// the bot match at the backend).
  void ShowResult();

  // --- Goals, scores and time effects ---
  void Goal(Side team, TeamPlayer* player) override;
  /// A goal confirmed by the room server: the celebration only (scores come from the room
  /// state). `scorerName` is the scorer's name as the room knows it; "" when the room names
  /// nobody this client shows (the side is announced instead). Ignored while play is not active.
  void NetworkGoal(Side team, const std::string& scorerName);
  /// Refreshes the four score texts; each side's board shows its own score first.
  void UpdateScores();
  /// Both team scores and the local avatar's score and goals to 0 (texts not refreshed).
  void ResetScores();
  /// Slow motion toward 0.25 for `time` s, then back toward 1.
  void SlowDown(float time);
  /// A brief hit-stop: time scale 0.05 at once for `time` / 100 s of game time.
  void FreezeFrame(float time) override;
  /// Ends the hit-stop: time scale 1 at once.
  void UnfreezeFrame();
  /// Ends the slow motion: the time scale glides back toward 1.
  void ResetTimeScale();
  /// After a goal: fades in, and starts the next kick-off 1 s later (unless the match ended).
  void StopAndReplay();

  // --- Roster (match/game_roster.cpp) ---
  /// Destroys every bot (everything under `aiPlayerHolder`) and empties both rosters.
  void ClearTeamPlayers();
  /// Builds the offline roster of the settings' match setup: a keeper and the setup's field bots
  /// for each side, the user's side one field bot less (the local avatar completes it). Nothing
  /// when `spawnPlayers` is clear.
  void CreateTeamPlayers();
  /// Creates one bot keeper of `team` and returns its controller (null without a template or a
  /// holder).
  AIPlayer* AddKeeper(Side team);
  /// Creates one bot field player of `team` and returns its controller (null without a template
  /// or a holder). It is in no roster: its role word is the caller's to give.
  AIPlayer* AddFieldPlayer(Side team);
  /// Offline: puts every avatar on its spawn point for a kick-off.
  void ResetAllPlayers();

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void ClearGameState();
  void OfflineClock();
  void ShowCountDown(int value, bool withSound);
  void ShowKickOffCount(int value);
  void SetTimeScaleNow(float scale);
  void PlayTransition(const char* clip);
  void GoalCelebration();
  ViewSwitch* FindViewController();
  float timeScaleBeforePause_ = 1.0f;
  AIPlayer* SpawnBot(const Template& tmpl, Side team, bool keeper);
  /// A match was started and has not been announced closed yet.
  bool matchOpen_ = false;
  /// The player count the offline rematch counter was last written with; -1 once the online
  /// counter wrote it, so the offline one writes again. Owner: Update().
  int offlineRematchCountShown_ = -1;
};

/// The clock text: minutes, ":", seconds with a leading "0" below 10 (4:00, 0:09, 12:30).
/// A negative time reads 0:00.
std::string FormatTime(int time);

/// The text of a side's score board: its own score first ("2 - 1").
std::string ScoreBoardText(int ownScore, int otherScore);

}  // namespace zf
