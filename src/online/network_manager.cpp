#include "online/network_manager.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "backend/account_controller.h"
#include "ball/ball.h"
#include "ball/catcher.h"
#include "hud/overlay.h"
#include "match/game_controller.h"
#include "online/ball_network.h"
#include "online/player_entity.h"
#include "online/room_bots.h"
#include "online/room_failures.h"
#include "platform/device.h"
#include "player/camera_controller.h"
#include "player/overlay_menu.h"
#include "player/player.h"
#include "rules/account_storage.h"
#include "rules/game_settings.h"
#include "rules/shared_storage.h"
#include "rules/team_player.h"
#include "ui/popup_manager.h"

namespace zf {

namespace {
/// The name of the scheduled check for a profile on its way, and how often it looks.
constexpr std::string_view kAwaitProfile = "AwaitProfile";
constexpr double kProfilePollSeconds = 0.1;
}  // namespace

namespace {

RoomValue Str(const std::string& s) { return RoomValue{s}; }
RoomValue Flag(bool v) { return RoomValue{v}; }

/// The wire name of a message of the shared vocabulary.
template <class Message>
const std::string& Type() {
  static const std::string type(Message::kType);
  return type;
}

// Unset references are skipped, so callers can pass optional view objects without testing them.
void SetActive(const ObjectRef& obj, bool active) {
  if (obj) obj->SetActive(active);
}

/// The side a room record names; for a name this game does not know, `current` (with a log
/// line), so a bad entry changes nobody's side.
Side RoomSide(const std::string& name, Side current) {
  if (const std::optional<Side> side = ParseSide(name)) return *side;
  Log::Warning("The room names an unknown side \"" + name + "\": the side stays " + SideName(current));
  return current;
}

/// The goal verdict "goal" for `side` by `scorerId`, with the scorer's name and side and the
/// clock as the room `state` holds them when the verdict arrives (the state's patches and the
/// verdict reach every game in the same order, so every game reads the same).
RoomGoalVerdict ReadGoalVerdict(const RoomMap& state, Side side, const std::string& scorerId) {
  RoomGoalVerdict g;
  g.side = side;
  g.scorerId = scorerId;
  const RoomMap* players = RoomMapOf(RoomField(state, "players"));
  if (players && !scorerId.empty()) {
    if (const auto it = players->find(scorerId); it != players->end()) {
      g.scorerName = RoomString(RoomField(it->second, "username"));
      g.scorerTeam = ParseSide(RoomString(RoomField(it->second, "team")));
    }
  }
  const double played = RoomNumber(RoomField(state, "maxTime")) - RoomNumber(RoomField(state, "gameTime"));
  g.matchSeconds = static_cast<int>(std::max(0.0, played));
  return g;
}

}  // namespace

void NetworkManager::Awake() {
  if (!overlay) {
    if (auto* found = world().FindObjectOfType<OverlayMenu>(true)) overlay = *found;
  }
  if (!popupManager) {
    if (auto* found = world().FindObjectOfType<PopupManager>(true)) popupManager = *found;
  }
  if (!account) {
    if (auto* found = world().FindObjectOfType<AccountController>(true)) account = *found;
  }
  if (!roomBots) {
    if (auto* found = gameObject().GetComponent<RoomBots>()) roomBots = *found;
  }
}

// Disabling the component ends the session. It also resets client_, so a join still waiting for
// its answer is treated as stale when the answer arrives.
void NetworkManager::OnDisable() { Disconnect(); }

// ---- Opening and leaving rooms ------------------------------------------------------------------

void NetworkManager::CreateRoom() {
  Log::Info("Creating room...");
  // Connect returns early outside multiplayer mode, and its own check looks at the room only.
  // Disconnecting here leaves the old session in either case and drops a client whose answer is
  // still pending.
  Disconnect();
  Connect("");
}

void NetworkManager::JoinRoom(const std::string& roomId) {
  Log::Info("Joining room: " + roomId);
  // The first character is the region of the server that holds the room; the rest is the
  // room's code. Anything else is no room's code: refused here, before a client is made.
  std::string why;
  const auto code = ParseInviteCode(roomId, static_cast<int>(SharedStorage::regions.size()), &why);
  if (!code) {
    Log::Warning("Refused invite code \"" + roomId + "\": " + why);
    ShowMenuMessage(RoomFailureMessage(RoomFailure::NotFound, true));
    return;
  }
  SharedStorage::regionIndex = code->region;
  Disconnect();
  Connect(code->code);
}

void NetworkManager::DestroyRoom() {
  Log::Info("Destroying room...");
  away_.clear();
  Disconnect();
}

void NetworkManager::Connect(const std::string& inviteCode) {
  if (!gameSettings || !gameSettings->isMultiplayer) return;
  if (room) Disconnect();
  CancelInvoke(kAwaitProfile);
  SetActive(loadingEntity, true);
  // The room takes the user's name (and the profile's region) as it is made: a profile on its
  // way is waited for a few seconds rather than making the room as "Guest".
  if (account && account->profilePending() && profileWaitSeconds > 0.0) {
    Log::Info("Waiting for the profile before connecting");
    awaitedInviteCode_ = inviteCode;
    awaitedRegion_ = SharedStorage::regionIndex;
    AwaitProfile(profileWaitSeconds);
    return;
  }
  ConnectNow(inviteCode);
}

void NetworkManager::AwaitProfile(double secondsLeft) {
  Invoke(std::string(kAwaitProfile), kProfilePollSeconds, [self = Ref<NetworkManager>(this), secondsLeft] {
    if (!self) return;
    const bool pending = self->account && self->account->profilePending();
    if (pending && secondsLeft > kProfilePollSeconds) {
      self->AwaitProfile(secondsLeft - kProfilePollSeconds);
      return;
    }
    if (pending) Log::Warning("The profile did not come back in time; connecting with the name there is");
    // A join goes to the region its code names, whatever region the profile brought.
    if (!self->awaitedInviteCode_.empty()) SharedStorage::regionIndex = self->awaitedRegion_;
    self->ConnectNow(self->awaitedInviteCode_);
  });
}

void NetworkManager::ConnectNow(const std::string& inviteCode) {
  if (!gameSettings || !gameSettings->isMultiplayer) return;

  const int region = SharedStorage::regionIndex;
  const bool known = region >= 0 && static_cast<size_t>(region) < serverURLs.size();
  if (known && serverURLs[region] && !serverURLs[region]->empty()) {
    productionURL = *serverURLs[region];
  } else {
    Log::Error("Server URL is null, using default.");
    if (!serverURLs.empty() && serverURLs[0]) productionURL = *serverURLs[0];
  }

  IRoomClientFactory* factory = world().services().rooms;
  if (!factory) {
    Log::Error("Failed to connect to room: this build has no room client");
    Disconnect();
    if (gameController) gameController->GoBackMenu();
    ShowMenuMessage("Online play is not available in this build.");
    return;
  }
  const std::string& endpoint = isDebug ? debugURL : productionURL;
  Log::Info("Connecting to server: " + endpoint + (isDebug ? " (debug)" : ""));
  joining_ = !inviteCode.empty();
  client_ = std::shared_ptr<IRoomClient>(factory->MakeClient(endpoint));
  if (!client_) {
    Log::Error("Failed to connect to room: no client for " + endpoint);
    FailedRoom(RoomError{kRoomErrorUnsupported, "no client for " + endpoint});
    return;
  }

  RoomMap options;
  IDeviceInfo* device = world().services().device;
  using Keys = vocab::RoomOptions;
  options[std::string(Keys::kSessionId)] = Str(device ? device->deviceUniqueIdentifier() : std::string());
  options[std::string(Keys::kUsername)] = Str(AccountStorage::username);
  Ref<NetworkManager> self = *this;
  std::weak_ptr<IRoomClient> asked = client_;
  auto result = [self, asked](std::shared_ptr<IRoom> joined, const RoomError* error) {
    // An answer for a client that was replaced or dropped meanwhile is stale.
    if (!self || asked.expired() || asked.lock() != self->client_) {
      if (joined) joined->Leave();
      return;
    }
    self->OnRoomResult(std::move(joined), error);
  };
  if (!inviteCode.empty()) {
    client_->JoinById(inviteCode, options, result);
  } else {
    options[std::string(Keys::kAutoStart)] = Flag(gameSettings->autoStart);
    // The room has its seats from the start: friends who join at once are not refused.
    options[std::string(Keys::kTeamMode)] = RoomValue{static_cast<int64_t>(createTeamMode)};
    options[std::string(Keys::kBots)] = Flag(createWithBots);
    client_->Create(ROOM_NAME, options, result);
  }
}

void NetworkManager::OnRoomResult(std::shared_ptr<IRoom> joined, const RoomError* error) {
  if (!joined || error) {
    const RoomError failure = error ? *error : RoomError{kRoomErrorClosed, "no room"};
    Log::Error("Failed to connect to room: " + failure.message);
    FailedRoom(failure);
    return;
  }
  room = std::move(joined);
  Log::Info("Connected to room: " + room->roomId());
  Ref<NetworkManager> self = *this;
  leaveSubscription_ = room->OnLeave([self](int code) {
    if (self) self->HandleLeave(code);
  });
  errorSubscription_ = room->OnError([self](int code, const std::string& message) {
    if (self) self->HandleError(code, message);
  });
  DefineListeners();
  // A handler may already have ended the session (an add callback that failed).
  if (!room) return;
  isConnected = true;
  // The indicator covers the connecting only: in the room the screens show who is there.
  SetActive(loadingEntity, false);
  // A room whose match is under way sent its "start" before this user came: go to the match
  // at once (the server places the late arrival with a "respawn").
  const RoomMap& joinedState = room->state();
  if (RoomBool(RoomField(joinedState, "isGameStarted")) && !RoomBool(RoomField(joinedState, "isGameOver"))) {
    Log::Info("Joined a match in progress");
    OnGameStart();
  }
}

void NetworkManager::Disconnect() {
  CancelInvoke(kAwaitProfile);
  if (room) {
    std::shared_ptr<IRoom> leaving = std::move(room);
    room.reset();
    leaving->RemoveOnLeave(leaveSubscription_);
    leaving->RemoveOnError(errorSubscription_);
    leaving->Leave();
  }
  client_.reset();
  if (roomBots) roomBots->Clear();
  for (const ObjectRef& avatar : remoteAvatars_)
    if (avatar) world().Destroy(avatar.get());
  remoteAvatars_.clear();
  // Avatars that came from elsewhere with a session id (never the local one) go too.
  for (PlayerEntity* entity : world().FindObjectsOfType<PlayerEntity>(true)) {
    if (entity->sessionId.empty() || entity == myPlayerEntity.get()) continue;
    world().Destroy(&entity->gameObject());
  }
  isConnected = false;
  isRespawned = false;
  lastBallOwner_.clear();
  freeBallSimulator_.clear();
  roomHasBots_ = false;
  myPlayer.reset();
  sessionId.clear();
  playerCount = 0;
  // The flags the room wrote go back to their offline values, or the next bot match would
  // start with a ball that follows a network nobody sends on.
  if (ballEntity) {
    ballEntity->controlledByNetwork = false;
    ballEntity->canCatch = true;
  }
  if (playerScript) playerScript->hasBallInHand = false;
  // Offline the local avatar belongs to no user of a room.
  if (myPlayerEntity) myPlayerEntity->sessionId.clear();
  if (myTeamPlayer) myTeamPlayer->sessionId.clear();
  // The room chose the user's side; offline the user plays the side it had before.
  if (offlineSides_) {
    if (myPlayerEntity) {
      myPlayerEntity->team = offlineSides_->first;
      myPlayerEntity->UpdateTeam();
    }
    if (myTeamPlayer) myTeamPlayer->team = offlineSides_->second;
    offlineSides_.reset();
  }
  if (ballEntity) ballEntity->Reset();
  Reset();
}

// Touches only the match values and the indicator. The room, the client and the session fields
// stay as they are, so it does not end a session.
void NetworkManager::Reset() {
  if (gameController) {
    gameController->gameTime = 0;
    gameController->countDown = 0;
  }
  SetActive(loadingEntity, false);
  if (ballEntity) ballEntity->Reset();
}

// Runs for departures this game did not ask for, since Disconnect unsubscribes it before leaving.
// The session is torn down before the menu opens, and the message comes last.
void NetworkManager::HandleLeave(int code) {
  Log::Info("Left room: " + std::to_string(code));
  Disconnect();
  if (gameController) gameController->GoBackMenu();
  ShowMenuMessage("Disconnected from server!");
}

void NetworkManager::FailedRoom(const RoomError& error) {
  Log::Info("Left room: " + std::to_string(error.code));
  const bool joining = joining_;
  Disconnect();
  if (gameController) gameController->GoBackMenu();
  ShowMenuMessage(RoomFailureMessage(ClassifyRoomFailure(error), joining));
}

// Leaves the room, the handlers and isConnected untouched. If the connection closes too,
// HandleLeave does the teardown.
void NetworkManager::HandleError(int code, const std::string& message) {
  Log::Warning("Room error " + std::to_string(code) + ": " + message);
  ShowMenuMessage("Disconnected from server!");
  if (popupManager) popupManager->Hide();
}

void NetworkManager::ShowMenuMessage(const std::string& text) {
  if (overlay) overlay->ShowMessage(text);
}

// ---- Handlers -----------------------------------------------------------------------------------

void NetworkManager::DefineListeners() {
  Ref<NetworkManager> self = *this;
  // Every handler opens with the same check: the session may be gone, or a newer room may have
  // replaced the one the handler was registered on.
  std::weak_ptr<IRoom> mine = room;
  auto live = [self, mine]() -> NetworkManager* {
    if (!self) return nullptr;
    auto r = mine.lock();
    return r && r == self->room ? self.get() : nullptr;
  };
  IRoom& r = *room;

  r.Listen("tick", [live](const RoomValue&, const RoomValue&) {
    NetworkManager* n = live();
    if (!n || !n->gameController) return;
    const RoomMap& state = n->room->state();
    n->gameController->gameTime = static_cast<int>(RoomNumber(RoomField(state, "gameTime")));
    n->gameController->countDown = static_cast<int>(RoomNumber(RoomField(state, "countDown")));
    n->gameController->UpdateMultiplayerTick();
  });
  r.OnAdd("players", [live](const std::string&, const RoomValue& entry) {
    NetworkManager* n = live();
    if (!n) return;
    NetPlayer player = ReadNetPlayer(entry);
    if (player.sessionId == n->room->sessionId()) {
      n->SetPlayer(player);
    } else {
      n->CreatePlayer(player);
    }
  });
  r.OnRemove("players", [live](const std::string&, const RoomValue& entry) {
    NetworkManager* n = live();
    if (!n) return;
    NetPlayer player = ReadNetPlayer(entry);
    Log::Info("Player removed: " + player.sessionId);
    n->DestroyAvatar(player.sessionId);
  });
  r.OnChange("players", [live](const std::string&, const RoomValue& entry) {
    NetworkManager* n = live();
    if (!n) return;
    NetPlayer player = ReadNetPlayer(entry);
    Log::Info("Player changed: " + player.ToString());
    // Keep our copies of the entries in step: the running flags drive the remote animations
    // and `canMove` gates the local running messages.
    // Users pick their side after joining, so a side change reaches the avatars here: the
    // team membership (passes, labels) at once, the clothes with the next respawn.
    if (n->myPlayer && player.sessionId == n->myPlayer->sessionId) {
      n->myPlayer = player;
      if (TeamPlayer* me = n->myTeamPlayer.get()) me->team = RoomSide(player.team, me->team);
    }
    if (PlayerEntity* avatar = n->GetPlayerById(player.sessionId); avatar && avatar->controlledByNetwork) {
      avatar->netPlayer = player;
      avatar->team = RoomSide(player.team, avatar->team);
      avatar->username = player.username;
      if (auto* member = avatar->gameObject().GetComponent<TeamPlayer>()) {
        member->team = avatar->team;
        member->username = player.username;
      }
    }
  });

  r.OnMessage(Type<vocab::server::Start>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    StartMessage m = ReadStartMessage(payload);
    n->OnGameStart();
    Log::Info("Game started: " + m.gameMode);
  });
  r.OnMessage(Type<vocab::server::Notification>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    const NotificationMessage m = ReadNotificationMessage(payload);
    n->OnRoomNotice(m.message, m.sessionId);
    if (n->gameOverlay) n->gameOverlay->ShowNotification(m.message);
  });
  r.OnMessage(Type<vocab::server::Bots>(), [live](const RoomValue& payload) {
    if (NetworkManager* n = live()) n->roomHasBots_ = ReadBotsMessage(payload).bots;
  });
  r.OnMessage(Type<vocab::server::BallSimulator>(), [live](const RoomValue& payload) {
    if (NetworkManager* n = live()) n->freeBallSimulator_ = ReadBallSimulatorMessage(payload).sessionId;
  });
  r.OnMessage(Type<vocab::server::Respawn>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    RespawnMessage m = ReadRespawnMessage(payload);
    Log::Info("Respawn message received: " + m.sessionId);
    if (n->roomBots && IsBotSessionId(m.sessionId))
      n->roomBots->OnRespawn(m.sessionId, {m.position.x, m.position.y, m.position.z});
    PlayerEntity* avatar = n->GetPlayerById(m.sessionId);
    if (!avatar) return;
    if (n->myPlayer && avatar->sessionId == n->myPlayer->sessionId) {
      Log::Info("My team: " + n->myPlayer->team);
      avatar->team = RoomSide(n->myPlayer->team, avatar->team);
      n->isRespawned = true;
      n->room->Send(Type<vocab::client::Spawned>());
      if (n->cameraController && n->ballEntity)
        n->cameraController->SetCameraFocusPosition(n->ballEntity->transform().position());
    }
    avatar->Respawn({m.position.x, m.position.y, m.position.z});
  });
  r.OnMessage(Type<vocab::server::Goal>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    GoalMessage m = ReadGoalMessage(payload);
    Log::Info("Goal message received: " + m.team + " scored by " + m.scoredBy);
    const std::optional<Side> side = ParseSide(m.team);
    if (!side) {
      Log::Warning("A goal message names an unknown side \"" + m.team + "\": no goal is shown");
      return;
    }
    n->goalVerdicts.push_back(ReadGoalVerdict(n->room->state(), *side, m.scoredBy));
    if (n->gameController) {
      const PlayerEntity* scorer = n->GetPlayerById(m.scoredBy);
      n->gameController->NetworkGoal(*side, scorer ? scorer->username : std::string());
    }
  });
  r.OnMessage(Type<vocab::server::SetAnimationBool>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    AnimationBoolMessage m = ReadAnimationBoolMessage(payload);
    if (PlayerEntity* avatar = n->GetPlayerById(m.sessionId)) avatar->SetAnimationBool(m.name, m.value);
  });
  r.OnMessage(Type<vocab::server::Dribble>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    DribbleMessage m = ReadDribbleMessage(payload);
    if (PlayerEntity* avatar = n->GetPlayerById(m.sessionId)) avatar->SetDribble(m.direction);
  });
  r.OnMessage(Type<vocab::server::KeeperCatch>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    KeeperCatchMessage m = ReadKeeperCatchMessage(payload);
    if (PlayerEntity* avatar = n->GetPlayerById(m.sessionId)) avatar->SetKeeperCatch(m.direction);
  });
  r.OnMessage(Type<vocab::server::AttachBall>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    AttachMessage m = ReadAttachMessage(payload);
    if (n->ballEntity) n->ballEntity->ClearBallOwner();
    if (n->myPlayer && m.sessionId == n->myPlayer->sessionId && n->catchEntity) n->catchEntity->AttachBall();
    if (n->roomBots) n->roomBots->OnBallTaken(m.sessionId);
  });
  r.OnMessage(Type<vocab::server::TackleBall>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    AttachMessage m = ReadAttachMessage(payload);
    if (n->ballEntity) n->ballEntity->ClearBallOwner();
    if (n->myPlayer && m.sessionId == n->myPlayer->sessionId && n->catchEntity) n->catchEntity->AttachBall();
    if (n->roomBots) n->roomBots->OnBallTaken(m.sessionId);
    if (PlayerEntity* avatar = n->GetPlayerById(m.sessionId)) avatar->OnTackle();
  });
  r.OnMessage(Type<vocab::server::End>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    ResultMessage m = ReadResultMessage(payload);
    Log::Info("Results message received: " + std::to_string(m.redScore) + " - " + std::to_string(m.blueScore));
    n->resultsData = std::move(m);
    if (n->gameController) n->gameController->OnGameOver();
  });
  r.OnMessage(Type<vocab::server::Message>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (n) n->ShowMenuMessage(ReadOverlayMessage(payload).message);
  });
  r.OnMessage(Type<vocab::server::Rematch>(), [live](const RoomValue&) {
    NetworkManager* n = live();
    if (n && n->gameController) n->gameController->AfterRematch();
  });
  r.OnMessage(Type<vocab::server::Bp>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n || !n->ballEntity || !n->ballNetwork) return;
    BallSyncArray m = ReadBallSyncArray(payload);
    if (auto data = UnpackBall(m.a)) n->ballNetwork->ReceiveBallStateFromServer(*data);
  });
  r.OnMessage(Type<vocab::server::P>(), [live](const RoomValue& payload) {
    NetworkManager* n = live();
    if (!n) return;
    PlayerSyncArray m = ReadPlayerSyncArray(payload);
    PlayerEntity* avatar = n->GetPlayerById(m.i);
    if (!avatar) return;
    auto data = UnpackPlayer(m.a);
    if (!data) return;
    if (auto away = n->away_.find(m.i);
        away != n->away_.end() && ++away->second >= NetworkManager::kSnapshotsBackFromAway)
      n->SetAway(*avatar, false);
    avatar->ReceivePlayerStateFromServer(*data);
  });
}

void NetworkManager::SetPlayer(const NetPlayer& player) {
  myPlayer = player;
  if (!offlineSides_ && myPlayerEntity && myTeamPlayer)
    offlineSides_ = std::pair{myPlayerEntity->team, myTeamPlayer->team};
  if (PlayerEntity* me = myPlayerEntity.get()) {
    me->sessionId = player.sessionId;
    me->username = player.username;
    me->team = RoomSide(player.team, me->team);
    me->room = room;
    me->UpdateTeam();
  }
  if (TeamPlayer* me = myTeamPlayer.get()) {
    me->sessionId = player.sessionId;
    me->username = player.username;
    me->team = RoomSide(player.team, me->team);
  }
  sessionId = player.sessionId;
}

void NetworkManager::CreatePlayer(const NetPlayer& player) {
  if (!playerTemplate) {
    Log::Error("No remote-avatar template: " + player.username + " is not shown");
    return;
  }
  // The same user never gets two avatars (an add delivered again after a reconnect).
  DestroyAvatar(player.sessionId);
  GameObject* parent = remotePlayerHolder ? remotePlayerHolder.get() : &gameObject();
  GameObject& avatar = world().Instantiate(playerTemplate, parent);
  if (auto* entity = avatar.GetComponent<PlayerEntity>()) {
    entity->sessionId = player.sessionId;
    entity->username = player.username;
    entity->team = RoomSide(player.team, entity->team);
    entity->netPlayer = player;
    entity->room = room;
    entity->networkManager = *this;
    entity->controlledByNetwork = true;
    entity->UpdateTeam();
  }
  // The name and side too, beyond the session id: the name labels and the local player's
  // passes read them.
  if (auto* member = avatar.GetComponent<TeamPlayer>()) {
    member->sessionId = player.sessionId;
    member->username = player.username;
    member->team = RoomSide(player.team, member->team);
  }
  avatar.SetActive(true);
  remoteAvatars_.emplace_back(avatar);
}

void NetworkManager::DestroyAvatar(const std::string& id) {
  if (id.empty()) return;
  PlayerEntity* avatar = GetPlayerById(id);
  if (!avatar || avatar == myPlayerEntity.get()) return;
  away_.erase(id);
  world().Destroy(&avatar->gameObject());
}

void NetworkManager::OnGameStart() {
  SetActive(loadingEntity, false);
  if (gameController) gameController->isGameActive = true;
  if (gameSettings) gameSettings->isMultiplayer = true;
  if (ballEntity) ballEntity->Reset();
  // Raised last, so listeners find the match already active and the ball reset.
  if (!onGameStartedEvent.empty()) onGameStartedEvent.Invoke();
}

// ---- Per frame ----------------------------------------------------------------------------------

void NetworkManager::Update() {
  // The client delivers what arrived; a handler may end the session while it does, so the
  // client and the room are held for the length of the call.
  if (client_) {
    std::shared_ptr<IRoomClient> delivering = client_;
    std::shared_ptr<IRoom> holding = room;
    delivering->Poll();
  }
  if (roomBots) roomBots->Step();
  if (!isConnected || !room) return;
  UpdateRunningState();
  UpdateBallPosition();
  UpdateGameScores();
}

void NetworkManager::UpdateRunningState() {
  if (!myPlayer || !myPlayer->canMove || !playerScript) return;
  const bool running = playerScript->isRunning;
  const bool sprinting = playerScript->isSprinting;
  if (running == isRunning && sprinting == isSprinting) return;
  room->Send(Type<vocab::client::Running>(), ToRoom(RunningMessage{running, sprinting}));
  isRunning = running;
  isSprinting = sprinting;
}

void NetworkManager::UpdateBallPosition() {
  const RoomMap& state = room->state();
  if (!ballEntity || !RoomMapOf(RoomField(state, "bp"))) return;
  if (!isRespawned) {
    ballEntity->canCatch = false;
    return;
  }
  const std::string me = room->sessionId();
  const std::string owner = RoomString(RoomField(state, "ballOwnerId"));
  const std::string redKeeper = RoomString(RoomField(state, "redGoalKeeper"));
  const std::string blueKeeper = RoomString(RoomField(state, "blueGoalKeeper"));
  // A bot's ball is simulated by the game that plays the bot.
  const auto playedHere = [this](const std::string& id) {
    return IsBotSessionId(id) && roomBots && roomBots->Played(id);
  };
  ballEntity->controlledByNetwork =
      !(owner == me || playedHere(owner) || (owner.empty() && FreeBallSimulator(state) == me));
  // Another user kicked: the leave lock holds here too (the room refuses catches meanwhile),
  // counted from when this game shows the ball leaving (the interpolation's time later), so
  // it does not claim the ball it still shows at the kicker's foot. A bot played here kicked
  // here: its kick set the lock already.
  if (owner.empty() && !lastBallOwner_.empty() && lastBallOwner_ != me && !playedHere(lastBallOwner_))
    ballEntity->lastLeaveTime = world().time().gameTime() + (ballNetwork ? ballNetwork->interpolationBackTime : 0.0f);
  lastBallOwner_ = owner;
  ballEntity->canCatch = owner.empty();
  if (playerScript) {
    playerScript->hasBallInHand = owner == me;
    playerScript->isGoalKeeper = redKeeper == me || blueKeeper == me;
  }
  SetActive(blueKeeperArea, blueKeeper.empty());
  SetActive(redKeeperArea, redKeeper.empty());
}

void NetworkManager::UpdateGameScores() {
  const RoomMap& state = room->state();
  const RoomMap* players = RoomMapOf(RoomField(state, "players"));
  // Without a players map the counts and scores keep their last values.
  if (!players) return;
  totalRematchCount = static_cast<int>(RoomNumber(RoomField(state, "totalRematchCount")));
  // The local user's own entry is included in this count.
  playerCount = static_cast<int>(players->size());
  if (!gameController) return;
  // The controller's scores are overwritten from the room state in every connected frame, so a
  // score counted locally would not last online.
  gameController->blueScore = static_cast<int>(RoomNumber(RoomField(state, "blueScore")));
  gameController->redScore = static_cast<int>(RoomNumber(RoomField(state, "redScore")));
  gameController->UpdateScores();
}

// ---- Commands -----------------------------------------------------------------------------------

void NetworkManager::SendToRoom(const std::string& type, const RoomMap& payload, const char* error) {
  // Needs only a room, not isConnected, and logs when there is none, because these commands come
  // from user actions. Match events go through SendWhileConnected instead.
  if (!room) {
    Log::Error(error);
    return;
  }
  // Commands without data, such as "start" and "rematch", are sent as a bare type rather than with
  // an empty map.
  if (payload.empty()) {
    room->Send(type);
  } else {
    room->Send(type, payload);
  }
}

void NetworkManager::SendWhileConnected(const std::string& type, const RoomMap& payload) {
  // Returns without logging because the match makes these calls offline too, where a dropped event
  // is normal.
  if (!isConnected || !room) return;
  room->Send(type, payload);
}

void NetworkManager::StartMatch() { SendToRoom(Type<vocab::client::Start>(), {}, "Room is null, cannot start match."); }

void NetworkManager::SelectTeam(Side team) {
  SendToRoom(Type<vocab::client::SelectTeam>(), ToRoom(SelectTeamMessage{SideName(team)}),
             "Room is null, cannot select team.");
}

void NetworkManager::SetTeamMode(int teamMode) {
  SendToRoom(Type<vocab::client::SetTeamMode>(), ToRoom(SetTeamModeMessage{teamMode}),
             "Room is null, cannot set team mode.");
}

void NetworkManager::SetBots(bool bots) {
  SendToRoom(Type<vocab::client::SetBots>(), ToRoom(SetBotsMessage{bots}), "Room is null, cannot set bots.");
}

void NetworkManager::KeepGoal(bool keep) {
  SendToRoom(Type<vocab::client::KeepGoal>(), ToRoom(KeepGoalMessage{keep}), "Room is null, cannot keep goal.");
}

void NetworkManager::Rematch() { SendToRoom(Type<vocab::client::Rematch>(), {}, "Room is null, cannot rematch."); }

void NetworkManager::OnGoal(Side team, const std::string& playerId) {
  SendWhileConnected(Type<vocab::client::Goal>(), ToRoom(GoalClaimMessage{SideName(team), playerId}));
}

void NetworkManager::OnBallCatch(Catcher* catcher) {
  if (!catcher) return;
  SendWhileConnected(Type<vocab::client::BallCatch>(), ToRoom(BallClaimMessage{catcher->GetSessionId()}));
}

void NetworkManager::OnTackle(Catcher* catcher) {
  if (!catcher) return;
  SendWhileConnected(Type<vocab::client::BallTackle>(), ToRoom(BallClaimMessage{catcher->GetSessionId()}));
}

void NetworkManager::OnBallLeaveOwner() {
  // The holder kicks: the local user, or a bot this game plays (the room checks either).
  std::string holder = sessionId;
  if (ballEntity && ballEntity->catcherEntity) {
    if (const auto* catcher = ballEntity->catcherEntity->GetComponent<Catcher>()) {
      const std::string id = catcher->GetSessionId();
      if (IsBotSessionId(id) && roomBots && roomBots->Played(id)) holder = id;
    }
  }
  SendWhileConnected(Type<vocab::client::BallLeave>(), ToRoom(BallClaimMessage{holder}));
}

void NetworkManager::SetAnimationBool(const std::string& name, bool value) {
  SendWhileConnected(Type<vocab::client::SetAnimationBool>(), ToRoom(AnimationFlagMessage{name, value}));
}

void NetworkManager::SetDribbleDirection(int direction) {
  SendWhileConnected(Type<vocab::client::Dribble>(), ToRoom(DirectionMessage{direction}));
}

void NetworkManager::SetKeeperDirection(int direction) {
  SendWhileConnected(Type<vocab::client::KeeperCatch>(), ToRoom(DirectionMessage{direction}));
}

void NetworkManager::SendBallInfo(const BallSyncData& data) {
  SendWhileConnected(Type<vocab::client::Bp>(), ToRoom(BallSyncArray{PackBall(data)}));
}

void NetworkManager::SendPlayerInfo(const PlayerSyncData& data) {
  PlayerSyncArray m;
  m.a = PackPlayer(data);
  SendWhileConnected(Type<vocab::client::P>(), ToRoom(m));
}

// ---- Queries ------------------------------------------------------------------------------------

void NetworkManager::OnRoomNotice(const std::string& message, const std::string& sessionId) {
  // The room's own phrases for a user's drop and return (server/rooms, game_room.ts).
  static constexpr std::string_view kAway = " lost the connection", kBack = " is back";
  const auto nameBefore = [&](std::string_view suffix) -> std::optional<std::string> {
    if (message.size() <= suffix.size() || !message.ends_with(suffix)) return std::nullopt;
    return message.substr(0, message.size() - suffix.size());
  };
  const std::optional<std::string> gone = nameBefore(kAway);
  const std::optional<std::string> back = gone ? std::nullopt : nameBefore(kBack);
  if (!gone && !back) return;
  if (!sessionId.empty()) {
    PlayerEntity* avatar = GetPlayerById(sessionId);
    if (!avatar || avatar == myPlayerEntity.get() || !avatar->controlledByNetwork) return;
    if (gone && !IsAway(sessionId)) SetAway(*avatar, true);
    if (back && IsAway(sessionId)) SetAway(*avatar, false);
    return;
  }
  // The notice names the user, and guests share a name: of the remote avatars of that name,
  // the one heard from the longest ago is the one that dropped (the others send every 0.05 s).
  // A wrong pick comes back by its own snapshots. "is back" brings back every away avatar of
  // the name.
  const std::string& name = gone ? *gone : *back;
  PlayerEntity* quietest = nullptr;
  const auto lastHeard = [](const PlayerEntity& p) {
    return p.stateBuffer.empty() ? -std::numeric_limits<double>::infinity() : p.stateBuffer.back().timestamp;
  };
  for (PlayerEntity* avatar : world().FindObjectsOfType<PlayerEntity>(true)) {
    if (avatar == myPlayerEntity.get() || !avatar->controlledByNetwork || avatar->sessionId.empty()) continue;
    if (avatar->username != name) continue;
    if (back) {
      if (IsAway(avatar->sessionId)) SetAway(*avatar, false);
    } else if (!IsAway(avatar->sessionId) && (!quietest || lastHeard(*avatar) < lastHeard(*quietest))) {
      quietest = avatar;
    }
  }
  if (quietest) SetAway(*quietest, true);
}

bool NetworkManager::IsAway(const std::string& id) const { return away_.contains(id); }

void NetworkManager::SetAway(PlayerEntity& avatar, bool away) {
  if (away) {
    away_[avatar.sessionId] = 0;
    Log::Info("Player away: " + avatar.sessionId);
  } else if (away_.erase(avatar.sessionId) > 0) {
    Log::Info("Player back: " + avatar.sessionId);
  }
  // Switched off, the avatar is neither drawn nor counted by the match (passes, tackles, the
  // ball's collisions); its snapshots still arrive and wait in its buffer.
  avatar.gameObject().SetActive(!away);
}

std::string NetworkManager::FreeBallSimulator(const RoomMap& state) const {
  // The room names the free ball's simulator ("ballSimulator": the user who had the ball last,
  // so a kick flies on where it was kicked); until it has, or from a room that does not, the
  // author simulates it.
  return !freeBallSimulator_.empty() ? freeBallSimulator_ : RoomString(RoomField(state, "authorId"));
}

PlayerEntity* NetworkManager::GetPlayerById(const std::string& id) const {
  if (id.empty()) return nullptr;  // empty text names nobody, never an avatar without a user
  // Searches the world's avatars on each call instead of keeping an index, so there is no table to
  // update when avatars come and go. The player snapshot handler does this search for every
  // message.
  for (PlayerEntity* entity : world().FindObjectsOfType<PlayerEntity>(true))
    if (entity->sessionId == id) return entity;
  return nullptr;
}

std::string NetworkManager::GetTeamModeByInt(int teamMode) {
  const bool known = teamMode >= 0 && static_cast<size_t>(teamMode) < vocab::kTeamModes.size();
  return std::string(vocab::kTeamModes[known ? static_cast<size_t>(teamMode) : 0]);
}

}  // namespace zf
