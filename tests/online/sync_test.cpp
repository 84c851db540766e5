// Following other clients: the ball and the remote avatars shown 0.1 s in the past between the
// two snapshots around that moment, run on from the newest when the snapshots stop, the buffer
// bounds, the reset snapshot, the ball body's kinematic rules, the ball's send interval, and the
// remote avatar's yaw, direction, animations and tackle boost.

#include <gtest/gtest.h>

#include <cmath>

#include "ball/ball.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "online/ball_network.h"
#include "online/network_manager.h"
#include "online/online_scene.h"
#include "online/player_entity.h"
#include "rules/game_settings.h"
#include "support/fake_room.h"
#include "support/test_world.h"

namespace zf::test {
namespace {

// Subtracted from real time to get the moment a follower shows. It equals the
// interpolationBackTime that an avatar returns to after its tackle boost.
constexpr double kBack = 0.1;

/// A session that holds a room without the rest of the game view.
struct SyncWorld {
  TestWorld tw;
  GameSettings* settings = nullptr;
  NetworkManager* net = nullptr;
  std::shared_ptr<FakeRoom> room = std::make_shared<FakeRoom>("r1", "me");

  // Multiplayer, the room and the connected flag are set by hand, so a test starts inside a
  // session without joining one.
  SyncWorld() {
    GameObject& o = tw.Create("Session");
    settings = &o.AddComponent<GameSettings>();
    net = &o.AddComponent<NetworkManager>();
    tw.Step();
    settings->isMultiplayer = true;
    net->gameSettings = settings;
    net->room = room;
    net->isConnected = true;
  }
  // Snapshots are placed on the real-time clock, so the expected positions must be worked out from
  // it. The tackle boost and the send interval run on game time.
  double Now() const { return tw.world.time().realTime(); }

  // The id serves as session id and as both names of the room entry. The fields are filled before
  // SetActive(true), so whatever runs on activation already finds its session and room.
  PlayerEntity& Remote(const std::string& id) {
    GameObject& avatar = tw.world.Instantiate(RemoteAvatarTemplate());
    auto* entity = avatar.GetComponent<PlayerEntity>();
    entity->sessionId = id;
    entity->networkManager = net;
    entity->room = room;
    avatar.SetActive(true);
    room->AddPlayer(NetPlayerEntry(id, id, "Red"));
    tw.Step();
    return *entity;
  }
};

/// Three snapshots 0.1 s apart moving along +x at 10 units per second, facing `yaws`.
void FeedLine(PlayerEntity& e, std::array<float, 3> yaws = {0, 0, 0}, Vector3 dir = {1, 0, 0}) {
  // All three arrive in the same frame. Only the stamps 5.0, 5.1 and 5.2 space them out, so a
  // buffer that used arrival times would give different positions.
  for (int k = 0; k < 3; ++k)
    e.ReceivePlayerStateFromServer({{static_cast<float>(k), 0, 0}, dir, yaws[k], 5.0f + 0.1f * k});
}

TEST(RemoteAvatar, ShownATenthOfASecondInThePastAndRunOnAtFullSpeedAfterTheNewest) {
  SyncWorld w;
  PlayerEntity& e = w.Remote("a");
  // Off the path of the snapshots, so an avatar moved by the first one alone would be noticed.
  e.transform().SetPosition({-9, 0, 0});
  // Read with no step before the first snapshot, so it is also that snapshot's buffered time.
  const double first = w.Now();
  e.ReceivePlayerStateFromServer({{0, 0, 0}, {1, 0, 0}, 0, 5.0f});
  w.tw.Step();
  EXPECT_EQ(e.transform().position(), Vector3(-9, 0, 0)) << "one snapshot: the avatar stays";

  e.ReceivePlayerStateFromServer({{1, 0, 0}, {1, 0, 0}, 0, 5.1f});
  e.ReceivePlayerStateFromServer({{2, 0, 0}, {1, 0, 0}, 0, 5.2f});
  // Render time (now - 0.1) against the buffered times first, first + 0.1, first + 0.2 (the
  // senders' 5.0 .. 5.2 carried over by the offset of the first snapshot).
  for (double ahead : {0.15, 0.25, 0.3, 0.5}) {
    while (w.Now() < first + ahead) w.tw.Step(0.01);
    // The loop stops at the first frame at or past the target, so the expected value is computed
    // from the clock itself. Nominally 0.15 gives render 0.05 and x 0.5, 0.25 gives 1.5 and 0.3
    // gives 2.0. At 0.5 the render time is 0.2 past the newest, so x is 2 + 12 * 0.2 = 4.4, faster
    // than the 10 units per second of the snapshots.
    const double render = w.Now() - kBack - first;
    const float expected = render <= 0.2 ? static_cast<float>(render * 10.0)
                                         : 2.0f + 12.0f * static_cast<float>(render - 0.2);  // maxSpeed 12
    EXPECT_NEAR(e.transform().position().x, expected, 1e-3) << "render " << render;
  }
}

TEST(RemoteAvatar, YawTurnsTheShorterWayRound) {
  struct Case {
    float from, to, t, yaw;
  };
  // The difference is folded into half a turn either way before it is scaled, and the result is
  // not brought back to 0..360. From 350 to 10 is +20, so halfway is 360; from 0 to 190 is -170,
  // so halfway is -85. Exactly 180 stays positive, and the two full turns from 0 to 720 count as
  // no turn.
  for (const Case c : {Case{350, 10, 0.5f, 360}, Case{10, 350, 0.5f, 0}, Case{0, 180, 0.5f, 90},
                       Case{0, 190, 0.5f, -85}, Case{90, 90, 0.7f, 90}, Case{0, 720, 1.0f, 0}})
    EXPECT_NEAR(InterpolateYaw(c.from, c.to, c.t), c.yaw, 1e-4) << c.from << " -> " << c.to;

  SyncWorld w;
  PlayerEntity& e = w.Remote("a");
  const double first = w.Now();
  // At render time 0.05 the avatar is halfway from 350 to 10. A plain average of the two would be
  // 180, due south.
  FeedLine(e, {350, 10, 30});
  while (w.Now() < first + kBack + 0.05) w.tw.Step(0.005);
  const float yaw = math::EulerAngles(e.transform().rotation()).y;
  // Folds a negative angle into 0..360, so that one pair of bounds covers both sides of north.
  const float fromNorth = std::fmod(yaw + 360.0f, 360.0f);
  EXPECT_TRUE(fromNorth < 15.0f || fromNorth > 345.0f)
      << "between 350 and 10 the avatar faces north, not south: " << yaw;
}

TEST(RemoteAvatar, KeeperGetsStickParametersAndAFieldPlayerTurnsOnlyWhileRunning) {
  struct Case {
    bool keeper, running, directionTurns;
  };
  // A keeper's direction stays put even while running, because its movement goes into the stick
  // parameters instead. Each case gets its own world, so no animator state or room entry carries
  // over.
  for (const Case c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, true}}) {
    SyncWorld w;
    PlayerEntity& e = w.Remote("a");
    if (c.keeper) w.room->SetQuiet("redGoalKeeper", V("a"));
    w.room->ChangePlayer("a", "isRunning", V(c.running));
    const double first = w.Now();
    // The direction points along -z, opposite to the unturned one. A half turn is about 1.41 away
    // from the identity quaternion, so the 0.1 limit below also accepts a turn that is still
    // easing round.
    FeedLine(e, {0, 0, 0}, {0, 0, -1});
    while (w.Now() < first + kBack + 0.05) w.tw.Step(0.01);
    Animator& anim = *e.animator;
    const Quaternion d = e.directionEntity->transform().rotation();
    EXPECT_EQ(glm::length(d - Quaternion(1, 0, 0, 0)) > 0.1f, c.directionTurns) << c.keeper << c.running;
    EXPECT_EQ(anim.GetBool("GoalKeeper"), c.keeper);
    EXPECT_EQ(anim.GetBool("Running"), c.running);
    if (c.keeper) {
      EXPECT_NEAR(anim.GetFloat("Vertical"), -1.0f, 1e-4);
      EXPECT_NEAR(anim.GetFloat("Horizontal"), 0.0f, 1e-4);
    }
  }
}

TEST(RemoteAvatar, TackleShortensTheDelayForAFifthOfASecondOfGameTime) {
  SyncWorld w;
  PlayerEntity& e = w.Remote("a");
  // The boost brings the shown moment 0.08 s closer to now. The checks at about 0.15 s and 0.25 s
  // bracket its end, so a boost that stopped too early or stayed on would fail.
  e.OnTackle();
  EXPECT_FLOAT_EQ(e.interpolationBackTime, 0.02f);
  w.tw.RunFor(0.15);
  EXPECT_FLOAT_EQ(e.interpolationBackTime, 0.02f);
  w.tw.RunFor(0.1);
  EXPECT_FLOAT_EQ(e.interpolationBackTime, 0.1f);
  EXPECT_FALSE(e.inTackleMoment);
}

TEST(RemoteAvatar, BufferKeepsThirtyAndTheLocalAvatarIgnoresSnapshots) {
  SyncWorld w;
  PlayerEntity& e = w.Remote("a");
  // The x values run from 0 to 30. The 31st snapshot pushes out x = 0, which leaves 1 at the front
  // and 30 at the back.
  for (int k = 0; k < 31; ++k) e.ReceivePlayerStateFromServer({{static_cast<float>(k), 0, 0}, {}, 0, 0.05f * k});
  ASSERT_EQ(e.stateBuffer.size(), 30u);
  EXPECT_EQ(e.stateBuffer.front().pos.x, 1.0f);
  // From here the avatar belongs to this client, so the snapshot at x = 99 must not enter the
  // buffer.
  e.controlledByNetwork = false;
  e.ReceivePlayerStateFromServer({{99, 0, 0}, {}, 0, 9});
  EXPECT_EQ(e.stateBuffer.back().pos.x, 30.0f);
}

TEST(RemoteAvatar, EachSideShowsItsClothes) {
  SyncWorld w;
  PlayerEntity& e = w.Remote("a");
  // The same avatar changes side, so the second pass also checks that the red clothes are taken
  // off again.
  for (const auto& [team, red] : std::vector<std::pair<Side, bool>>{{Side::Red, true}, {Side::Blue, false}}) {
    e.team = team;
    e.UpdateTeam();
    EXPECT_EQ(e.redClothes[0]->activeSelf(), red) << team;
    EXPECT_EQ(e.blueClothes[0]->activeSelf(), !red) << team;
  }
}

// ---- The ball --------------------------------------------------------------------------------

struct BallWorld : SyncWorld {
  Ball* ball = nullptr;
  BallNetwork* bn = nullptr;
  Rigidbody* body = nullptr;
  GameObject* holder = nullptr;

  // Without a body only the follower's code moves the ball, so positions can be compared exactly.
  // Tests of speed or of kinematic switching need the body.
  explicit BallWorld(bool withBody) {
    GameObject& ground = tw.Create("Ground");
    ground.AddComponent<GroundCollider>();
    GameObject& b = tw.Create("Ball");
    if (withBody) {
      // Added before Ball and BallNetwork, so the body is already on the object when they come up.
      AddBallBody(b);
      body = b.GetComponent<Rigidbody>();
    }
    ball = &b.AddComponent<Ball>();
    ball->gameSettings = settings;
    bn = &b.AddComponent<BallNetwork>();
    bn->ballEntity = ball;
    bn->gameSettings = settings;
    bn->networkManager = net;
    // Stands in for the local avatar. A ball whose catcherEntity is this object counts as held
    // here.
    holder = &tw.Create("LocalCatcher");
    bn->playerCatcher = holder;
    net->ballEntity = ball;
    net->ballNetwork = bn;
    tw.Step();
  }
};

TEST(BallFollower, InterpolatesBetweenTheSnapshotsAroundRenderTimeAndRunsOnAlongTheVelocity) {
  BallWorld w(false);
  w.ball->controlledByNetwork = true;
  w.ball->transform().SetPosition({0, 5, 0});
  const double first = w.Now();
  w.bn->ReceiveBallStateFromServer({{0, 0.3f, 0}, {0, 0, 10}, Quaternion(1, 0, 0, 0), 2.0f});
  w.tw.Step();
  EXPECT_EQ(w.ball->transform().position(), Vector3(0, 5, 0)) << "one snapshot: the ball stays";
  w.bn->ReceiveBallStateFromServer({{0, 0.3f, 1}, {0, 0, 10}, Quaternion(1, 0, 0, 0), 2.1f});
  // The velocity matches the spacing of the snapshots, 10 units per second, so one formula covers
  // both stretches. Render 0.05 gives z 0.5 between them, and render 0.25 gives 1 + 10 * 0.15 =
  // 2.5 past the newest.
  for (double ahead : {0.15, 0.2, 0.35}) {
    while (w.Now() < first + ahead) w.tw.Step(0.01);
    const double render = w.Now() - kBack - first;
    EXPECT_NEAR(w.ball->transform().position().z, static_cast<float>(render * 10.0), 1e-3) << render;
  }
}

TEST(BallFollower, RenderTimeBeforeEverySnapshotRunsBackFromTheNewest) {
  BallWorld w(false);
  w.ball->controlledByNetwork = true;
  const double first = w.Now();
  w.bn->ReceiveBallStateFromServer({{0, 0, 0}, {0, 0, 10}, Quaternion(1, 0, 0, 0), 2.0f});
  w.bn->ReceiveBallStateFromServer({{0, 0, 1}, {0, 0, 10}, Quaternion(1, 0, 0, 0), 2.1f});
  // Render time is about -0.08 and the newest snapshot sits at 0.1, so the ball is run back 0.18 s
  // along its velocity, to z = 1 - 1.8 = -0.8.
  w.tw.Step(0.02);
  const double render = w.Now() - kBack - first;  // before the oldest: Δ to the newest is negative
  EXPECT_NEAR(w.ball->transform().position().z, 1.0f + 10.0f * static_cast<float>(render - 0.1), 1e-3);
}

TEST(BallFollower, FollowingAgainAfterSimulatingNeverGoesBackToTheOldSnapshots) {
  BallWorld w(false);
  w.ball->controlledByNetwork = true;
  w.tw.Step();
  // Both snapshots hold the same point with no velocity, so the ball rests at x = 9 however far
  // render time runs past them.
  w.bn->ReceiveBallStateFromServer({{9, 0.3f, 9}, {}, Quaternion(1, 0, 0, 0), 1.0f});
  w.bn->ReceiveBallStateFromServer({{9, 0.3f, 9}, {}, Quaternion(1, 0, 0, 0), 1.05f});
  w.tw.RunFor(0.3);
  ASSERT_NEAR(w.ball->transform().position().x, 9.0f, 1e-3);
  w.ball->controlledByNetwork = false;  // this game's user caught it and carried it away
  w.tw.RunFor(2.0);
  w.ball->transform().SetPosition({-3, 0.3f, 0});
  w.ball->controlledByNetwork = true;  // the other side has it again; its snapshots are on the way
  // Two seconds on, the old snapshots lie far behind render time. Had they been kept, running on
  // from the newest would pull the ball back to (9, 0.3, 9).
  w.tw.Step();
  EXPECT_TRUE(w.bn->stateBuffer.empty());
  EXPECT_EQ(w.ball->transform().position(), Vector3(-3, 0.3f, 0)) << "the ball waits for fresh snapshots where it is";
}

TEST(BallFollower, AFreeBallTakenOverGoesOnFromTheNewestSnapshotWithItsVelocity) {
  // The ball was kicked in another game; this game follows it, then simulates it (the kicker
  // went away). Its kinematic body had no speed of its own: without the take-over the ball
  // would stop dead where it was shown, 0.1 s in the past.
  BallWorld w(true);
  w.ball->controlledByNetwork = true;
  w.tw.Step();
  const double first = w.Now();
  // One unit per 0.05 s agrees with the velocity of 20. At 0.16 s the render time is about 0.06,
  // so the ball is shown near z = 1.2 while the newest snapshot is already at 3.
  for (int k = 0; k < 4; ++k)
    w.bn->ReceiveBallStateFromServer({{0, 0.22f, 1.0f * k}, {0, 0, 20}, Quaternion(1, 0, 0, 0), 2.0f + 0.05f * k});
  while (w.Now() < first + 0.16) w.tw.Step(0.01);
  ASSERT_LT(w.ball->transform().position().z, 3.0f) << "shown in the past";
  w.ball->controlledByNetwork = false;
  w.tw.Step(0.01);
  EXPECT_FALSE(w.body->isKinematic());
  EXPECT_GT(w.body->velocity().z, 15.0f) << "it keeps the kick's speed";
  EXPECT_GE(w.ball->transform().position().z, 3.0f) << "from the newest snapshot on";
  // The run-on from the newest snapshot covers at most kTakeOverReachSeconds of travel. The half
  // unit leaves room for the physics step.
  EXPECT_LT(w.ball->transform().position().z,
            3.0f + 20.0f * static_cast<float>(BallNetwork::kTakeOverReachSeconds) + 0.5f);
  EXPECT_EQ(w.bn->takeOvers, 1);
  // A ball this game's own avatar has just been given is not thrown anywhere.
  w.ball->controlledByNetwork = true;
  w.tw.Step();
  w.bn->ReceiveBallStateFromServer({{5, 0.22f, 5}, {0, 0, 20}, Quaternion(1, 0, 0, 0), 3.0f});
  // The catcher is set before control changes, so the hand-over sees a held ball. The buffered
  // snapshot has a speed of 20, so it is the catcher and not an empty buffer that keeps takeOvers
  // at 1.
  w.ball->catcherEntity = ObjectRef(*w.holder);
  w.ball->controlledByNetwork = false;
  w.tw.Step();
  EXPECT_EQ(w.bn->takeOvers, 1);
}

TEST(BallFollower, ResetSnapshotReachesAlsoTheSimulatingClient) {
  BallWorld w(true);
  w.ball->controlledByNetwork = true;
  for (int k = 0; k < 31; ++k) w.bn->ReceiveBallStateFromServer({{0, 0, 0}, {}, Quaternion(1, 0, 0, 0), 0.05f * k});
  EXPECT_EQ(w.bn->stateBuffer.size(), 30u) << "the 31st drops the oldest";
  // No step follows the switch, so the 30 snapshots are still buffered when the reset arrives and
  // the reset itself has to clear them.
  w.ball->controlledByNetwork = false;  // this client simulates now
  w.body->SetVelocity({3, 0, 0});
  LogCapture log;
  // The reset snapshot is the one stamped -1. Its position is applied at once, but its velocity of
  // (9, 9, 9) is not: the body must end at rest.
  w.bn->ReceiveBallStateFromServer({{4, 0.3f, -2}, {9, 9, 9}, Quaternion(0, 1, 0, 0), -1.0f});
  EXPECT_TRUE(log.Contains("Reset the ball by network"));
  EXPECT_TRUE(w.bn->stateBuffer.empty());
  EXPECT_EQ(w.body->velocity(), Vector3(0.0f));
  EXPECT_NEAR(glm::distance(w.ball->transform().position(), Vector3(4, 0.3f, -2)), 0.0f, 1e-4);
}

TEST(BallFollower, KinematicWhileFollowingOrHeldLocallyButNotJustAfterAKick) {
  BallWorld w(true);
  struct Case {
    bool network, heldHere;
    double sinceKick;
    bool before, after;
  };
  // In the first three cases the body starts in the opposite state, so the step has to switch it.
  // In the last one the ball still has its local catcher 0.05 s after a kick; turning it kinematic
  // then would swallow the kick.
  for (const Case c : {Case{true, false, 1.0, false, true}, Case{false, true, 1.0, false, true},
                       Case{false, false, 1.0, true, false}, Case{false, true, 0.05, false, false}}) {
    w.ball->controlledByNetwork = c.network;
    w.ball->catcherEntity = c.heldHere ? ObjectRef(*w.holder) : ObjectRef();
    w.ball->catchedTeam = c.heldHere ? std::optional(Side::Blue) : std::nullopt;
    w.body->SetKinematic(c.before);
    w.ball->lastKickTime = w.tw.world.time().gameTime() - c.sinceKick;
    w.bn->stateBuffer.clear();
    w.tw.Step();
    EXPECT_EQ(w.body->isKinematic(), c.after) << c.network << c.heldHere << c.sinceKick;
  }
}

TEST(BallSender, SendsASnapshotEverySendIntervalOfGameTime) {
  BallWorld w(true);
  w.ball->controlledByNetwork = false;
  w.tw.RunFor(1.0);
  const auto sent = w.room->SentOf("bp");
  // Between 17 and 21 sends in a second fit an interval of about 0.05 s, with slack for sends that
  // fall on whole frames.
  EXPECT_GE(sent.size(), 17u);
  EXPECT_LE(sent.size(), 21u);
  const auto a = ReadBallSyncArray(V(sent.back().payload)).a;
  // Three numbers for position, three for velocity, four for rotation and one stamp make eleven.
  // The stamp is last, at index 10.
  ASSERT_EQ(a.size(), 11u);
  EXPECT_NEAR(a[10], w.Now(), 0.05) << "stamped with real time";
  w.ball->controlledByNetwork = true;
  w.tw.RunFor(0.3);
  EXPECT_EQ(w.room->SentOf("bp").size(), sent.size()) << "a follower sends nothing";
}

}  // namespace
}  // namespace zf::test
