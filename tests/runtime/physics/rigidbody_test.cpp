// Rigid bodies: gravity, landing and bounciness, impulses, the kinematic switch, kinematic
// moves, teleports, the game moving a body's transform, determinism.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics_fixture.h"
#include "support/case_name.h"

namespace zf::testing {
namespace {

using RigidbodyTest = PhysicsTest;

// Highest point of the ball's centre after its first touch of the ground.
float ReboundPeak(PhysicsTest& t, GameObject& ball, float seconds) {
  float peak = -1e9f;
  bool landed = false;
  for (float time = 0.0f; time < seconds; time += 0.02f) {
    t.physics.Step(0.02f);
    landed = landed || LogOf(ball).Count("Ground") > 0;
    if (landed) peak = std::max(peak, ball.transform().position().y);
  }
  return peak;
}

struct BounceCase {
  float bounciness;
  float expectedPeak;  // of the ball's bottom, dropped from a bottom height of 2
  float tolerance;
};

class BounceTest : public PhysicsTest, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(BounceTest, DroppedBallReboundsByItsBouncinessThenComesToRest) {
  const BounceCase c = GetParam();
  Ground();
  BallDef def;
  def.position = {0.0f, 2.22f, 0.0f};
  def.bounciness = c.bounciness;
  GameObject& ball = Ball(def);

  // Rebound height = e² × drop height, whatever the ground's own (zero) bounciness.
  const float peak = ReboundPeak(*this, ball, 1.6f) - def.radius;
  EXPECT_NEAR(peak, c.expectedPeak, c.tolerance);

  Steps(1000);
  EXPECT_NEAR(ball.transform().position().y, def.radius, 0.01f);
  EXPECT_LT(glm::length(BodyOf(ball).velocity()), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Bounciness, BounceTest,
                         ::testing::Values(BounceCase{0.0f, 0.0f, 0.02f}, BounceCase{0.6f, 0.72f, 0.1f},
                                           BounceCase{0.9f, 1.62f, 0.15f}),
                         [](const ::testing::TestParamInfo<BounceCase>& caseInfo) {
                           return "Bounciness" +
                                  std::to_string(static_cast<int>(caseInfo.param.bounciness * 100 + 0.5f));
                         });

TEST_F(RigidbodyTest, FallsUnderGravityUnlessItOptsOut) {
  BallDef def;
  def.position = {0.0f, 10.0f, 0.0f};
  GameObject& falling = Ball(def);
  def.position.x = 5.0f;
  def.useGravity = false;
  GameObject& floating = Ball(def);

  Steps(50);  // one second
  EXPECT_NEAR(falling.transform().position().y, 10.0f - 0.5f * 9.81f, 0.15f);
  EXPECT_NEAR(BodyOf(falling).velocity().y, -9.81f, 0.05f);
  EXPECT_FLOAT_EQ(floating.transform().position().y, 10.0f);

  physics.SetGravity({0.0f, -1.0f, 0.0f});
  EXPECT_EQ(physics.gravity(), Vector3(0.0f, -1.0f, 0.0f));
  Steps(50);
  EXPECT_NEAR(BodyOf(falling).velocity().y, -10.81f, 0.05f);
  EXPECT_FLOAT_EQ(floating.transform().position().y, 10.0f);
}

struct ImpulseCase {
  const char* what;
  float mass;
  Vector3 impulse;
};

class ImpulseTest : public PhysicsTest, public ::testing::WithParamInterface<ImpulseCase> {};

TEST_P(ImpulseTest, ImpulseChangesVelocityByImpulseOverMass) {
  const ImpulseCase c = GetParam();
  BallDef def;
  def.mass = c.mass;
  def.useGravity = false;
  GameObject& ball = Ball(def);
  BodyOf(ball).SetVelocity({1.0f, 0.0f, 0.0f});

  BodyOf(ball).AddImpulse(c.impulse);
  const Vector3 expected = Vector3(1.0f, 0.0f, 0.0f) + c.impulse / c.mass;
  EXPECT_NEAR(glm::length(BodyOf(ball).velocity() - expected), 0.0f, 1e-3f);

  physics.Step(0.02f);
  EXPECT_NEAR(glm::length(ball.transform().position() - (def.position + expected * 0.02f)), 0.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Kicks, ImpulseTest,
                         ::testing::Values(ImpulseCase{"full power", 0.45f, {30.0f, 0.0f, 0.0f}},
                                           ImpulseCase{"a lob pass", 0.45f, {0.0f, 3.0f, -7.5f}},
                                           ImpulseCase{"a heavy body", 2.0f, {1.0f, 1.0f, 1.0f}}),
                         ::zf::test::CaseName());

TEST_F(RigidbodyTest, ForceActsForOneStepOnly) {
  BallDef def;
  def.useGravity = false;
  GameObject& ball = Ball(def);
  BodyOf(ball).AddForce({0.45f * 50.0f, 0.0f, 0.0f});  // 50 m/s² for one step
  Steps(3);
  EXPECT_NEAR(BodyOf(ball).velocity().x, 1.0f, 1e-3f);
}

TEST_F(RigidbodyTest, KinematicBodyIgnoresForcesAndFollowsItsTransform) {
  Ground();
  BallDef def;
  def.position = {0.0f, 5.0f, 0.0f};
  GameObject& ball = Ball(def);
  Steps(10);
  ASSERT_LT(BodyOf(ball).velocity().y, -1.0f);

  BodyOf(ball).SetKinematic(true);
  EXPECT_EQ(BodyOf(ball).velocity(), Vector3(0.0f));
  const Vector3 held = ball.transform().position();
  BodyOf(ball).AddImpulse({30.0f, 0.0f, 0.0f});
  BodyOf(ball).AddForce({0.0f, 100.0f, 0.0f});
  BodyOf(ball).SetVelocity({5.0f, 0.0f, 0.0f});
  Steps(20);
  EXPECT_EQ(ball.transform().position(), held);

  // Carried by script: the simulation puts the body where the transform is.
  ball.transform().SetPosition({3.0f, 1.0f, 0.0f});
  physics.Step(0.02f);
  EXPECT_EQ(ball.transform().position(), Vector3(3.0f, 1.0f, 0.0f));

  // Released: it starts at rest from where the game left it, and falls.
  BodyOf(ball).SetKinematic(false);
  EXPECT_EQ(BodyOf(ball).velocity(), Vector3(0.0f));
  physics.Step(0.02f);
  EXPECT_NEAR(ball.transform().position().x, 3.0f, 1e-4f);
  EXPECT_LT(ball.transform().position().y, 1.0f);
  EXPECT_GT(ball.transform().position().y, 0.99f);
}

TEST_F(RigidbodyTest, KinematicPlatformFollowsItsTransformAndCarriesTheBall) {
  Ground();
  GameObject& platform = Build("Platform", {0.0f, 0.5f, 0.0f}, [](GameObject& o) {
    o.AddComponent<BoxCollider>().size = {2.0f, 1.0f, 2.0f};
    o.AddComponent<Rigidbody>().SetKinematic(true);
  });
  // Moved by the game before anything lands on it: the ball must find it at its new place.
  platform.transform().SetPosition({10.0f, 0.5f, 0.0f});
  BallDef def;
  def.position = {10.0f, 3.0f, 0.0f};
  def.bounciness = 0.0f;
  GameObject& ball = Ball(def);
  Steps(100);
  EXPECT_NEAR(ball.transform().position().y, 1.0f + def.radius, 0.02f);
}

TEST_F(RigidbodyTest, MovePositionCarriesAKinematicMoveOutOverTheStep) {
  GameObject& mover = Build("Lift", {0.0f, 0.0f, 0.0f}, [](GameObject& o) {
    o.AddComponent<BoxCollider>();
    o.AddComponent<Rigidbody>().SetKinematic(true);
  });
  physics.Step(0.02f);
  BodyOf(mover).MovePosition({1.0f, 0.0f, 0.0f});
  // Nothing moves before the step; the step ends at the target with the matching velocity.
  EXPECT_EQ(mover.transform().position(), Vector3(0.0f));
  physics.Step(0.02f);
  EXPECT_EQ(mover.transform().position(), Vector3(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(BodyOf(mover).velocity().x, 50.0f, 0.01f);
  physics.Step(0.02f);
  EXPECT_NEAR(BodyOf(mover).velocity().x, 0.0f, 0.01f);
}

TEST_F(RigidbodyTest, AHeldBallMovesWithTheVelocityOfAKinematicBodyThatTouchesThings) {
  Ground();
  BallDef def;
  def.position = {0.0f, 1.0f, 0.0f};
  def.useGravity = false;
  def.bounciness = 0.0f;
  GameObject& solid = Ball(def);
  GameObject& held = Ball(def);  // in the same place: kinematic bodies do not touch each other
  held.GetComponent<SphereCollider>()->SetEnabled(false);  // as a caught ball is
  BodyOf(solid).SetKinematic(true);
  BodyOf(held).SetKinematic(true);

  // The same carried moves and turns: by MovePosition, by the transform, standing still.
  float fastest = 0.0f;
  for (int i = 0; i < 12; ++i) {
    const Vector3 step(0.1f * static_cast<float>(i % 4), 0.05f, -0.02f * static_cast<float>(i));
    const Quaternion turn = glm::angleAxis(0.05f * static_cast<float>(i), Vector3(0.0f, 1.0f, 0.0f));
    for (GameObject* o : {&solid, &held}) {
      if (i % 3 == 0) BodyOf(*o).MovePosition(o->transform().position() + step);
      if (i % 3 == 1) o->transform().SetPosition(o->transform().position() + step);
      o->transform().SetRotation(turn);
    }
    physics.Step(0.02f);
    ASSERT_EQ(BodyOf(held).velocity(), BodyOf(solid).velocity()) << "step " << i;
    ASSERT_EQ(BodyOf(held).angularVelocity(), BodyOf(solid).angularVelocity()) << "step " << i;
    fastest = std::max(fastest, glm::length(BodyOf(held).velocity()));
  }
  EXPECT_GT(fastest, 10.0f);

  // Thrown: back in the simulation, it falls and lands.
  solid.SetActive(false);
  held.GetComponent<SphereCollider>()->SetEnabled(true);
  BodyOf(held).SetKinematic(false);
  BodyOf(held).useGravity = true;
  BodyOf(held).Refresh();
  Steps(100);
  EXPECT_NEAR(held.transform().position().y, def.radius, 0.01f);
  EXPECT_EQ(LogOf(held).Count("Ground"), 1);
}

TEST_F(RigidbodyTest, TeleportMovesAtOnceAndKeepsTheVelocity) {
  BallDef def;
  def.useGravity = false;
  GameObject& ball = Ball(def);
  BodyOf(ball).SetVelocity({2.0f, 0.0f, 0.0f});
  Steps(5);

  BodyOf(ball).Teleport({-4.0f, 2.0f, 1.0f});
  EXPECT_EQ(ball.transform().position(), Vector3(-4.0f, 2.0f, 1.0f));
  EXPECT_NEAR(BodyOf(ball).velocity().x, 2.0f, 1e-5f);
  physics.Step(0.02f);
  EXPECT_NEAR(glm::length(ball.transform().position() - Vector3(-3.96f, 2.0f, 1.0f)), 0.0f, 1e-4f);
}

TEST_F(RigidbodyTest, MovingTheTransformOfADynamicBodyPlacesIt) {
  Ground();
  BallDef def;
  def.position = {0.0f, 0.22f, 0.0f};
  GameObject& ball = Ball(def);
  Steps(10);
  // The fall-through recovery and the kick-off put the ball back through its transform.
  ball.transform().SetPosition({0.0f, 0.35f, 0.0f});
  BodyOf(ball).SetVelocity(Vector3(0.0f));
  physics.Step(0.02f);
  // One semi-implicit Euler step of free fall from where the game put it.
  EXPECT_NEAR(ball.transform().position().y, 0.35f - 9.81f * 0.02f * 0.02f, 1e-4f);
}

TEST_F(RigidbodyTest, ColliderTurnedOffLetsTheBodyFallThroughAndBackOnStopsIt) {
  Ground();
  BallDef def;
  def.position = {0.0f, 0.3f, 0.0f};
  def.bounciness = 0.0f;
  GameObject& ball = Ball(def);
  auto& collider = *ball.GetComponent<SphereCollider>();
  collider.SetEnabled(false);
  Steps(25);
  EXPECT_LT(ball.transform().position().y, -0.5f);

  ball.transform().SetPosition({0.0f, 1.0f, 0.0f});
  BodyOf(ball).SetVelocity(Vector3(0.0f));
  collider.SetEnabled(true);
  Steps(100);
  EXPECT_NEAR(ball.transform().position().y, def.radius, 0.01f);
}

TEST_F(RigidbodyTest, BodyAddedAfterItsColliderTakesItOver) {
  Ground();
  GameObject& crate = Build("Crate", {0.0f, 3.0f, 0.0f}, [](GameObject& o) { o.AddComponent<BoxCollider>(); });
  Steps(5);
  EXPECT_FLOAT_EQ(crate.transform().position().y, 3.0f);  // static so far

  crate.AddComponent<Rigidbody>();
  Steps(100);
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);

  // Without its body the collider stays behind as a static one.
  world.Destroy(crate.GetComponent<Rigidbody>());
  EXPECT_EQ(physics.bodyCount(), 0u);
  EXPECT_EQ(physics.colliderCount(), 2u);
  EXPECT_EQ(physics.OverlapSphere({0.0f, 1.2f, 0.0f}, 0.25f, kAllLayers).size(), 1u);
}

TEST_F(RigidbodyTest, OffCentreColliderKeepsItsOffsetFromTheObject) {
  Ground();
  GameObject& o = Build("Offset", {0.0f, 3.0f, 0.0f}, [](GameObject& g) {
    auto& c = g.AddComponent<SphereCollider>();
    c.radius = 0.5f;
    c.center = {0.0f, -1.0f, 0.0f};
    g.AddComponent<Rigidbody>().angularDrag = 5.0f;
  });
  Steps(150);
  // The sphere rests on the ground; the object sits one unit above the sphere's centre.
  EXPECT_NEAR(o.transform().position().y, 1.5f, 0.02f);
}

// Runs a busy little scene and returns every body's final position and velocity.
std::vector<float> RunScene() {
  BulletPhysicsWorld physics;
  World world;
  world.services().physics = &physics;
  auto make = [&](const char* name, const Vector3& p, auto configure) -> GameObject& {
    GameObject& o = world.CreateObject(name);
    o.SetActive(false);
    o.transform().SetPosition(p);
    configure(o);
    o.SetActive(true);
    return o;
  };
  make("Ground", Vector3(0.0f), [](GameObject& o) { o.AddComponent<GroundCollider>(); });
  make("Border", {6.0f, 1.0f, 0.0f}, [](GameObject& o) { o.AddComponent<BoxCollider>().size = {0.5f, 2.0f, 20.0f}; });
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 4; ++i) {
    GameObject& b = make("Ball", {0.3f * i, 1.0f + i, 0.1f * i}, [](GameObject& o) {
      auto& c = o.AddComponent<SphereCollider>();
      c.radius = 0.22f;
      c.bounciness = 0.5f;
      auto& rb = o.AddComponent<Rigidbody>();
      rb.mass = 0.45f;
      rb.continuous = true;
    });
    bodies.push_back(b.GetComponent<Rigidbody>());
  }
  bodies[0]->AddImpulse({30.0f, 2.0f, 1.0f});
  bodies[1]->AddImpulse({-3.0f, 0.0f, 6.0f});
  std::vector<float> state;
  for (int i = 0; i < 300; ++i) physics.Step(0.02f);
  for (Rigidbody* b : bodies) {
    const Vector3 p = b->transform().position();
    const Vector3 v = b->velocity();
    state.insert(state.end(), {p.x, p.y, p.z, v.x, v.y, v.z});
  }
  return state;
}

TEST(PhysicsDeterminism, SameInputsGiveTheSameResults) {
  const std::vector<float> first = RunScene();
  const std::vector<float> second = RunScene();
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace zf::testing
