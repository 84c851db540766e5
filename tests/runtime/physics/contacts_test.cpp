// Begin-contacts: delivered once per touch start to both objects with the other's name, a
// normal toward the receiver and the impact speed; safe when callbacks destroy things.

#include <cmath>

#include "physics_fixture.h"

namespace zf::testing {
namespace {

using ContactsTest = PhysicsTest;

TEST_F(ContactsTest, LandingIsReportedOnceToBothObjectsWhileTheBallRests) {
  GameObject& ground = Ground();
  BallDef def;
  def.position = {0.0f, 1.22f, 0.0f};  // a one-metre drop
  def.bounciness = 0.0f;
  GameObject& ball = Ball(def);

  Steps(250);  // lands, then rests for seconds
  ASSERT_EQ(LogOf(ball).hits.size(), 1u);
  const Collision& hit = LogOf(ball).hits[0];
  EXPECT_EQ(hit.otherName, "Ground");
  EXPECT_EQ(hit.other.get(), &ground);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);  // from the ground toward the ball
  EXPECT_NEAR(hit.point.y, 0.0f, 0.02f);
  EXPECT_NEAR(hit.relativeSpeed, std::sqrt(2.0f * 9.81f * 1.0f), 0.3f);

  ASSERT_EQ(LogOf(ground).hits.size(), 1u);
  EXPECT_EQ(LogOf(ground).hits[0].otherName, "Ball");
  EXPECT_EQ(LogOf(ground).hits[0].other.get(), &ball);
  EXPECT_NEAR(LogOf(ground).hits[0].normal.y, -1.0f, 1e-4f);
}

TEST_F(ContactsTest, EveryBounceIsANewTouch) {
  Ground();
  BallDef def;
  def.position = {0.0f, 2.22f, 0.0f};
  def.bounciness = 0.8f;
  GameObject& ball = Ball(def);
  Steps(100);  // 2 s: the drop takes 0.64 s, the first rebound about 1 s
  EXPECT_EQ(LogOf(ball).Count("Ground"), 2);
}

TEST_F(ContactsTest, RollingIntoTheBorderReportsItByName) {
  Ground();
  Box("Border", {5.0f, 1.0f, 0.0f}, {0.5f, 2.0f, 20.0f});
  BallDef def;
  def.position = {0.0f, 0.22f, 0.0f};
  GameObject& ball = Ball(def);
  BodyOf(ball).SetVelocity({8.0f, 0.0f, 0.0f});
  BodyOf(ball).SetAngularVelocity({0.0f, 0.0f, -8.0f / def.radius});  // rolling, not sliding
  Steps(25);
  EXPECT_EQ(LogOf(ball).Count("Ground"), 1);  // it rolls all along: one touch
  Steps(35);

  ASSERT_EQ(LogOf(ball).Count("Border"), 1);
  for (const Collision& c : LogOf(ball).hits) {
    if (c.otherName != "Border") continue;
    EXPECT_NEAR(c.normal.x, -1.0f, 1e-3f);
    EXPECT_NEAR(c.point.x, 4.75f, 0.05f);
    EXPECT_NEAR(c.relativeSpeed, 8.0f, 0.5f);
  }
  EXPECT_LT(BodyOf(ball).velocity().x, -1.0f);
}

TEST_F(ContactsTest, AStaticTurnedOffUnderTheRestingBallDropsItOntoTheNextOne) {
  Box("Shelf", {0.0f, 2.0f, 0.0f}, {4.0f, 0.2f, 4.0f});  // top at y = 2.1
  Box("Floor", {0.0f, -0.1f, 0.0f}, {20.0f, 0.2f, 20.0f});
  BallDef def;
  def.position = {0.0f, 2.4f, 0.0f};
  def.bounciness = 0.0f;
  GameObject& ball = Ball(def);
  Steps(100);
  ASSERT_EQ(LogOf(ball).Count("Shelf"), 1);
  ASSERT_NEAR(ball.transform().position().y, 2.1f + def.radius, 0.01f);

  // Its contact goes with it: the ball falls, lands once on the floor, and a shelf turned back
  // on far above does not touch it again.
  GameObject& shelf = *LogOf(ball).hits[0].other.get();
  shelf.GetComponent<BoxCollider>()->SetEnabled(false);
  Steps(100);
  EXPECT_NEAR(ball.transform().position().y, def.radius, 0.01f);
  shelf.GetComponent<BoxCollider>()->SetEnabled(true);
  Steps(10);
  EXPECT_EQ(LogOf(ball).Count("Floor"), 1);
  EXPECT_EQ(LogOf(ball).Count("Shelf"), 1);
}

TEST_F(ContactsTest, StaticsAddedWhileNoBodyIsSimulatedAreMetByABallThrownLater) {
  Ground();
  Steps(3);  // statics only: the steps have nothing to move
  Box("Border", {2.0f, 1.0f, 0.0f}, {0.5f, 2.0f, 4.0f});
  Steps(3);
  BallDef def;
  def.position = {0.0f, 1.0f, 0.0f};
  GameObject& ball = Ball(def);
  ball.GetComponent<SphereCollider>()->SetEnabled(false);  // held: out of the simulation again
  BodyOf(ball).SetKinematic(true);
  Steps(3);
  ball.GetComponent<SphereCollider>()->SetEnabled(true);
  BodyOf(ball).SetKinematic(false);
  BodyOf(ball).SetVelocity({6.0f, 0.0f, 0.0f});
  Steps(60);
  EXPECT_EQ(LogOf(ball).Count("Border"), 1);
  EXPECT_GE(LogOf(ball).Count("Ground"), 1);
  EXPECT_LT(ball.transform().position().x, 1.75f - def.radius + 0.01f);
}

TEST_F(ContactsTest, NoContactsBetweenStaticColliders) {
  GameObject& a = Box("A", Vector3(0.0f), Vector3(1.0f));
  Box("B", {0.5f, 0.0f, 0.0f}, Vector3(1.0f));
  Steps(5);
  EXPECT_TRUE(LogOf(a).hits.empty());
}

TEST_F(ContactsTest, DestroyingTheBallInsideItsContactIsSafe) {
  Ground();
  BallDef def;
  def.position = {0.0f, 0.5f, 0.0f};
  GameObject& ball = Ball(def);
  LogOf(ball).onHit = [&](const Collision&) { world.Destroy(&ball); };

  for (int i = 0; i < 40; ++i) world.Step(0.02);  // frames: the destruction is flushed in one
  EXPECT_EQ(physics.bodyCount(), 0u);
  EXPECT_EQ(physics.colliderCount(), 1u);
  EXPECT_EQ(physics.OverlapSphere({0.0f, 0.3f, 0.0f}, 0.5f, kAllLayers).size(), 1u);  // the ground
}

TEST_F(ContactsTest, WhenEachSideDestroysTheOtherOnlyTheFirstHearsOfTheTouch) {
  GameObject& ground = Ground();
  BallDef def;
  def.position = {0.0f, 0.5f, 0.0f};
  GameObject& ball = Ball(def);
  int heard = 0;
  ObjectRef otherOfFirst;
  auto destroyOther = [&](const Collision& c) {
    ++heard;
    otherOfFirst = c.other;
    world.Destroy(c.other.get());
  };
  LogOf(ground).onHit = destroyOther;
  LogOf(ball).onHit = destroyOther;

  for (int i = 0; i < 20; ++i) world.Step(0.02);
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(otherOfFirst);              // the reference knows its object is gone
  EXPECT_EQ(physics.colliderCount(), 1u);  // the survivor's
}

TEST_F(ContactsTest, DestroyingABodyMidSimulationIsSafe) {
  Ground();
  Box("Border", {3.0f, 1.0f, 0.0f}, {0.5f, 2.0f, 20.0f});
  std::vector<GameObject*> balls;
  for (int i = 0; i < 6; ++i) {
    BallDef def;
    def.position = {0.0f, 0.5f + 0.5f * i, 0.1f * i};
    balls.push_back(&Ball(def));
    BodyOf(*balls.back()).SetVelocity({20.0f, 0.0f, 0.0f});
  }
  world.time().SetFixedDeltaTime(0.01f);
  for (int frame = 0; frame < 60; ++frame) {
    if (frame % 10 == 5) world.Destroy(balls[frame / 10]);
    world.Step(1.0 / 60.0);
  }
  EXPECT_EQ(physics.bodyCount(), 0u);
  EXPECT_EQ(physics.colliderCount(), 2u);
}

}  // namespace
}  // namespace zf::testing
