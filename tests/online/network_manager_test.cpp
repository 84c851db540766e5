// The room session against a scriptable room: connecting and its failures, the players map,
// every server message, the commands with their guards, and the per-frame copying of the room
// state into the match.

#include <gtest/gtest.h>

#include "backend/account_controller.h"
#include "online/online_scene.h"
#include "online/room_failures.h"
#include "rules/account_storage.h"
#include "runtime/net/fake_http_client.h"

namespace zf::test {
namespace {

// Reads one payload field as text in a single call, so the expectations below can compare it with
// a plain string.
std::string Str(const RoomMap& m, const std::string& key) { return RoomString(RoomField(m, key)); }

// Members are built in declaration order, and that order matters here: the scene takes a reference
// to the world, and `net` is bound to an object the scene's constructor sets up. The log comes
// before the scene, so it is already in place while the scene is built.
class RoomSession : public ::testing::Test {
 protected:
  TestWorld tw;
  LogCapture log;
  OnlineScene online{tw};
  NetworkManager& net = *online.net;
};

/// The room session beside the user's account, whose profile the test answers (or not).
class RoomSessionBesideTheAccount : public ::testing::Test {
 protected:
  static std::unique_ptr<IHttpClient> Http(FakeHttpClient*& out) {
    auto http = std::make_unique<FakeHttpClient>();
    out = http.get();
    return http;
  }
  /// The index of the profile's request, or -1 while none was made.
  int ProfileRequest() const {
    for (size_t i = 0; i < http->requestCount(); ++i)
      if (http->request(i).url.find("create_or_get_account") != std::string::npos) return static_cast<int>(i);
    return -1;
  }

  FakeHttpClient* http = nullptr;
  TestWorld tw{1, Http(http)};
  LogCapture log;
  OnlineScene online{tw};
  NetworkManager& net = *online.net;
  AccountController& account = tw.world.CreateObject("AccountController").AddComponent<AccountController>();
};

TEST_F(RoomSessionBesideTheAccount, ARoomIsMadeWithTheNameTheProfileBrings) {
  AccountStorage::username = "Guest";
  net.account = account;
  online.Open();
  ASSERT_GE(ProfileRequest(), 0) << "the account asked for its profile";
  ASSERT_TRUE(account.profilePending());

  net.CreateRoom();
  tw.RunFor(0.5);
  EXPECT_TRUE(online.server().requests.empty()) << "no room is made while the profile is on its way";
  EXPECT_TRUE(online.loading->activeSelf()) << "the indicator shows while waiting";

  http->Respond(
      static_cast<size_t>(ProfileRequest()), 200,
      R"({"session":"s-1","username":"Zed","coins":0,"is_guest":"0","games_played":1,"level":1,"experience":0})");
  ASSERT_TRUE(tw.RunUntil([&] { return !online.server().requests.empty(); }, 2.0));
  EXPECT_EQ(Str(online.server().requests.back()->options, "username"), "Zed");
  AccountStorage::username = "Guest";
}

TEST_F(RoomSessionBesideTheAccount, AProfileThatNeverComesHoldsTheRoomOnlyForTheWait) {
  AccountStorage::username = "Guest";
  net.account = account;
  net.profileWaitSeconds = 0.5;
  online.Open();
  ASSERT_TRUE(account.profilePending());
  net.CreateRoom();
  ASSERT_TRUE(tw.RunUntil([&] { return !online.server().requests.empty(); }, 2.0));
  EXPECT_EQ(Str(online.server().requests.back()->options, "username"), "Guest");
  EXPECT_TRUE(log.Contains("The profile did not come back in time; connecting with the name there is"));

  // Leaving while waiting makes no room at all.
  const size_t made = online.server().requests.size();
  net.CreateRoom();
  net.DestroyRoom();
  tw.RunFor(1.0);
  EXPECT_EQ(online.server().requests.size(), made);
}

// Opens the match scene directly instead of through `online.Open()`, because the latter turns
// `isMultiplayer` on and would hide the guard under test.
TEST_F(RoomSession, OutsideMultiplayerModeCreatingARoomOnlyDisconnects) {
  online.scene.Open();
  tw.Step();
  // A non-zero time makes the reset visible; with the initial value the zero expected below could
  // hold without any disconnect.
  online.scene.controller->gameTime = 50;
  net.CreateRoom();
  EXPECT_TRUE(online.server().endpoints.empty());
  EXPECT_EQ(online.scene.controller->gameTime, 0);
  EXPECT_FALSE(online.loading->activeSelf());
  EXPECT_FALSE(log.ContainsPrefix("Connecting to server: "));
}

TEST_F(RoomSession, CreatingARoomAsksTheEndpointWithTheUsersOptions) {
  online.Open();
  net.serverURLs = {"ws://eu:1", "ws://us:2", std::nullopt, "ws://as:4"};
  net.debugURL = "ws://debug:9";
  AccountStorage::username = "Ana";
  struct Case {
    bool debug;
    int region;
    std::string endpoint;
    bool nullEntry;
  };
  for (const Case& c : {Case{false, 1, "ws://us:2", false}, Case{true, 1, "ws://debug:9", false},
                        Case{false, 2, "ws://eu:1", true}, Case{false, 7, "ws://eu:1", true}}) {
    log.Clear();
    net.isDebug = c.debug;
    SharedStorage::regionIndex = c.region;
    net.CreateRoom();
    ASSERT_FALSE(online.server().requests.empty());
    const FakeRoomRequest& r = *online.server().requests.back();
    EXPECT_EQ(r.endpoint, c.endpoint) << c.region;
    EXPECT_TRUE(r.create);
    EXPECT_EQ(r.name, "game_room");
    EXPECT_EQ(Str(r.options, "sessionId"), tw.world.services().device->deviceUniqueIdentifier());
    EXPECT_EQ(Str(r.options, "username"), "Ana");
    EXPECT_EQ(RoomBool(RoomField(r.options, "autoStart"), true), false);
    EXPECT_EQ(RoomNumber(RoomField(r.options, "teamMode"), -1), 0) << "the team mode travels with the creation";
    EXPECT_EQ(log.Contains("Server URL is null, using default."), c.nullEntry) << c.region;
    EXPECT_TRUE(log.Contains("Creating room..."));
    EXPECT_TRUE(online.loading->activeSelf()) << "the indicator shows while connecting";
  }
  AccountStorage::username = "Guest";
}

TEST_F(RoomSession, AcceptedRoomDefinesEveryHandlerAndConnects) {
  online.Open();
  auto room = online.Connected();
  EXPECT_TRUE(net.isConnected);
  EXPECT_TRUE(net.IsOnline());
  EXPECT_TRUE(log.Contains("Connected to room: r1"));
  EXPECT_FALSE(online.loading->activeSelf()) << "the indicator covers the connecting only";
  // Deliveries by type can only reach the session if it registered a handler, so a message type
  // added to the protocol should be added to this list too.
  for (const char* type : {"start", "notification", "respawn", "goal", "setAnimationBool", "dribble", "keeperCatch",
                           "attachBall", "tackleBall", "end", "message", "rematch", "bp", "p"})
    EXPECT_TRUE(room->HasHandler(type)) << type;
  EXPECT_EQ(room->leaveSubscribers(), 1u);
  EXPECT_EQ(room->errorSubscribers(), 1u);
}

TEST_F(RoomSession, JoiningTakesTheRegionFromTheFirstDigitAndNeverSendsIt) {
  online.Open();
  net.isDebug = false;
  net.serverURLs = {"ws://eu:1", "ws://us:2", "ws://sa:3", "ws://as:4"};
  net.JoinRoom("3HXK7M");
  EXPECT_EQ(SharedStorage::regionIndex, 3);
  const FakeRoomRequest& r = *online.server().requests.back();
  EXPECT_FALSE(r.create);
  EXPECT_EQ(r.name, "HXK7M");
  EXPECT_EQ(r.endpoint, "ws://as:4");
  EXPECT_FALSE(r.options.count("autoStart"));
  EXPECT_FALSE(r.options.count("teamMode")) << "only a creator sets the team mode";
  EXPECT_TRUE(log.Contains("Joining room: 3HXK7M"));
}

TEST_F(RoomSession, EachFailureToCreateOrJoinSaysWhatWentWrong) {
  online.Open();
  struct Case {
    int code;
    std::string reason;
    std::string created, joined;  // the menu's message after a create and after a join
  };
  const std::string unreachable = "Cannot reach the game server!";
  for (const Case& c : {
           Case{kRoomErrorUnreachable, "the room server at 127.0.0.1:9 refused the connection", unreachable,
                unreachable},
           Case{kRoomErrorTimeout, "the room server at 127.0.0.1:9 did not answer within 10 s", unreachable,
                unreachable},
           Case{kRoomErrorClosed, "the room server at 127.0.0.1:9 is unreachable", unreachable, unreachable},
           Case{4212, "room \"ZZ99Q\" not found", "Could not create a room!", "Invalid invite code!"},
           Case{4212, "room \"ZZ99Q\" is locked", "The room is full!", "The room is full!"},
           Case{4212, "room \"ZZ99Q\" is full", "The room is full!", "The room is full!"},
           Case{4211, "the match is already in progress", "This room is already playing a match!",
                "This room is already playing a match!"},
           Case{kRoomErrorMalformed, "the room server's answer is malformed: not JSON", "Could not create a room!",
                "Could not join the room!"},
       }) {
    for (bool join : {false, true}) {
      SCOPED_TRACE(c.reason + (join ? " (join)" : " (create)"));
      log.Clear();
      online.menuOverlay->HideMessage();
      if (join)
        net.JoinRoom("1ZZ99Q");
      else
        net.CreateRoom();
      online.server().Refuse(c.code, c.reason);
      EXPECT_FALSE(net.isConnected);
      EXPECT_EQ(online.MenuMessage(), join ? c.joined : c.created);
      EXPECT_TRUE(log.Contains("Failed to connect to room: " + c.reason));
      EXPECT_FALSE(online.loading->activeSelf());
    }
  }
}

TEST_F(RoomSession, AMalformedCodeIsRefusedBeforeAnythingIsAsked) {
  online.Open();
  for (const char* code : {"", "0", "3HXK7", "3HXK7MM", "9HXK7M", "3HXO7M", "3HX I7M", "HXK7M2", "-1HXK7"}) {
    SCOPED_TRACE(code);
    log.Clear();
    online.menuOverlay->HideMessage();
    const size_t asked = online.server().requests.size();
    net.JoinRoom(code);
    EXPECT_EQ(online.server().requests.size(), asked) << "no room is created or joined";
    EXPECT_EQ(online.MenuMessage(), "Invalid invite code!");
    EXPECT_TRUE(log.ContainsPrefix(std::string("Refused invite code \"") + code + "\": "));
  }
  // Case and surrounding spaces do not matter: a code read aloud and typed in lower case works.
  net.JoinRoom(" 2hxk7m ");
  ASSERT_FALSE(online.server().requests.empty());
  EXPECT_EQ(online.server().requests.back()->name, "HXK7M");
  EXPECT_EQ(SharedStorage::regionIndex, 2);
}

TEST(InviteCodes, TheExampleIsARealCode) {
  const std::string example = ExampleInviteCode();
  const auto parsed = ParseInviteCode(example, 4);
  ASSERT_TRUE(parsed) << example;
  EXPECT_EQ(std::to_string(parsed->region) + parsed->code, example);
}

TEST_F(RoomSession, WithoutARoomClientOnlinePlaySaysItIsNotAvailable) {
  online.Open();
  // The scene's constructor installed a room client factory; removing it afterwards imitates a
  // build that has none.
  tw.world.services().rooms = nullptr;
  net.CreateRoom();
  EXPECT_EQ(online.MenuMessage(), "Online play is not available in this build.");
  EXPECT_FALSE(net.isConnected);
  EXPECT_FALSE(online.loading->activeSelf());
}

// The order is the point: the request is still pending when `DestroyRoom` runs, and the server
// accepts only after that. The session must then leave the late room itself, or the user would
// stay in a room they no longer see.
TEST_F(RoomSession, AnAnswerThatArrivesAfterTheUserLeftIsLeftAtOnce) {
  online.Open();
  net.CreateRoom();
  net.DestroyRoom();
  auto late = std::make_shared<FakeRoom>("r1", "me");
  online.server().AcceptWith(late);
  EXPECT_FALSE(net.isConnected);
  EXPECT_EQ(late->leaveCount, 1);
  // No handler may be attached to the abandoned room, since its messages would otherwise still act
  // on the match.
  EXPECT_FALSE(late->HasHandler("start"));
}

TEST_F(RoomSession, PlayersAlreadyInTheRoomGetOneAvatarEachAndNeverOneForTheLocalUser) {
  online.Open();
  auto room = std::make_shared<FakeRoom>("r1", "me");
  room->AddPlayer(NetPlayerEntry("a", "Ann", "Red"));
  room->AddPlayer(NetPlayerEntry("me", "Me", "Red"));
  room->AddPlayer(NetPlayerEntry("b", "Bob", "Blue"));
  online.Connected("me", room);

  EXPECT_EQ(net.sessionId, "me");
  EXPECT_EQ(online.myEntity->sessionId, "me");
  EXPECT_EQ(online.myEntity->team, Side::Red);
  EXPECT_EQ(online.scene.you->sessionId, "me");
  EXPECT_EQ(online.scene.you->team, Side::Red);
  ASSERT_EQ(online.remoteHolder->childCount(), 2);
  PlayerEntity* ann = net.GetPlayerById("a");
  ASSERT_NE(ann, nullptr);
  EXPECT_TRUE(ann->controlledByNetwork);
  EXPECT_EQ(ann->username, "Ann");
  EXPECT_TRUE(ann->gameObject().activeSelf());
  EXPECT_EQ(ann->gameObject().GetComponent<TeamPlayer>()->sessionId, "a");
  PlayerEntity* bob = net.GetPlayerById("b");
  ASSERT_NE(bob, nullptr);
  EXPECT_FALSE(bob->redClothes[0]->activeSelf()) << "a Blue user wears Blue";
  EXPECT_TRUE(bob->blueClothes[0]->activeSelf());
  EXPECT_EQ(net.GetPlayerById(""), nullptr) << "empty text names nobody";

  room->AddPlayer(NetPlayerEntry("c", "Cy", "Blue"));
  EXPECT_EQ(online.remoteHolder->childCount(), 3);
  room->RemovePlayer("a");
  EXPECT_TRUE(log.Contains("Player removed: a"));
  EXPECT_EQ(net.GetPlayerById("a"), nullptr);
  room->ChangePlayer("b", "isRunning", V(true));
  EXPECT_TRUE(log.ContainsPrefix("Player changed: NetPlayer(b, Bob, Blue"));
  EXPECT_EQ(bob->gameObject().GetComponent<TeamPlayer>()->username, "Bob");
  room->ChangePlayer("b", "team", V("Red"));
  EXPECT_EQ(bob->team, Side::Red) << "a side picked after joining reaches the avatar";
  EXPECT_EQ(bob->gameObject().GetComponent<TeamPlayer>()->team, Side::Red);
  room->ChangePlayer("me", "team", V("Blue"));
  EXPECT_EQ(online.scene.you->team, Side::Blue);
  room->ChangePlayer("b", "team", V("Green"));
  EXPECT_EQ(bob->team, Side::Red) << "a side this game does not know changes nobody's side";
  EXPECT_EQ(bob->gameObject().GetComponent<TeamPlayer>()->team, Side::Red);
  EXPECT_TRUE(log.Contains("The room names an unknown side \"Green\": the side stays Red"));

  net.Disconnect();
  tw.Step();
  EXPECT_EQ(online.remoteHolder->childCount(), 0);
  EXPECT_EQ(room->leaveCount, 1);
  EXPECT_EQ(room->leaveSubscribers(), 0u);
  EXPECT_EQ(online.myEntity->gameObject().isDestroyed(), false) << "the local avatar stays";
  net.Disconnect();  // twice, harmless
  EXPECT_EQ(room->leaveCount, 1);
}

TEST_F(RoomSession, ServerMessagesReachTheMatch) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Blue"));
  room->AddPlayer(NetPlayerEntry("a", "Ann", "Red"));
  GameController& gc = *online.scene.controller;

  room->SetQuiet("gameTime", V(118.7));
  room->SetQuiet("countDown", V(2));
  room->SetField("tick", V(5));
  EXPECT_EQ(gc.gameTime, 118);
  EXPECT_EQ(gc.countDown, 1) << "the tick shows the countdown, which steps it on";

  online.loading->SetActive(true);
  int started = 0;
  net.onGameStartedEvent.Subscribe([&] { ++started; });
  EXPECT_TRUE(room->Deliver("start", {{"gameMode", V("Normal")}}));
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(gc.isGameActive);
  EXPECT_FALSE(online.loading->activeSelf());
  EXPECT_TRUE(log.Contains("Game started: Normal"));

  room->Deliver("respawn",
                {{"sessionId", V("me")}, {"position", V(RoomMap{{"x", V(3.0)}, {"y", V(0.0)}, {"z", V(-2.0)}})}});
  EXPECT_TRUE(net.isRespawned);
  EXPECT_EQ(room->SentOf("spawned").size(), 1u);
  EXPECT_EQ(online.myEntity->transform().position(), Vector3(3.0f, 0.0f, -2.0f));
  EXPECT_TRUE(log.Contains("My team: Blue"));
  room->Deliver("respawn",
                {{"sessionId", V("a")}, {"position", V(RoomMap{{"x", V(-4.0)}, {"y", V(0.0)}, {"z", V(1.0)}})}});
  EXPECT_EQ(net.GetPlayerById("a")->transform().position(), Vector3(-4.0f, 0.0f, 1.0f));
  EXPECT_EQ(room->SentOf("spawned").size(), 1u) << "only the local respawn is acknowledged";

  room->Deliver("notification", {{"message", V("Ann joined Red")}});
  EXPECT_EQ(online.scene.notificationHolder->childCount(), 1);
  room->Deliver("message", {{"message", V("Room is full!")}});
  EXPECT_EQ(online.MenuMessage(), "Room is full!");

  Animator* annAnim = net.GetPlayerById("a")->animator.get();
  room->Deliver("setAnimationBool", {{"name", V("KickCharge")}, {"value", V(true)}, {"sessionId", V("a")}});
  EXPECT_TRUE(annAnim->GetBool("KickCharge"));
  room->Deliver("dribble", {{"sessionId", V("a")}, {"direction", V(-1)}});
  EXPECT_EQ(annAnim->GetInteger("ActionDirection"), -1);
  room->Deliver("keeperCatch", {{"sessionId", V("a")}, {"direction", V(2)}});
  EXPECT_EQ(annAnim->GetInteger("ActionDirection"), 2);
  room->Deliver("dribble", {{"sessionId", V("nobody")}, {"direction", V(1)}});  // ignored

  tw.RunFor(0.3);  // past the ball's catch lock
  room->Deliver("attachBall", {{"sessionId", V("me")}});
  EXPECT_EQ(online.catcher->catchedBall.get(), online.scene.ball);
  EXPECT_TRUE(room->SentOf("ballCatch").empty()) << "the server's verdict is not claimed back";
  room->Deliver("attachBall", {{"sessionId", V("a")}});
  EXPECT_FALSE(online.scene.ball->IsHeld()) << "another user's ball is only let go here";
  tw.RunFor(0.3);
  room->Deliver("tackleBall", {{"sessionId", V("me")}});
  EXPECT_EQ(online.catcher->catchedBall.get(), online.scene.ball);
  EXPECT_TRUE(online.myEntity->inTackleMoment) << "the tackle plays on the local avatar too";

  room->Deliver("goal", {{"team", V("red")}, {"scoredBy", V("ghost")}});
  EXPECT_TRUE(gc.isGameActive) << "a goal of no known side is not celebrated";
  EXPECT_TRUE(log.Contains("A goal message names an unknown side \"red\": no goal is shown"));
  room->Deliver("goal", {{"team", V("Red")}, {"scoredBy", V("ghost")}});
  EXPECT_EQ(gc.goalNet, Side::Blue) << "a goal without an avatar still reaches the match";
  EXPECT_TRUE(log.Contains("Goal message received: Red scored by ghost"));

  RoomArray rows{V(RoomMap{{"username", V("Me")}, {"team", V("Blue")}, {"score", V(12)}, {"sessionId", V("me")}})};
  room->Deliver("end", {{"redScore", V(1)}, {"blueScore", V(2)}, {"scores", V(rows)}});
  ASSERT_NE(net.ResultsData(), nullptr);
  EXPECT_EQ(net.ResultsData()->blueScore, 2);
  EXPECT_EQ(net.ResultsData()->scores.size(), 1u);
  EXPECT_TRUE(gc.isGameOver);
  EXPECT_TRUE(log.Contains("Results message received: 1 - 2"));
  room->Deliver("rematch", {{"message", V("")}});
  EXPECT_FALSE(gc.isGameOver);
}

TEST_F(RoomSession, GoalVerdictsKeepTheScorerTheRoomNamesAndTheRoomsClock) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Blue"));
  room->AddPlayer(NetPlayerEntry("a", "Ann", "Red"));
  room->SetQuiet("maxTime", V(90.0));
  room->SetQuiet("gameTime", V(78.0));
  room->Deliver("goal", {{"team", V("Blue")}, {"scoredBy", V("a")}});  // Ann into her own net
  room->SetQuiet("gameTime", V(30.0));
  room->Deliver("goal", {{"team", V("Red")}, {"scoredBy", V("")}});     // nobody seen touching it
  room->Deliver("goal", {{"team", V("Green")}, {"scoredBy", V("a")}});  // no side: no verdict
  ASSERT_EQ(net.goalVerdicts.size(), 2u);
  const RoomGoalVerdict& own = net.goalVerdicts[0];
  EXPECT_EQ(own.side, Side::Blue);
  EXPECT_EQ(own.scorerId, "a");
  EXPECT_EQ(own.scorerName, "Ann");
  EXPECT_EQ(own.scorerTeam, Side::Red);
  EXPECT_EQ(own.matchSeconds, 12);
  EXPECT_EQ(net.goalVerdicts[1].scorerId, "");
  EXPECT_EQ(net.goalVerdicts[1].scorerTeam, std::nullopt);
  EXPECT_EQ(net.goalVerdicts[1].matchSeconds, 60);
}

TEST_F(RoomSession, ADroppedUserIsShownAwayOutOfPlayUntilTheRoomSaysTheyAreBack) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Blue"));
  room->AddPlayer(NetPlayerEntry("a", "Ann", "Red"));
  room->AddPlayer(NetPlayerEntry("b", "Bo", "Red"));
  PlayerEntity* ann = net.GetPlayerById("a");
  PlayerEntity* bo = net.GetPlayerById("b");
  ASSERT_TRUE(ann && bo);
  const auto inMatch = [&](PlayerEntity* p) {
    const auto all = online.scene.controller->GetPlayersAllPlayers();
    return std::find(all.begin(), all.end(), p->gameObject().GetComponent<TeamPlayer>()) != all.end();
  };
  ASSERT_TRUE(inMatch(ann));
  // A snapshot stamped now on the sender's clock (the last of its eight numbers).
  const auto snapshot = [&](const char* id) {
    RoomArray a;
    for (int k = 0; k < 7; ++k) a.push_back(V(static_cast<double>(k)));
    a.push_back(V(tw.world.time().realTime()));
    room->Deliver("p", {{"i", V(id)}, {"a", V(a)}});
  };

  // Notices that name nobody here, or no drop at all, change nothing.
  for (const char* text :
       {" lost the connection", "Annie lost the connection", "Ann joined Red", "Me lost the connection"})
    room->Deliver("notification", {{"message", V(text)}});
  EXPECT_FALSE(net.IsAway("a"));
  EXPECT_TRUE(online.myEntity->gameObject().activeSelf()) << "the local avatar is never away";

  const int shown = online.scene.notificationHolder->childCount();
  room->Deliver("notification", {{"message", V("Ann lost the connection")}});
  EXPECT_TRUE(net.IsAway("a"));
  EXPECT_FALSE(ann->gameObject().activeSelf()) << "away: not drawn";
  EXPECT_FALSE(inMatch(ann)) << "away: not in play for passes, tackles and the ball";
  EXPECT_TRUE(inMatch(bo));
  EXPECT_EQ(online.scene.notificationHolder->childCount(), shown + 1) << "the notice is shown too";
  // Snapshots relayed before the drop and delivered after the notice do not bring her back.
  snapshot("a");
  snapshot("a");
  EXPECT_TRUE(net.IsAway("a"));
  room->Deliver("notification", {{"message", V("Ann is back")}});
  EXPECT_FALSE(net.IsAway("a"));
  EXPECT_TRUE(inMatch(ann));

  // A notice missed: an away avatar that keeps sending is back by its snapshots.
  room->Deliver("notification", {{"message", V("Ann lost the connection")}});
  for (int k = 0; k < NetworkManager::kSnapshotsBackFromAway; ++k) snapshot("a");
  EXPECT_FALSE(net.IsAway("a"));
  EXPECT_TRUE(ann->gameObject().activeSelf());

  // Guests share a name: the one heard from the longest ago is the one that dropped.
  room->ChangePlayer("b", "username", V("Ann"));
  ASSERT_EQ(bo->username, "Ann");
  snapshot("b");
  tw.RunFor(0.2);
  snapshot("a");
  room->Deliver("notification", {{"message", V("Ann lost the connection")}});
  EXPECT_TRUE(net.IsAway("b"));
  EXPECT_FALSE(net.IsAway("a")) << "the namesake still sending stays in play";
  room->Deliver("notification", {{"message", V("Ann is back")}});
  EXPECT_FALSE(net.IsAway("b"));
  // A notice that names the session is exact, whoever was heard last: here the namesake that
  // dropped had sent just before the other.
  snapshot("b");
  tw.RunFor(0.2);
  snapshot("a");
  room->Deliver("notification", {{"message", V("Ann lost the connection")}, {"sessionId", V("a")}});
  EXPECT_TRUE(net.IsAway("a"));
  EXPECT_FALSE(net.IsAway("b"));
  room->Deliver("notification", {{"message", V("Ann is back")}, {"sessionId", V("a")}});
  EXPECT_FALSE(net.IsAway("a"));
  // One that names the local user or nobody here changes nothing.
  for (const char* id : {"me", "zz"})
    room->Deliver("notification", {{"message", V("Ann lost the connection")}, {"sessionId", V(id)}});
  EXPECT_FALSE(net.IsAway("a") || net.IsAway("b"));
  EXPECT_TRUE(online.myEntity->gameObject().activeSelf());
  room->ChangePlayer("b", "username", V("Bo"));

  // Away when the seat is freed for good: the avatar goes, and so does its away mark.
  room->Deliver("notification", {{"message", V("Bo lost the connection")}});
  room->RemovePlayer("b");
  EXPECT_FALSE(net.IsAway("b"));
  EXPECT_EQ(net.GetPlayerById("b"), nullptr);
}

TEST_F(RoomSession, SnapshotsReachTheirAvatarOrTheBallAndShortOnesAreIgnored) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("a", "Ann", "Red"));
  PlayerEntity* ann = net.GetPlayerById("a");
  // Builds an array holding 0 to n-1, so only its length decides whether a snapshot is accepted.
  auto numbers = [](int n) {
    RoomArray a;
    for (int k = 0; k < n; ++k) a.push_back(V(static_cast<double>(k)));
    return V(a);
  };
  // Tests both sides of the limit: a player snapshot needs 8 numbers, so 7 leave the buffer empty
  // and 8 add one state.
  room->Deliver("p", {{"i", V("a")}, {"a", numbers(7)}});
  EXPECT_TRUE(ann->stateBuffer.empty());
  room->Deliver("p", {{"i", V("a")}, {"a", numbers(8)}});
  EXPECT_EQ(ann->stateBuffer.size(), 1u);
  room->Deliver("p", {{"i", V("zz")}, {"a", numbers(8)}});  // nobody: ignored
  room->Deliver("p", {{"i", V("me")}, {"a", numbers(8)}});
  EXPECT_TRUE(online.myEntity->stateBuffer.empty()) << "the local avatar is not driven by the network";

  // The flag is set by hand, since no frame runs in this test to derive it from the room state.
  online.scene.ball->controlledByNetwork = true;
  // The ball's limit is 11 numbers: 10 are dropped without a trace and 11 add one state.
  room->Deliver("bp", {{"a", numbers(10)}});
  EXPECT_TRUE(online.ballNetwork->stateBuffer.empty());
  room->Deliver("bp", {{"a", numbers(11)}});
  EXPECT_EQ(online.ballNetwork->stateBuffer.size(), 1u);
}

TEST_F(RoomSession, CommandsCarryTheProtocolPayloads) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Blue"));
  net.StartMatch();
  net.SelectTeam(Side::Red);
  net.SetTeamMode(2);
  net.Rematch();
  net.OnGoal(Side::Blue, "me");
  net.OnBallCatch(online.catcher);
  net.OnTackle(online.catcher);
  net.OnBallCatch(nullptr);  // no catcher: nothing
  net.OnBallLeaveOwner();
  net.SetAnimationBool("KickCharge", true);
  net.SetDribbleDirection(-2);
  net.SetKeeperDirection(1);
  net.SendPlayerInfo({{1, 2, 3}, {0, 0, 1}, 90, 4.5f});
  BallSyncData ball;
  ball.pos = {5, 0.3f, 1};
  net.SendBallInfo(ball);

  std::vector<std::string> types;
  for (const auto& s : room->sent) types.push_back(s.type);
  EXPECT_EQ(types, (std::vector<std::string>{"start", "selectTeam", "setTeamMode", "rematch", "goal", "ballCatch",
                                             "ballTackle", "ballLeave", "setAnimationBool", "dribble", "keeperCatch",
                                             "p", "bp"}));
  auto payload = [&](const std::string& type) { return room->SentOf(type).at(0).payload; };
  EXPECT_EQ(Str(payload("selectTeam"), "team"), "Red");
  EXPECT_EQ(RoomNumber(RoomField(payload("setTeamMode"), "teamMode")), 2);
  EXPECT_EQ(Str(payload("goal"), "team"), "Blue");
  EXPECT_EQ(Str(payload("goal"), "playerId"), "me");
  EXPECT_EQ(Str(payload("ballCatch"), "sessionId"), "me");
  EXPECT_EQ(Str(payload("ballTackle"), "sessionId"), "me");
  EXPECT_EQ(Str(payload("ballLeave"), "sessionId"), "me");
  EXPECT_EQ(Str(payload("setAnimationBool"), "name"), "KickCharge");
  EXPECT_TRUE(RoomBool(RoomField(payload("setAnimationBool"), "value")));
  EXPECT_EQ(RoomNumber(RoomField(payload("dribble"), "direction")), -2);
  EXPECT_EQ(RoomNumber(RoomField(payload("keeperCatch"), "direction")), 1);
  EXPECT_FALSE(payload("p").count("i")) << "the server names the sender";
  EXPECT_EQ(ReadPlayerSyncArray(V(payload("p"))).a, PackPlayer({{1, 2, 3}, {0, 0, 1}, 90, 4.5f}));
  EXPECT_EQ(ReadBallSyncArray(V(payload("bp"))).a.size(), 11u);
}

TEST_F(RoomSession, RoomCommandsWithoutARoomLogTheirError) {
  online.Open();
  net.StartMatch();
  net.SelectTeam(Side::Red);
  net.SetTeamMode(1);
  net.Rematch();
  EXPECT_TRUE(log.Contains("Room is null, cannot start match."));
  EXPECT_TRUE(log.Contains("Room is null, cannot select team."));
  EXPECT_TRUE(log.Contains("Room is null, cannot set team mode."));
  EXPECT_TRUE(log.Contains("Room is null, cannot rematch."));
}

TEST_F(RoomSession, RunningStateIsSentOnlyWhenItChangesAndWhileTheUserMayMove) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Blue"));
  Player& p = *online.scene.player;
  // `sentAfter` is the running total of "running" messages once the frame has passed, not the
  // number sent in that frame.
  struct Frame {
    bool running, sprinting;
    size_t sentAfter;
  };
  // A toggle that returns between two frames sends nothing; sprint alone sends both flags.
  for (const Frame f : {Frame{false, false, 0}, Frame{true, false, 1}, Frame{true, false, 1}, Frame{true, true, 2},
                        Frame{false, false, 3}}) {
    p.isRunning = f.running;
    p.isSprinting = f.sprinting;
    tw.Step();
    ASSERT_EQ(room->SentOf("running").size(), f.sentAfter);
  }
  // Both defaults are true, so a field left out of the message fails; the flags must be sent even
  // when they are false.
  const RoomMap last = room->SentOf("running").back().payload;
  EXPECT_FALSE(RoomBool(RoomField(last, "isRunning"), true));
  EXPECT_FALSE(RoomBool(RoomField(last, "isSprinting"), true));
  // Index 1 is the message from the fourth frame, where only sprint changed; it must repeat
  // `isRunning` beside it.
  const RoomMap sprint = room->SentOf("running")[1].payload;
  EXPECT_TRUE(RoomBool(RoomField(sprint, "isRunning")));
  EXPECT_TRUE(RoomBool(RoomField(sprint, "isSprinting")));

  // The last frame left both flags false, so switching `isRunning` on is a change that would
  // normally be sent. Only the player's own `canMove` entry holds it back.
  room->ChangePlayer("me", "canMove", V(false));
  p.isRunning = true;
  tw.Step();
  EXPECT_EQ(room->SentOf("running").size(), 3u) << "nothing while the server holds the user still";
}

TEST_F(RoomSession, BallAuthorityAndPossessionFlagsFollowTheRoomState) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Blue"));
  Ball& ball = *online.scene.ball;
  room->SetQuiet("bp", V(RoomMap{{"x", V(0.0)}, {"y", V(0.0)}, {"z", V(0.0)}}));
  room->SetQuiet("ballOwnerId", V(""));
  room->SetQuiet("authorId", V("me"));
  ball.canCatch = true;
  tw.Step();
  EXPECT_FALSE(ball.canCatch) << "before the first respawn the ball cannot be caught";
  room->Deliver("respawn", {{"sessionId", V("me")}, {"position", V(RoomMap{})}});

  // The free ball is simulated by the one the room names ("ballSimulator": the user who had it
  // last), or by the author until the room has named one.
  struct Case {
    std::string owner, author;
    std::optional<std::string> simulator;
    bool network, canCatch, inHand;
  };
  for (const Case& c :
       {Case{"me", "x", std::nullopt, false, false, true}, Case{"", "me", std::nullopt, false, true, false},
        Case{"", "x", std::nullopt, true, true, false}, Case{"x", "me", std::nullopt, true, false, false},
        Case{"", "x", "me", false, true, false}, Case{"", "me", "x", true, true, false},
        Case{"", "me", "", false, true, false}, Case{"x", "x", "me", true, false, false}}) {
    room->SetQuiet("ballOwnerId", V(c.owner));
    room->SetQuiet("authorId", V(c.author));
    if (c.simulator) room->Deliver("ballSimulator", {{"sessionId", V(*c.simulator)}});
    tw.Step();
    const std::string what = c.owner + "/" + c.author + "/" + c.simulator.value_or("(none)");
    EXPECT_EQ(ball.controlledByNetwork, c.network) << what;
    EXPECT_EQ(ball.canCatch, c.canCatch) << what;
    EXPECT_EQ(online.scene.player->hasBallInHand, c.inHand) << what;
    if (c.simulator) room->Deliver("ballSimulator", {{"sessionId", V("")}});  // named nobody again
  }

  // Another user's kick (the holder's id gives way to none): the leave lock holds here too, from
  // when this game shows the ball leaving, so the ball it still shows at the kicker's foot is not
  // claimed. Its own release sets no lock here (the kick did).
  room->SetQuiet("ballOwnerId", V("x"));
  tw.Step();
  room->SetQuiet("ballOwnerId", V(""));
  tw.Step();
  const double shownLeaving = tw.world.time().gameTime() + online.ballNetwork->interpolationBackTime;
  EXPECT_NEAR(ball.lastLeaveTime, shownLeaving, 0.02) << "the lock starts when the ball is shown leaving";
  ball.lastLeaveTime = -10.0;
  room->SetQuiet("ballOwnerId", V("me"));
  tw.Step();
  room->SetQuiet("ballOwnerId", V(""));
  tw.Step();
  EXPECT_EQ(ball.lastLeaveTime, -10.0);

  room->SetQuiet("blueGoalKeeper", V("me"));
  room->SetQuiet("redGoalKeeper", V(""));
  tw.Step();
  EXPECT_TRUE(online.scene.player->isGoalKeeper);
  EXPECT_FALSE(online.scene.blueKeeperArea->activeSelf());
  EXPECT_TRUE(online.scene.redKeeperArea->activeSelf());

  room->SetQuiet("bp", RoomValue{});  // absent: flags are left as they are
  room->SetQuiet("blueGoalKeeper", V(""));
  tw.Step();
  EXPECT_TRUE(online.scene.player->isGoalKeeper);

  // Leaving puts the ball back under local physics for the next bot match.
  room->SetQuiet("bp", V(RoomMap{}));
  room->SetQuiet("ballOwnerId", V("x"));
  tw.Step();
  ASSERT_TRUE(ball.controlledByNetwork);
  net.Disconnect();
  EXPECT_FALSE(ball.controlledByNetwork);
  EXPECT_TRUE(ball.canCatch);
}

TEST_F(RoomSession, AfterTheRoomTheUserIsBackOnItsOwnSideAndKit) {
  online.Open();
  ASSERT_EQ(online.scene.you->team, Side::Blue) << "the user plays for Blue offline";
  const Side entitySide = online.myEntity->team;
  GameObject& red = tw.world.CreateObject("RedShirt", &online.myEntity->gameObject());
  GameObject& blue = tw.world.CreateObject("BlueShirt", &online.myEntity->gameObject());
  online.myEntity->redClothes = {red};
  online.myEntity->blueClothes = {blue};
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Red"));
  tw.Step();
  ASSERT_EQ(online.scene.you->team, Side::Red);
  ASSERT_TRUE(red.activeSelf());
  for (bool consented : {true, false}) {
    SCOPED_TRACE(consented ? "left" : "connection lost");
    if (consented)
      net.DestroyRoom();
    else
      room->Close(1006);
    EXPECT_EQ(online.scene.you->team, Side::Blue);
    EXPECT_EQ(online.myEntity->team, entitySide);
    EXPECT_EQ(red.activeSelf(), entitySide == Side::Red);
    EXPECT_EQ(blue.activeSelf(), entitySide == Side::Blue);
    if (consented) {
      room = online.Connected();
      room->AddPlayer(NetPlayerEntry("me", "Me", "Red"));
      tw.Step();
      ASSERT_EQ(online.scene.you->team, Side::Red);
    }
  }
}

TEST_F(RoomSession, ScoresAndRematchCountsComeFromTheRoomState) {
  online.Open();
  auto room = online.Connected();
  room->AddPlayer(NetPlayerEntry("me", "Me", "Blue"));
  room->AddPlayer(NetPlayerEntry("a", "Ann", "Red"));
  // The state mixes floating-point and integer numbers on purpose; both kinds must end up as whole
  // counts.
  room->SetQuiet("blueScore", V(3.0));
  room->SetQuiet("redScore", V(1));
  room->SetQuiet("totalRematchCount", V(1.0));
  tw.Step();
  EXPECT_EQ(online.scene.controller->blueScore, 3);
  EXPECT_EQ(online.scene.controller->redScore, 1);
  EXPECT_EQ(online.scene.blueScoreText->text, "3 - 1");
  EXPECT_EQ(net.TotalRematchCount(), 1);
  EXPECT_EQ(net.PlayerCount(), 2);
  // The label gets another frame before it is read. It shows the rematch count over the player
  // count, here 1 and 2.
  tw.Step();
  EXPECT_EQ(online.scene.rematchCountText->text, "1 / 2");
}

TEST_F(RoomSession, ALostConnectionReturnsToTheMenuAndARoomErrorKeepsTheRoom) {
  online.Open();
  auto room = online.Connected();
  // An error and a close show the same text, so the difference lies in the state: after the error
  // the room is still connected and has not been left.
  room->Error(4000, "bad message");
  EXPECT_EQ(online.MenuMessage(), "Disconnected from server!");
  EXPECT_TRUE(net.isConnected);
  EXPECT_EQ(room->leaveCount, 0);

  // Hides the first message so that the close has to show it again by itself.
  online.menuOverlay->HideMessage();
  room->Close(4002);
  EXPECT_TRUE(log.Contains("Left room: 4002"));
  EXPECT_FALSE(net.isConnected);
  EXPECT_EQ(net.room, nullptr);
  EXPECT_EQ(online.MenuMessage(), "Disconnected from server!");
}

TEST_F(RoomSession, DisablingTheSessionLeavesTheRoom) {
  online.Open();
  auto room = online.Connected();
  // Only the object is disabled, with no call to `Disconnect`, so leaving has to follow from the
  // deactivation.
  net.gameObject().SetActive(false);
  EXPECT_FALSE(net.isConnected);
  EXPECT_EQ(room->leaveCount, 1);
}

TEST(RoomSessionTeamMode, TeamModeNames) {
  for (const auto& [mode, name] : std::vector<std::pair<int, std::string>>{
           {0, "2v2"}, {1, "3v3"}, {2, "4v4"}, {3, "5v5"}, {4, "2v2"}, {-1, "2v2"}})
    EXPECT_EQ(NetworkManager::GetTeamModeByInt(mode), name) << mode;
}

}  // namespace
}  // namespace zf::test
