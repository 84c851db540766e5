// The capsule character mover: sliding along walls and posts, never through them, never
// stopped by the ball or other avatars, kept above the ground.

#include <cmath>

#include "physics_fixture.h"
#include "support/case_name.h"

namespace zf::testing {
namespace {

// This must equal the default radius that Avatar() gives the mover, since the limits below are
// worked out from it: a wall face at x = 2 holds the avatar's centre at or below 2 - 0.4 = 1.6.
constexpr float kRadius = 0.4f;

// Each test starts with the ground at y = 0 and a wall filling x from 2 to 3 and z from -20 to 20.
// Tests that need open space start at negative x, out of the wall's reach.
class MoverTest : public PhysicsTest {
 protected:
  void SetUp() override {
    Ground();
    // A wall whose face is the plane x = 2.
    Box("Border", {2.5f, 1.5f, 0.0f}, {1.0f, 3.0f, 40.0f});
  }
};

TEST_F(MoverTest, MovesFreelyInTheOpen) {
  GameObject& avatar = Avatar("Avatar", {-5.0f, 0.0f, 0.0f});
  const Vector3 made = MoverOf(avatar).Move({0.5f, 0.0f, -0.25f});
  // Exact equality holds because nothing is touched: a free move must return the requested step
  // unchanged, with no skin or rounding correction mixed in.
  EXPECT_EQ(made, Vector3(0.5f, 0.0f, -0.25f));
  EXPECT_EQ(avatar.transform().position(), Vector3(-4.5f, 0.0f, -0.25f));
}

// The move asks for 1.0 along x, but only 0.6 fits before the centre reaches 1.6. The remaining x
// part is dropped while the full 1.0 along z survives.
TEST_F(MoverTest, RunningIntoAWallAt45DegreesKeepsTheAlongWallPart) {
  GameObject& avatar = Avatar("Avatar", {1.0f, 0.0f, 0.0f});
  const Vector3 made = MoverOf(avatar).Move({1.0f, 0.0f, 1.0f});
  const Vector3 p = avatar.transform().position();
  EXPECT_LE(p.x, 2.0f - kRadius);
  EXPECT_GT(p.x, 2.0f - kRadius - 0.03f);  // stopped at the wall, a skin away
  EXPECT_NEAR(p.z, 1.0f, 0.02f);           // the tangential part is kept
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  // Move() returns the displacement really made, not the one asked for, so a caller can tell how
  // much was blocked.
  EXPECT_NEAR(glm::length(made - (p - Vector3(1.0f, 0.0f, 0.0f))), 0.0f, 1e-6f);

  // Pressing on along the wall slides the whole way.
  MoverOf(avatar).Move({0.3f, 0.0f, 1.0f});
  EXPECT_NEAR(avatar.transform().position().z, 2.0f, 0.02f);
  EXPECT_LE(avatar.transform().position().x, 2.0f - kRadius);
}

TEST_F(MoverTest, AWallMovedByItsParentBlocksAtItsNewPlaceAfterAStep) {
  GameObject& frame = world.CreateObject("Frame");
  GameObject& wall = Box("Moving", {-2.5f, 1.5f, 0.0f}, {1.0f, 3.0f, 40.0f});  // face at x = -2
  wall.SetParent(&frame);
  GameObject& avatar = Avatar("Avatar", {0.0f, 0.0f, 0.0f});
  struct Case {
    float frameX;  // the moving wall's face is at -2 + frameX
    // The avatar is put back at the origin for each case, so this is also the x it would reach
    // unhindered. With frameX = -4 the face lies at -6, and the full step to -3 is made; with
    // frameX = -1 the face lies at -3 and the centre stops at -2.6.
    float step;
    float stopsAt;
  } cases[] = {{0.0f, -3.0f, -2.0f + kRadius}, {-4.0f, -3.0f, -3.0f}, {-1.0f, -3.0f, -3.0f + kRadius}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameX);
    frame.transform().localPosition = {c.frameX, 0.0f, 0.0f};
    // Only the parent's transform was changed, not the wall's own. The step gives the physics the
    // chance to take up the wall's new world position before the mover sweeps against it.
    Steps(1);
    avatar.transform().SetPosition(Vector3(0.0f));
    MoverOf(avatar).Move({c.step, 0.0f, 0.0f});
    EXPECT_NEAR(avatar.transform().position().x, c.stopsAt, 0.03f);
  }
}

TEST_F(MoverTest, AWallAddedOrRemovedBetweenMovesCountsAtOnce) {
  GameObject& avatar = Avatar("Avatar", {0.0f, 0.0f, 0.0f});
  MoverOf(avatar).Move({-1.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(avatar.transform().position().x, -1.0f);

  // Added with no step in between: the next move already stops at it.
  GameObject& wall = Box("Late", {-3.5f, 1.5f, 0.0f}, {1.0f, 3.0f, 40.0f});  // face at x = -3
  MoverOf(avatar).Move({-3.0f, 0.0f, 0.0f});
  EXPECT_NEAR(avatar.transform().position().x, -3.0f + kRadius, 0.03f);

  // Switched off, it no longer blocks.
  wall.GetComponent<BoxCollider>()->SetEnabled(false);
  // The stop lies a small skin away from the wall, so the next expectation is measured from the
  // actual position and not from -2.6.
  const float before = avatar.transform().position().x;
  MoverOf(avatar).Move({-3.0f, 0.0f, 0.0f});
  EXPECT_NEAR(avatar.transform().position().x, before - 3.0f, 1e-4f);
}

// One way of pressing on the wall: the same step repeated count times from the origin. Together
// the steps must cover more than 1.6 along x, or the lower bound at the end of the test fails. The
// grazing case covers 36 × 0.05 = 1.8 along x and 18 along z, which keeps it short of the wall's
// end at z = 20.
struct PushCase {
  const char* what;
  Vector3 step;
  int count;
};

class MoverWallTest : public MoverTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(MoverWallTest, NeverEntersTheWall) {
  const PushCase c = GetParam();
  GameObject& avatar = Avatar("Avatar", Vector3(0.0f));
  for (int i = 0; i < c.count; ++i) {
    MoverOf(avatar).Move(c.step);
    // Checked after each move, so that a brief entry followed by a push back out also fails. The
    // single move of 25 would end far behind the one-unit-thick wall, which a check of the end
    // position alone for overlap would miss.
    ASSERT_LE(avatar.transform().position().x, 2.0f - kRadius) << c.what << " after move " << i;
  }
  // Without this lower bound, a mover that stopped early or never moved would pass.
  EXPECT_GT(avatar.transform().position().x, 2.0f - kRadius - 0.05f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Pushes, MoverWallTest,
                         ::testing::Values(PushCase{"sprint frames", {0.15f, 0.0f, 0.0f}, 60},
                                           PushCase{"one huge move", {25.0f, 0.0f, 0.0f}, 1},
                                           PushCase{"steep angle", {0.3f, 0.0f, 0.05f}, 40},
                                           PushCase{"grazing angle", {0.05f, 0.0f, 0.5f}, 36},
                                           PushCase{"tiny steps", {0.002f, 0.0f, 0.0f}, 1500}),
                         ::zf::test::CaseName());

struct PostCase {
  const char* what;
  // Start position across the path. At 0.2 it is still less than the combined radii of 0.46, so
  // the avatar does meet the post and has to slide round it.
  float zOffset;
  bool box;
};

// Built on PhysicsTest and not on MoverTest, because the border wall at x = 2 would stop the
// avatar before it reached the post at x = 3.
class MoverPostTest : public PhysicsTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(MoverPostTest, GoesAroundAPostNeverThroughIt) {
  const PostCase c = GetParam();
  Ground();
  constexpr float kPost = 0.06f;
  if (c.box)
    Box("Post", {3.0f, 1.22f, 0.0f}, {2 * kPost, 2.44f, 2 * kPost});
  else
    Post("Post", 3.0f, 0.0f, kPost, 2.44f);
  GameObject& avatar = Avatar("Avatar", {0.0f, 0.0f, c.zOffset});
  for (int i = 0; i < 100; ++i) {
    MoverOf(avatar).Move({0.1f, 0.0f, 0.0f});
    const Vector3 p = avatar.transform().position();
    // The centres may come no closer than 0.4 + 0.06, less a millimetre of tolerance. The bound
    // suits the square post too, because a circle of radius kPost fits inside it.
    ASSERT_GE(std::hypot(p.x - 3.0f, p.z), kRadius + kPost - 1e-3f) << c.what << " after move " << i;
  }
  const Vector3 end = avatar.transform().position();
  if (c.zOffset == 0.0f)
    EXPECT_LT(end.x, 3.0f) << c.what;  // head-on: held in front of it
  else
    EXPECT_GT(end.x, 3.5f) << c.what;  // off-centre: slid past it
}

INSTANTIATE_TEST_SUITE_P(Posts, MoverPostTest,
                         ::testing::Values(PostCase{"capsule head-on", 0.0f, false},
                                           PostCase{"capsule off-centre", 0.2f, false},
                                           PostCase{"box head-on", 0.0f, true},
                                           PostCase{"box off-centre", -0.2f, true}),
                         ::zf::test::CaseName());

TEST_F(MoverTest, PassesThroughTheBallAndOtherAvatars) {
  GameObject& avatar = Avatar("Avatar", {-5.0f, 0.0f, 0.0f});
  Avatar("Other", {-3.0f, 0.0f, 0.0f});
  BallDef def;
  def.position = {-2.0f, 0.22f, 0.0f};
  def.useGravity = false;
  Ball(def);
  // The path from x = -5 to -1 runs through both the other avatar and the ball, so an unshortened
  // result shows that neither was counted.
  EXPECT_EQ(MoverOf(avatar).Move({4.0f, 0.0f, 0.0f}), Vector3(4.0f, 0.0f, 0.0f));
}

TEST_F(MoverTest, KinematicBodiesBlockIt) {
  GameObject& gate = Build("Gate", {-3.0f, 1.0f, 0.0f}, [](GameObject& o) {
    o.AddComponent<BoxCollider>().size = {0.2f, 2.0f, 4.0f};
    o.AddComponent<Rigidbody>().SetKinematic(true);
  });
  GameObject& avatar = Avatar("Avatar", {-5.0f, 0.0f, 0.0f});
  MoverOf(avatar).Move({4.0f, 0.0f, 0.0f});
  // The gate is 0.2 thick, so its near face is at -3.1 and the centre must stay at or below -3.5.
  EXPECT_LE(avatar.transform().position().x, -3.1f - kRadius);

  // Moved away by the game and taken up at the next step: the way is free.
  BodyOf(gate).MovePosition({-3.0f, 1.0f, 10.0f});
  // MovePosition() only sets a target for a kinematic body; without this step the gate would still
  // stand in the way.
  physics.Step(0.02f);
  MoverOf(avatar).Move({4.0f, 0.0f, 0.0f});
  EXPECT_GT(avatar.transform().position().x, -2.0f);
}

TEST_F(MoverTest, StaysOnTheGround) {
  GameObject& avatar = Avatar("Avatar", {-5.0f, 0.0f, 0.0f});
  const Vector3 made = MoverOf(avatar).Move({0.5f, -1.0f, 0.0f});
  EXPECT_NEAR(made.x, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(avatar.transform().position().y, 0.0f);
  // Up is the owner's business: no gravity pulls it back.
  MoverOf(avatar).Move({0.0f, 1.0f, 0.0f});
  EXPECT_FLOAT_EQ(avatar.transform().position().y, 1.0f);
}

TEST_F(MoverTest, ItsOwnCollidersDoNotBlockIt) {
  GameObject& avatar = Avatar("Avatar", {-5.0f, 0.0f, 0.0f});
  auto& body = avatar.AddComponent<CapsuleCollider>();
  body.center = {0.0f, 0.9f, 0.0f};
  // The added capsule is centred at the same height as the mover's own, so the two overlap from
  // the start. If it counted as an obstacle, the move would come out shortened.
  EXPECT_EQ(MoverOf(avatar).Move({1.0f, 0.0f, 0.0f}), Vector3(1.0f, 0.0f, 0.0f));
}

TEST_F(MoverTest, DisabledMoverJustTranslates) {
  GameObject& avatar = Avatar("Avatar", {1.0f, 0.0f, 0.0f});
  MoverOf(avatar).SetEnabled(false);  // kick-off placement
  MoverOf(avatar).Move({5.0f, 0.0f, 0.0f});
  // The straight path from x = 1 to 6 crosses the border wall, which shows that a disabled mover
  // does no sweep at all.
  EXPECT_EQ(avatar.transform().position(), Vector3(6.0f, 0.0f, 0.0f));
  // Disabling takes the mover out of the physics world's count and enabling puts it back exactly
  // once.
  EXPECT_EQ(physics.moverCount(), 0u);
  MoverOf(avatar).SetEnabled(true);
  EXPECT_EQ(physics.moverCount(), 1u);
}

}  // namespace
}  // namespace zf::testing
