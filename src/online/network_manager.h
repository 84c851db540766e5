#pragma once
// The room session: the one component that talks to the room server during online matches. It
// opens a room (a new one, or an existing one by invite code), keeps the room handle and its
// handlers, forwards the local match's events to the server, creates and removes the avatars of
// the other users, and copies the server's clock, scores and ball ownership into the match every
// frame. Offline it is the match's authority too, and then it decides nothing (MatchAuthority).
//
// The session lives on an object of the game view that stays active while the menu is shown
// (the room screens are in the menu); the remote avatars hang under `remotePlayerHolder`, which
// belongs to the game group, so they are only seen in the match.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "online/room_records.h"
#include "platform/room.h"
#include "rules/match_authority.h"
#include "rules/player_sync_data.h"
#include "rules/result_message.h"
#include "rules/side.h"

namespace zf {

class AccountController;
class Ball;
class BallNetwork;
class CameraController;
class Catcher;
class GameController;
class GameSettings;
class Overlay;
class OverlayMenu;
class Player;
class PlayerEntity;
class PopupManager;
class RoomBots;
class TeamPlayer;

/// A goal as the room server decided it ("goal"): the side credited, the scorer it names (the
/// last user it saw touch the ball) as the room state knew them, and the room's clock.
struct RoomGoalVerdict {
  Side side = Side::Red;
  /// "" when the room saw nobody touch the ball.
  std::string scorerId;
  std::string scorerName;
  std::optional<Side> scorerTeam;
  /// Seconds of the room's match clock played (its length less the time left), whole seconds.
  int matchSeconds = 0;
};

class NetworkManager : public MatchAuthority {
 public:
  /// The local room server; every region's endpoint unless the view configures others.
  static constexpr const char* kLocalRoomServer = "ws://127.0.0.1:2567";
  static constexpr const char* ROOM_NAME = "game_room";

  // --- Endpoints (game view) ---
  /// Room server endpoint per region index ("EU", "US", "SA", "AS"); an absent entry falls back
  /// to the first.
  std::vector<std::optional<std::string>> serverURLs{kLocalRoomServer, kLocalRoomServer, kLocalRoomServer,
                                                     kLocalRoomServer};
  /// The region's endpoint; taken from `serverURLs` at every connect (the region is the user's
  /// choice for a new room, and the invite code's digit for a joined one).
  std::string productionURL = kLocalRoomServer;
  /// Endpoint in debug mode.
  std::string debugURL = kLocalRoomServer;
  /// Debug mode: every room on `debugURL`, whatever the region. Off by default, on the desktop
  /// too, so that the regions' settings and the codes' region digits choose the server.
  bool isDebug = false;
  /// The team mode a new room is created with (0, 1, 2, 3: 2v2, 3v3, 4v4, 5v5), sent with the
  /// request.
  int createTeamMode = 0;
  /// A new room fills the seats its users leave empty with bots (sent with the request; the
  /// author may turn them off in the lobby).
  bool createWithBots = true;

  // --- State ---
  /// A room is joined and all its handlers are defined.
  bool isConnected = false;
  /// The server has placed the local avatar since the last disconnect.
  bool isRespawned = false;
  /// The joined room; none when not in a room.
  std::shared_ptr<IRoom> room;
  /// The local user's entry in the room state.
  std::optional<NetPlayer> myPlayer;
  /// The running state last sent to the server.
  bool isRunning = false;
  bool isSprinting = false;
  /// The local user's session id in the room; "" when not in a room.
  std::string sessionId;
  /// Entries in the room's players map.
  int playerCount = 0;
  /// The room's rematch count.
  int totalRematchCount = 0;
  /// The last match result received from the server ("end"); none before the first.
  std::optional<ResultMessage> resultsData;
  /// The room's goal verdicts since the session joined, in order (a connection that was away
  /// misses those sent meanwhile).
  std::vector<RoomGoalVerdict> goalVerdicts;
  /// Raised when an online match starts.
  Event<> onGameStartedEvent;

  // --- References (game view) ---
  Ref<GameController> gameController;
  Ref<CameraController> cameraController;
  Ref<GameSettings> gameSettings;
  Ref<TeamPlayer> myTeamPlayer;
  /// The local avatar's network identity (not driven by the network).
  Ref<PlayerEntity> myPlayerEntity;
  Ref<Player> playerScript;
  /// The menu overlay's message box; found at creation when the view did not set it.
  Ref<OverlayMenu> overlay;
  /// The match HUD.
  Ref<Overlay> gameOverlay;
  /// Found at creation when the view did not set it.
  Ref<PopupManager> popupManager;
  /// The user's account (found in the world at wake when not set): a room is made only once
  /// its profile has come back, or after `profileWaitSeconds` of waiting for it.
  Ref<AccountController> account;
  /// How long a connect waits for a profile on its way, in seconds of game time.
  static constexpr double PROFILE_WAIT_SECONDS = 5.0;
  double profileWaitSeconds = PROFILE_WAIT_SECONDS;
  /// A remote avatar: its root carries PlayerEntity and TeamPlayer.
  Template playerTemplate;
  /// Parent of the remote avatars; the session's own object when unset.
  ObjectRef remotePlayerHolder;
  /// Loading indicator shown while a room is being joined.
  ObjectRef loadingEntity;
  Ref<Ball> ballEntity;
  Ref<BallNetwork> ballNetwork;
  /// The local avatar's possession component.
  Ref<Catcher> catchEntity;
  /// Shown while the side named has no goalkeeper in the room.
  ObjectRef blueKeeperArea;
  ObjectRef redKeeperArea;
  /// The room's bots in this game (found on the session's object at wake when not set).
  Ref<RoomBots> roomBots;

  // --- The match's authority ---
  /// True while a room is joined and its handlers are defined.
  bool IsOnline() const override { return isConnected; }
  /// The local user's session id; "" outside a room.
  std::string LocalSessionId() const override { return sessionId; }
  /// The room's rematch count, as of the last frame.
  int TotalRematchCount() const override { return totalRematchCount; }
  /// Entries of the room's players map, as of the last frame.
  int PlayerCount() const override { return playerCount; }
  /// The last "end" result, or null.
  const ResultMessage* ResultsData() const override { return resultsData ? &*resultsData : nullptr; }

  // --- Opening and leaving rooms ---
  /// Starts connecting: creates a room when `inviteCode` is empty, else joins the room of that
  /// id. Returns at once; nothing happens outside multiplayer mode.
  void Connect(const std::string& inviteCode);
  /// Logs "Creating room...", leaves any room and creates a new one.
  void CreateRoom();
  /// Joins by a full invite code: its first character is the region digit, the rest the room id.
  void JoinRoom(const std::string& roomId);
  /// Logs "Destroying room..." and disconnects (bound to close and back controls).
  void DestroyRoom() override;
  /// Leaves and forgets any room (safe without one), removes the remote avatars, then resets
  /// the ball and zeroes the match controller's clock and countdown.
  void Disconnect() override;
  /// Match clock and countdown to 0, loading indicator hidden, ball reset.
  void Reset();

  // --- Room commands (need a room; logged and dropped without one) ---
  /// "start": the room's creator starts the match.
  void StartMatch();
  /// "selectTeam" with the name of `team`.
  void SelectTeam(Side team);
  /// "setTeamMode" with the team-mode index (0 "2v2", 1 "3v3", 2 "4v4", 3 "5v5").
  void SetTeamMode(int teamMode);
  /// "setBots": the author fills the empty seats with bots from the next match on, or not.
  void SetBots(bool bots);
  /// "keepGoal": the local user keeps its side's goal in the matches to come, or not.
  void KeepGoal(bool keep);
  /// The room fills its empty seats with bots (its last "bots" message; false before one).
  bool RoomHasBots() const { return roomHasBots_; }
  /// "rematch": the user asks for another match in this room.
  void Rematch() override;

  // --- Match events (sent while connected, dropped silently otherwise) ---
  /// "goal": a net of this game saw `team` score; `playerId` is the last toucher's session id.
  void OnGoal(Side team, const std::string& playerId) override;
  /// "ballCatch" with the catcher's session id (nothing without a catcher).
  void OnBallCatch(Catcher* catcher) override;
  /// "ballTackle" with the tackler's session id (nothing without a catcher).
  void OnTackle(Catcher* catcher) override;
  /// "ballLeave" naming the holder that kicked the ball: the local user, or a bot this game plays.
  void OnBallLeaveOwner() override;
  /// "setAnimationBool": an animation flag of the local avatar.
  void SetAnimationBool(const std::string& name, bool value) override;
  /// "dribble": the local avatar's sidestep direction (2 up, -1 left, -2 down, 1 right).
  void SetDribbleDirection(int direction) override;
  /// "keeperCatch": the local keeper's dive direction.
  void SetKeeperDirection(int direction) override;
  /// "bp": the ball's snapshot, from the game that simulates it.
  void SendBallInfo(const BallSyncData& data) override;
  /// "p": the local avatar's snapshot (the server adds the session id on relay).
  void SendPlayerInfo(const PlayerSyncData& data) override;

  // --- Queries ---
  /// The first avatar identity whose session id is `id` (inactive ones included), or null.
  PlayerEntity* GetPlayerById(const std::string& id) const;
  /// The room's notice `message`: "NAME lost the connection" takes that user's avatar out of
  /// play and out of sight (away); "NAME is back" brings it back. `sessionId`, when the room
  /// sends it, names the user exactly; without it the avatar is found by name.
  void OnRoomNotice(const std::string& message, const std::string& sessionId = {});
  /// True while the avatar of `id` is shown as away.
  bool IsAway(const std::string& id) const;

  // --- Tuning ---
  /// Snapshots an away avatar must send before it counts as back without the notice (a user of
  /// the same name who is still playing, or the notice missed); the one or two relayed before
  /// the drop and delivered after the notice do not count.
  static constexpr int kSnapshotsBackFromAway = 10;
  /// 1 gives "3v3", 2 gives "4v4", anything else "2v2".
  static std::string GetTeamModeByInt(int teamMode);

  // --- Handlers (public so the room screens and tests can name them) ---
  /// The server closed the room or the connection.
  void HandleLeave(int code);
  /// The room reported an error; the room is kept.
  void HandleError(int code, const std::string& message);
  /// Connecting failed: back to the menu with the message for `error`.
  void FailedRoom(const RoomError& error);

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  /// Makes or joins the room now (Connect once the profile is there).
  void ConnectNow(const std::string& inviteCode);
  /// Checks again for the profile every poll interval, `secondsLeft` at most, then connects.
  void AwaitProfile(double secondsLeft);
  void OnRoomResult(std::shared_ptr<IRoom> joined, const RoomError* error);
  void DefineListeners();
  void SetPlayer(const NetPlayer& player);
  void CreatePlayer(const NetPlayer& player);
  void DestroyAvatar(const std::string& id);
  void OnGameStart();
  void UpdateRunningState();
  void UpdateBallPosition();
  void UpdateGameScores();
  /// Sends `type` while connected; nothing otherwise.
  void SendWhileConnected(const std::string& type, const RoomMap& payload);
  /// Sends `type` when a room is held; otherwise logs `error`.
  void SendToRoom(const std::string& type, const RoomMap& payload, const char* error);
  void ShowMenuMessage(const std::string& text);

  /// The client for the current endpoint; shared so that a handler may disconnect while the
  /// client is delivering.
  std::shared_ptr<IRoomClient> client_;
  /// The last connect joins a room by code (not a create): the failure message says so.
  bool joining_ = false;
  /// The code a connect that waits for the profile will join ("" creates).
  std::string awaitedInviteCode_;
  /// The region a waiting join's code named.
  int awaitedRegion_ = 0;
  /// The local avatar's sides before the room set them (entity, team member): restored when the
  /// room is left, so that the next bot match puts the user on its own side again.
  std::optional<std::pair<Side, Side>> offlineSides_;
  uint64_t leaveSubscription_ = 0;
  uint64_t errorSubscription_ = 0;
  /// The remote avatars made for the players map's entries.
  std::vector<ObjectRef> remoteAvatars_;
  /// The ball's holder in the room state as of the last frame ("" free).
  std::string lastBallOwner_;
  /// Whose game simulates the free ball, as the room last said ("" not said yet).
  std::string freeBallSimulator_;
  /// The free ball's simulator: the room's word, else the author of `state`.
  std::string FreeBallSimulator(const RoomMap& state) const;
  /// Away avatars by session id: the snapshots each sent since it went away.
  std::map<std::string, int> away_;
  /// Shows the avatar of `avatar` as away or back.
  void SetAway(PlayerEntity& avatar, bool away);
  /// The room's last word on bots ("bots").
  bool roomHasBots_ = false;
};

}  // namespace zf
