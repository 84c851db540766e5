// The bots' small rules, checked directly.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ai/ai_player.h"

namespace zf {
namespace {

TEST(BotNames, ComposeFromTheDrawsWithOrWithoutTheSecondWord) {
  struct Case {
    int first, second, number;
    float coin;
    const char* name;
  };
  const Case cases[] = {
      {0, 4, 42, 0.9f, "Striker42"},                                         // coin above 0.5: first word and number
      {0, 4, 42, 0.51f, "Striker42"},    {0, 4, 42, 0.5f, "StrikerKing42"},  // exactly 0.5 keeps the second word
      {0, 4, 42, 0.0f, "StrikerKing42"}, {14, 14, 9998, 0.2f, "WizardWarrior9998"}, {6, 10, 1, 1.0f, "Goalie1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComposeBotName(c.first, c.second, c.number, c.coin), c.name) << c.first << "/" << c.second;
}

TEST(PassPower, BandsAtFiveAndTenUnits) {
  const std::pair<float, float> cases[] = {{0.0f, 0.25f}, {5.0f, 0.25f},  {5.01f, 0.3f}, {7.0f, 0.3f},
                                           {10.0f, 0.3f}, {10.01f, 1.0f}, {12.0f, 1.0f}};
  for (auto [distance, power] : cases) EXPECT_FLOAT_EQ(PassPower(distance), power) << distance;
}

TEST(MarkerRest, NeverTakenIsFreeOnlyInNormalPositioning) {
  EXPECT_TRUE(IsMarkerFree(0.0, 1.0));
  EXPECT_FALSE(IsMarkerFree(5.0, 9.0));
  EXPECT_TRUE(IsMarkerFree(5.0, 9.5));
  // The kick-off pick treats a never-taken marker as stamped at 0.
  EXPECT_FALSE(IsMarkerRestedForKickOff(0.0, 3.5));
  EXPECT_TRUE(IsMarkerRestedForKickOff(0.0, 4.5));
  EXPECT_FALSE(IsMarkerRestedForKickOff(5.0, 9.0));
}

TEST(MarkerRest, KickOffIndexWrapsTheSeedOverTheCandidates) {
  EXPECT_EQ(KickOffMarkerIndex(0, 0, 5), 0u);
  EXPECT_EQ(KickOffMarkerIndex(9999, 3, 5), (9999u + 3u) % 5u);
  EXPECT_EQ(KickOffMarkerIndex(7, 2, 1), 0u);
}

// Twenty markers on a line away from the ball; the net sits beyond the far end, so the marker
// nearest the net is always the farthest from the ball.
TEST(MarkerChoice, OnlyTheFifteenNearestTheBallAreConsidered) {
  std::vector<Vector3> markers;
  for (int i = 0; i < 20; ++i) markers.push_back({static_cast<float>(i), 0.0f, 0.0f});
  const Vector3 ball{-1.0f, 0.0f, 0.0f};
  const Vector3 net{40.0f, 0.0f, 0.0f};
  EXPECT_EQ(PickMarkerNearBall(markers, ball, net), std::optional<std::size_t>(14))
      << "the 16th by ball distance is nearest the net but cut";
  EXPECT_EQ(PickMarkerNearBall(markers, ball, net, 16), std::optional<std::size_t>(15));
  EXPECT_EQ(PickMarkerNearBall({}, ball, net), std::nullopt);
}

TEST(MarkerChoice, EqualDistancesKeepTheListOrder) {
  // Two markers at the same distance from the ball and from the net: the first listed wins,
  // whichever order they come in.
  const std::vector<Vector3> a{{0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, -3.0f}};
  const std::vector<Vector3> b{{0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 3.0f}};
  const Vector3 ball{0.0f, 0.0f, 0.0f};
  const Vector3 net{10.0f, 0.0f, 0.0f};
  EXPECT_EQ(PickMarkerNearBall(a, ball, net), std::optional<std::size_t>(0));
  EXPECT_EQ(PickMarkerNearBall(b, ball, net), std::optional<std::size_t>(0));
  // The 15 cut keeps list order among equal ball distances: with keep 1 only the first
  // survives even though the second is nearer the net.
  const std::vector<Vector3> c{{0.0f, 0.0f, 3.0f}, {3.0f, 0.0f, 0.0f}};
  EXPECT_EQ(PickMarkerNearBall(c, ball, net, 1), std::optional<std::size_t>(0));
  EXPECT_EQ(PickMarkerNearBall(c, ball, net, 2), std::optional<std::size_t>(1));
  // Equally near the net, the one nearer the ball wins even when it is listed second.
  const std::vector<Vector3> d{{14.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}};
  EXPECT_EQ(PickMarkerNearBall(d, ball, net), std::optional<std::size_t>(1));
}

TEST(PassReceiver, AMateExactlyTenUnitsAwayIsNeverChosen) {
  const Vector3 self{0.0f, 0.0f, 0.0f};
  const Vector3 net{30.0f, 0.0f, 0.0f};
  const std::vector<Vector3> tenAway{{10.0f, 0.0f, 0.0f}};
  EXPECT_EQ(PickMateCloserToNet(self, tenAway, net), std::nullopt);
  const std::vector<Vector3> justBeyond{{10.01f, 0.0f, 0.0f}};
  EXPECT_EQ(PickMateCloserToNet(self, justBeyond, net), std::optional<std::size_t>(0));
  // The one at ten is skipped even though it is nearest the net; the farther one is taken.
  const std::vector<Vector3> both{{8.0f, 0.0f, 7.0f}, {10.0f, 0.0f, 0.0f}};
  EXPECT_EQ(PickMateCloserToNet(self, both, net), std::optional<std::size_t>(0));
}

TEST(PassReceiver, KeepsTheBallWhenNearerTheNetAndTheFirstWinsTies) {
  const Vector3 net{30.0f, 0.0f, 0.0f};
  const std::vector<Vector3> behind{{-12.0f, 0.0f, 0.0f}};
  EXPECT_EQ(PickMateCloserToNet({0.0f, 0.0f, 0.0f}, behind, net), std::nullopt);
  const std::vector<Vector3> twins{{15.0f, 0.0f, 6.0f}, {15.0f, 0.0f, -6.0f}};
  EXPECT_EQ(PickMateCloserToNet({0.0f, 0.0f, 0.0f}, twins, net), std::optional<std::size_t>(0));
}

TEST(Nearest, FirstWinsTiesAndEmptyGivesNone) {
  const std::vector<Vector3> p{{3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -2.0f}};
  EXPECT_EQ(PickNearest({0.0f, 0.0f, 0.0f}, p), std::optional<std::size_t>(1));
  EXPECT_EQ(PickNearest({0.0f, 0.0f, 0.0f}, {}), std::nullopt);
}

TEST(OwnNetKnock, CountsOnlyKnocksWithinTheConeAndNearTheNet) {
  const Vector3 net{24.0f, 1.41f, 0.0f};
  const struct {
    const char* name;
    Vector3 self, ball;
    bool toward;
  } cases[] = {
      {"straight at the net", {14, 0, 0}, {16, 0.2f, 0}, true},
      {"at the net from the side, within the cone", {16, 0, -1}, {17, 0.2f, 0}, true},
      {"across the pitch", {16, 0, -2}, {16, 0.2f, 0}, false},
      {"away from the net", {18, 0, 0}, {16, 0.2f, 0}, false},
      {"at the net from far away", {-6, 0, 0}, {-3, 0.2f, 0}, false},
      {"ball straight under the slider", {16, 0, 0}, {16, 3, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(KnocksTowardNet(c.self, c.ball, net), c.toward) << c.name;
}

TEST(SlideContact, TheBallWhereItsSpeedCarriesItByTheContactDecides) {
  // A slider at x 14 defends the net at +24; the contact comes 0.4 s after the decision.
  const Vector3 net{24.0f, 1.41f, 0.0f};
  const Vector3 self{14.0f, 0.22f, 0.0f};
  const struct {
    const char* name;
    Vector3 ball, velocity;
    bool meets;
  } cases[] = {
      {"a ball at rest in front", {11, 0.22f, 0}, {0, 0, 0}, true},
      {"coming on slowly, still in front", {11, 0.22f, 0}, {4, 0, 0}, true},
      {"coming on fast, past the slider by then", {11, 0.22f, 0}, {14, 0, 0}, false},
      {"running away, out of reach by then", {11, 0.22f, 0}, {-14, 0, 0}, false},
      {"crossing slowly in front", {11, 0.22f, -1}, {0, 0, 3}, true},
      {"crossing fast, out of reach by then", {11, 0.22f, -1}, {0, 0, 12}, false},
      {"rising fast: only the ground speed counts", {11, 0.22f, 0}, {0, 30, 0}, true},
      {"at rest but already toward the own net", {16, 0.22f, 0}, {0, 0, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SlideMeetsBall(self, c.ball, c.velocity, net, 0.4f, 4.0f), c.meets) << c.name;
}

TEST(NetDetour, TheStraightWayWhenClearElseOutOfTheNetOrRoundThePost) {
  // The net at +24 reaches back to 25.5 and 1.45 to each side.
  const NetBox net{{24.0f, 1.41f, 0.0f}, 1.45f, 1.5f};
  const struct {
    const char* name;
    Vector3 self, target;
    bool direct;
    float viaX, viaZ;  // where to head when not direct
  } cases[] = {
      {"in front of the goal, target in front", {10, 1, 0}, {20, 1, 3}, true, 0, 0},
      {"beside the net, target behind the line on the same side", {25, 1, 4}, {25, 1, 8}, true, 0, 0},
      {"in the net, target beside it", {25, 1, 0}, {25, 1, 8}, false, 23.0f, 0.0f},
      {"in front, target behind the line beside the net", {20, 1, 0}, {25, 1, 2}, false, 23.0f, 2.8f},
      {"in front, target behind the net on the other side", {20, 1, 0.5f}, {26, 1, -2}, false, 23.0f, -2.8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3 way = RouteAroundNet(c.self, c.target, net);
    if (c.direct) {
      EXPECT_EQ(way, c.target);
    } else {
      EXPECT_NEAR(way.x, c.viaX, 1e-4f);
      EXPECT_NEAR(way.z, c.viaZ, 1e-4f);
    }
  }
}

TEST(NetDetour, TheClearWayBoundOnlyClaimsWaysTheRoutingLeavesStraight) {
  // The box of the net at +24 with the body: x 24..25.85, z -1.8..1.8; the bound wants both
  // ends 0.5 beyond one side. The mirrored net at -24 has its box at x -25.85..-24.
  const NetBox red{{24.0f, 1.41f, 0.0f}, 1.45f, 1.5f};
  const NetBox blue{{-24.0f, 1.41f, 0.0f}, 1.45f, 1.5f};
  const struct {
    const char* name;
    const NetBox& net;
    Vector3 self, target;
    bool clear;
  } cases[] = {
      {"up to just short of the margin before the line", red, {10, 1, 0}, {23.49f, 1, 0}, true},
      {"into the margin before the line", red, {10, 1, 0}, {23.51f, 1, 0}, false},
      {"through the net", red, {10, 1, 0}, {30, 1, 0}, false},
      {"past the side beyond the margin", red, {10, 1, -2.31f}, {30, 1, -2.31f}, true},
      {"past the side within the margin", red, {10, 1, -2.29f}, {30, 1, -2.29f}, false},
      {"along the back beyond the margin", red, {26.36f, 1, -6}, {26.36f, 1, 6}, true},
      {"along the back within the margin", red, {26.34f, 1, -6}, {26.34f, 1, 6}, false},
      {"one end each side of the box", red, {23, 1, -3}, {27, 1, 3}, false},
      {"mirrored: short of the line", blue, {-10, 1, 0}, {-23.49f, 1, 0}, true},
      {"mirrored: into the margin", blue, {-10, 1, 0}, {-23.51f, 1, 0}, false},
      {"mirrored: along the back", blue, {-26.36f, 1, -6}, {-26.36f, 1, 6}, true},
      {"the other net's half of the pitch", blue, {10, 1, 0}, {23.49f, 1, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WayClearOfNet(c.self, c.target, c.net), c.clear);
    if (c.clear) {
      EXPECT_EQ(RouteAroundNet(c.self, c.target, c.net), c.target);
    }
  }

  // Ways anywhere around either net: whenever the bound claims one, the full routing leaves it
  // straight, to the bit. Both answers occur, and some claimed ways pass close to the box.
  Random random(11);
  int claimed = 0, turned = 0;
  for (int i = 0; i < 20000; ++i) {
    const NetBox& net = i % 2 ? red : blue;
    const float sign = net.mouth.x > 0.0f ? 1.0f : -1.0f;
    auto end = [&] { return Vector3(sign * random.Range(18.0f, 32.0f), 1.0f, random.Range(-6.0f, 6.0f)); };
    const Vector3 self = end(), target = end();
    const Vector3 way = RouteAroundNet(self, target, net);
    if (way != target) ++turned;
    if (!WayClearOfNet(self, target, net)) continue;
    ++claimed;
    ASSERT_EQ(way, target) << self.x << "," << self.z << " to " << target.x << "," << target.z;
  }
  EXPECT_GT(claimed, 1000);
  EXPECT_GT(turned, 1000);
}

TEST(KeeperGuard, StandsTheRadiusFromTheNetTowardTheBallAtTheNetHeight) {
  const Vector3 net{24.0f, 1.41f, 0.0f};
  const Vector3 balls[] = {{0.0f, 1.41f, 0.0f}, {10.0f, 1.41f, 12.0f}, {23.0f, 1.41f, -4.0f}};
  for (const Vector3& ball : balls) {
    const Vector3 p = KeeperGuardPoint(net, ball, 5.0f);
    EXPECT_NEAR(glm::distance(p, net), 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.y, net.y);
    EXPECT_NEAR(glm::dot(glm::normalize(p - net), glm::normalize(ball - net)), 1.0f, 1e-5f)
        << "on the line to the ball";
  }
  // A ball on the ground: the point keeps the net's height.
  EXPECT_FLOAT_EQ(KeeperGuardPoint(net, {0.0f, 0.22f, 0.0f}, 5.0f).y, 1.41f);
  EXPECT_EQ(KeeperGuardPoint(net, net, 5.0f), net);
}

TEST(KeeperDive, DownCountsDoubleAndTheEarlierWordWinsTies) {
  struct Case {
    CatchDistances d;
    const char* word;
  };
  const Case cases[] = {
      {{2.9f, 9.0f, 9.0f, 1.6f}, "Left"},  // 1.6 counts as 3.2
      {{2.9f, 9.0f, 9.0f, 1.4f}, "Down"},  // 2.8 beats 2.9
      {{9.0f, 9.0f, 9.0f, 1.5f}, ""},      // 3.0 is not below the reach
      {{3.0f, 9.0f, 9.0f, 9.0f}, ""},      {{2.0f, 2.0f, 9.0f, 9.0f}, "Left"},
      {{9.0f, 2.5f, 2.5f, 9.0f}, "Right"}, {{9.0f, 9.0f, 0.5f, 0.3f}, "Up"},  // 0.5 against 0.6
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseDive(c.d, 3.0f), c.word) << c.word;
}

TEST(StrafeTables, DivesSidestepsAndTheKeepersAngleRule) {
  const Vector3 keep{0.3f, 0.0f, 0.7f};
  const struct {
    const char* word;
    Vector3 dir;
    int action;
  } dives[] = {{"Left", {1, 0, 0}, 1},
               {"Right", {-1, 0, 0}, -1},
               {"Up", {0, 1, 0}, 2},
               {"Down", {0, 0, 1}, -2},
               {"left", keep, 2}};
  for (const auto& c : dives) {
    const StrafeMove m = DiveMove(c.word, keep);
    EXPECT_EQ(m.strafeDirection, c.dir) << c.word;
    EXPECT_EQ(m.actionDirection, c.action) << c.word;
  }

  const Vector3 right{0.0f, 0.0f, -1.0f};
  const Vector3 forward{1.0f, 0.0f, 0.0f};
  const struct {
    const char* word;
    Vector3 dir;
    int action;
  } steps[] = {{"left", -right, -1}, {"right", right, 1}, {"up", forward, 2}, {"down", -forward, -2}, {"Up", keep, 2}};
  for (const auto& c : steps) {
    const StrafeMove m = SidestepMove(c.word, right, forward, keep);
    EXPECT_EQ(m.strafeDirection, c.dir) << c.word;
    EXPECT_EQ(m.actionDirection, c.action) << c.word;
  }

  const struct {
    float angle;
    Vector3 dir;
    int direction;
  } angles[] = {{0.0f, {0, 0, 0}, 2}, {9.9f, {0, 0, 0}, 2},  {-9.9f, {0, 0, 0}, 2},  {10.0f, keep, 2},
                {-10.0f, keep, 2},    {10.1f, {1, 0, 0}, 0}, {-45.0f, {-1, 0, 0}, 1}};
  for (const auto& c : angles) {
    const StrafeMove m = KeeperCatchMove(c.angle, keep);
    EXPECT_EQ(m.strafeDirection, c.dir) << c.angle;
    EXPECT_EQ(m.actionDirection, c.direction) << c.angle;
  }
}

TEST(ShotScatter, ThreeDrawsInOrderWithinTheSpread) {
  Random a(42);
  Random b(42);
  for (int i = 0; i < 200; ++i) {
    const Vector3 offset = DrawShotOffset(a);
    const float x = b.Range(-3.0f, 3.0f);
    const float y = b.Range(-3.0f, 3.0f);
    const float z = b.Range(-3.0f, 3.0f);
    ASSERT_EQ(offset, Vector3(x, y, z)) << "drawn x, then y, then z";
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(offset[k], -3.0f);
      ASSERT_LE(offset[k], 3.0f);
    }
  }
}

}  // namespace
}  // namespace zf
