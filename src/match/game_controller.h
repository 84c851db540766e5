#pragma once
// The match controller of the game view. It owns the life of a match: what happens when the
// game view opens and closes, the offline bot match (roster, kick-off side, ball), the
// kick-off countdown, the match clock, the
// global time scale (slow motion, hit-stop) and the physics step that follows it, goals and the
// restart after them, game over, the fade to the result screen, rematch and the way back to
// the menu. It also answers the team questions of players and bots (team mates, closest player,
// nets, spawn points).
//
// Offline it drives everything itself. Online the room session writes `gameTime`, `countDown`
// and the scores into it and calls it on the server's messages; the controller only shows them.
//
// What happened is announced on the MatchEvents component beside it (match started, kick-off,
// countdown, goals, game over, result, match closed); the result screen, the goal effect, the
// analytics and the backend's bot-match record listen there, so this controller calls none of
// them. Every reference below is supplied by the game view and may be absent; each use checks it.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class AIPlayer;
class Animator;
class AudioSource;
class Ball;
class CameraController;
class CameraShake;
class GameSettings;
class MatchAuthority;
class MatchEvents;
class MovePoint;
class Overlay;
class Player;
class PopupHost;
class TeamManager;
class TeamPlayer;
class Text;
class ViewSwitch;
struct MatchEvent;

class GameController : public Component {
 public:
  // --- References (game view) ---
  /// The match's announcements; found on this controller's object at creation when unset.
  Ref<MatchEvents> matchEvents;
  Ref<Ball> ballEntity;
  Ref<CameraShake> cameraShake;
  /// The match camera's object.
  ObjectRef cameraEntity;
  Ref<PopupHost> popupManager;
  /// Who decides the match: the room session online, the local rules offline.
  Ref<MatchAuthority> matchAuthority;
  Ref<GameSettings> gameSettings;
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
  /// The match HUD.
  Ref<Overlay> overlay;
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

  // --- Pitch points and templates (game view) ---
  ObjectRef blueKickOffPosition;
  ObjectRef redKickOffPosition;
  std::vector<ObjectRef> blueSpawnPositions;
  std::vector<ObjectRef> redSpawnPositions;
  ObjectRef blueKeeperPosition;
  ObjectRef redKeeperPosition;
  /// Every move marker of the game view, collected at match set-up.
  std::vector<Ref<MovePoint>> allPositions;
  /// The goal each side defends.
  ObjectRef blueNetTransform;
  ObjectRef redNetTransform;
  /// Points the camera looks at after a goal into each side's net.
  ObjectRef blueScorePosition;
  ObjectRef redScorePosition;
  /// Templates of a bot field player and a bot keeper; each root carries TeamPlayer and
  /// AIPlayer.
  Template aiPlayerTemplate;
  Template aiKeeperTemplate;
  /// Parent of every spawned bot.
  ObjectRef aiPlayerHolder;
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
  int redScore = 0;
  int blueScore = 0;
  /// Player count shown offline in the rematch counter.
  int playerCount = 10;
  /// Play is running (cleared during the pause after a goal).
  bool isGameActive = true;
  /// The match clock has run out (or the server ended the match).
  bool isGameOver = false;
  /// The camera looks at the scored net.
  bool isCameraFocusingScore = true;
  /// The net scored into last.
  Side goalNet = Side::Red;
  /// Seconds left on the match clock.
  int gameTime = 30;
  /// Kick-off countdown; play is frozen while it is above 0.
  int countDown = 3;
  /// Game time of the last clock tick.
  double lastTimeUpdate = 0.0;
  /// Rotating spawn slot per side.
  int blueSpawnIndex = 0;
  int redSpawnIndex = 0;
  /// Target of the time-scale smoothing.
  float nextTimeScale = 1.0f;
  /// Side that kicks off next.
  Side kickOffTeam = Side::Blue;
  /// The kick-off spot has been handed out for this kick-off.
  bool isKickOffSet = false;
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
  /// The match is paused (offline only): game time stands still until it is resumed.
  bool isPaused = false;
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
  /// The camera shake of a goal: duration (s) and intensity.
  static constexpr float GOAL_SHAKE_DURATION = 0.5f;
  static constexpr float GOAL_SHAKE_INTENSITY = 0.2f;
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
  /// Sets up a bot match: random kick-off pick, the local player as a field player, Replay.
  void CreateOfflineMatch();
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
  /// Announces `e` on `matchEvents`, stamped with the game time and whether a room server
  /// decides the match. Nothing without the component.
  void RaiseMatchEvent(MatchEvent e);

  // --- Goals, scores and time effects ---
  /// An offline goal for `team`, credited to `player` (the ball's last toucher, own goals
  /// included). With no last toucher the goal counts and nobody is credited. Ignored while play
  /// is not active.
  void Goal(Side team, TeamPlayer* player);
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
  void FreezeFrame(float time);
  /// Ends the hit-stop: time scale 1 at once.
  void UnfreezeFrame();
  /// Ends the slow motion: the time scale glides back toward 1.
  void ResetTimeScale();
  /// After a goal: fades in, and starts the next kick-off 1 s later (unless the match ended).
  void StopAndReplay();

  // --- Roster and team queries ---
  /// Destroys every bot (everything under `aiPlayerHolder`) and empties both rosters.
  void ClearTeamPlayers();
  /// Builds the standard offline roster: "Red" keeper + 4 field bots, "Blue" keeper + 3 field
  /// bots (the local avatar completes "Blue"). Nothing when `spawnPlayers` is clear.
  void CreateTeamPlayers();
  /// Creates one bot keeper of `team` and returns its controller (null without a template or a
  /// holder).
  AIPlayer* AddKeeper(Side team);
  /// Offline: puts every avatar on its spawn point for a kick-off.
  void ResetAllPlayers();
  /// True when `team` kicks off and the kick-off spot has not been handed out yet.
  bool IsKickOffPlayer(Side team) const;
  /// The kick-off spot (first non-keeper of the kick-off side), else the next spawn point of
  /// the side, raised by 1.
  Vector3 GetSpawnPosition(Side team);
  /// The side's keeper point raised by 1.
  Vector3 GetKeeperPosition(Side team) const;
  /// Transforms of every avatar of `team`, in scene order (valid for the current frame).
  std::vector<Transform*> GetTeammates(Side team) const;
  /// The same into `out` (cleared first), so a caller that keeps `out` allocates nothing.
  void GetTeammates(Side team, std::vector<Transform*>& out) const;
  /// Every avatar of the game view, both sides, in scene order (valid for the current frame):
  /// the enabled TeamPlayers whose object and parents are all set active.
  std::vector<TeamPlayer*> GetPlayersAllPlayers() const;
  /// Calls `visit(TeamPlayer&)` for each avatar GetPlayersAllPlayers would list, in its order,
  /// without building the list. Avatars that `visit` creates are visited too.
  template <class F>
  void ForEachPlayer(F&& visit) const {
    // Inactive ones are looked at too: while the game view is being switched on, the avatars
    // count before the hierarchy's active flags have caught up (see IsInMatch).
    world().ForEachComponentOfExactType<TeamPlayer>(
        [&](TeamPlayer& player) {
          if (IsInMatch(&player)) visit(player);
        },
        true);
  }
  /// The avatar of `team` nearest to `position` (the first listed on a tie); null when the
  /// side has none.
  TeamPlayer* GetClosestPlayer(const Vector3& position, Side team) const;
  /// The blue net when `position` is strictly nearer to it than to the red one, else the red
  /// net (null when absent).
  Transform* GetClosestNet(const Vector3& position) const;
  /// The net `team` defends (null when absent).
  Transform* GetNetPositionBasedOnTeam(Side team) const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  /// `player` is enabled, with its object and parents set active.
  bool IsInMatch(const TeamPlayer* player) const;
  bool IsOnline() const;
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
