// Sphere-overlap queries: exact shapes, radius, layer mask, disabled and destroyed colliders.

#include <algorithm>

#include "physics_fixture.h"
#include "runtime/physics/collider_geometry.h"
#include "support/case_name.h"

namespace zf::testing {
namespace {

using OverlapTest = PhysicsTest;

struct ProbeCase {
  const char* what;
  Vector3 point;
  float radius;
  // True means exactly one collider is found and false means none, so a probe must never be within
  // reach of two shapes.
  bool hits;
};

// A box 2 × 1 × 1 at the origin turned 90° (its long side along z), a capsule standing at
// x = 10 (radius 0.3, height 2, so its caps' centres are at y = ±0.7), a sphere of radius 0.5
// at x = -10 and a ground plane at y = -5.
class OverlapShapeTest : public PhysicsTest, public ::testing::WithParamInterface<ProbeCase> {
 protected:
  // The shapes stand ten units apart and the ground lies five below them, which keeps each probe
  // near a single shape. After the turn the box covers x from -0.5 to 0.5 and z from -1 to 1.
  void SetUp() override {
    Box("Box", Vector3(0.0f), {2.0f, 1.0f, 1.0f}, 90.0f);
    Build("Capsule", {10.0f, 0.0f, 0.0f}, [](GameObject& o) {
      auto& c = o.AddComponent<CapsuleCollider>();
      c.radius = 0.3f;
      c.height = 2.0f;
    });
    Build("Sphere", {-10.0f, 0.0f, 0.0f}, [](GameObject& o) { o.AddComponent<SphereCollider>().radius = 0.5f; });
    Ground(-5.0f);
  }
};

TEST_P(OverlapShapeTest, FindsExactlyTheShapesTheSphereTouches) {
  const ProbeCase c = GetParam();
  const auto found = physics.OverlapSphere(c.point, c.radius, kAllLayers);
  EXPECT_EQ(found.size(), c.hits ? 1u : 0u) << c.what;
}

// Most probes come in pairs just either side of the true distance. The corner probe is 0.25 away
// on both x and z, so about 0.354 from the corner: 0.34 misses and 0.36 hits. The probe outside
// the cap is 0.5 from the cap's centre, so 0.2 from its surface; radius 0.15 misses, though it
// would reach the capsule's bounding box. The last probe, 45 units below the plane, shows that the
// ground is solid all the way down.
INSTANTIATE_TEST_SUITE_P(
    Probes, OverlapShapeTest,
    ::testing::Values(ProbeCase{"box: past its end, turned onto z", {0.0f, 0.0f, 1.3f}, 0.35f, true},
                      ProbeCase{"box: beside its side, turned off x", {1.3f, 0.0f, 0.0f}, 0.35f, false},
                      ProbeCase{"box: just past a corner", {0.75f, 0.0f, 1.25f}, 0.34f, false},
                      ProbeCase{"box: reaching a corner", {0.75f, 0.0f, 1.25f}, 0.36f, true},
                      ProbeCase{"box: centre inside", {0.1f, 0.2f, 0.3f}, 0.01f, true},
                      ProbeCase{"capsule: beside its side", {10.55f, 0.6f, 0.0f}, 0.26f, true},
                      ProbeCase{"capsule: short of its side", {10.55f, 0.6f, 0.0f}, 0.24f, false},
                      ProbeCase{"capsule: over its cap", {10.0f, 1.25f, 0.0f}, 0.26f, true},
                      ProbeCase{"capsule: short of its cap", {10.0f, 1.25f, 0.0f}, 0.24f, false},
                      ProbeCase{"capsule: inside its box, outside its cap", {10.3f, 1.1f, 0.0f}, 0.15f, false},
                      ProbeCase{"sphere: touching", {-10.0f, 0.0f, 1.0f}, 0.51f, true},
                      ProbeCase{"sphere: apart", {-10.0f, 0.0f, 1.0f}, 0.49f, false},
                      ProbeCase{"ground: above it", {30.0f, -4.0f, 30.0f}, 0.9f, false},
                      ProbeCase{"ground: reaching it", {30.0f, -4.0f, 30.0f}, 1.1f, true},
                      ProbeCase{"ground: under it", {30.0f, -50.0f, 30.0f}, 0.1f, true}),
    ::zf::test::CaseName());

TEST_F(OverlapTest, LayerMaskSelectsTheBall) {
  constexpr int kBallLayer = 8;
  BallDef def;
  def.position = {1.0f, 0.0f, 0.0f};
  def.layer = kBallLayer;
  def.useGravity = false;
  GameObject& ball = Ball(def);
  Ground();

  // The catch query: only the ball's layer, whatever else is in reach.
  auto found = physics.OverlapSphere(Vector3(0.0f), 2.0f, LayerBit(kBallLayer));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(&found[0]->gameObject(), &ball);
  // A caller that finds a collider gets from it to the body it belongs to, without a separate
  // lookup.
  EXPECT_EQ(found[0]->attachedRigidbody(), &BodyOf(ball));
  EXPECT_TRUE(physics.OverlapSphere(Vector3(0.0f), 2.0f, LayerBit(kBallLayer + 1)).empty());
  // The second hit is the ground, whose surface passes through the query's centre. It shows that
  // the mask, not distance, kept it out of the first query.
  EXPECT_EQ(physics.OverlapSphere(Vector3(0.0f), 2.0f, kAllLayers).size(), 2u);
  // Radius: the ball's surface is 0.78 from the query's centre.
  EXPECT_TRUE(physics.OverlapSphere(Vector3(0.0f), 0.77f, LayerBit(kBallLayer)).empty());
  EXPECT_EQ(physics.OverlapSphere(Vector3(0.0f), 0.79f, LayerBit(kBallLayer)).size(), 1u);

  // A layer changed after registration counts at once.
  ball.layer = 2;
  // The layer is a plain field written without any call to the physics, so the query has to read
  // it from the object each time and not rely on a value stored at registration.
  EXPECT_TRUE(physics.OverlapSphere(Vector3(0.0f), 2.0f, LayerBit(kBallLayer)).empty());
}

TEST_F(OverlapTest, DisabledInactiveAndDestroyedCollidersAreSkipped) {
  GameObject& a = Box("A", Vector3(0.0f), Vector3(1.0f));
  GameObject& b = Box("B", {0.2f, 0.0f, 0.0f}, Vector3(1.0f));
  GameObject& c = Box("C", {-0.2f, 0.0f, 0.0f}, Vector3(1.0f));
  // All three boxes contain the origin. This baseline makes the empty result below meaningful:
  // each box is missing because of what was done to it, not because it was out of reach.
  ASSERT_EQ(physics.OverlapSphere(Vector3(0.0f), 0.1f, kAllLayers).size(), 3u);

  a.GetComponent<BoxCollider>()->SetEnabled(false);
  b.SetActive(false);
  // No step follows, so the destroyed object's collider must be gone from queries at once. The
  // reference c must not be used after this.
  world.Destroy(&c);
  EXPECT_TRUE(physics.OverlapSphere(Vector3(0.0f), 0.1f, kAllLayers).empty());

  a.GetComponent<BoxCollider>()->SetEnabled(true);
  b.SetActive(true);
  // A and B register again when switched back on; C stays gone.
  EXPECT_EQ(physics.OverlapSphere(Vector3(0.0f), 0.1f, kAllLayers).size(), 2u);
}

TEST_F(OverlapTest, TriggersAnswerQueriesButNeverBlock) {
  Ground();
  Build("Zone", {0.0f, 1.0f, 0.0f}, [](GameObject& o) {
    auto& box = o.AddComponent<BoxCollider>();
    box.size = {4.0f, 0.2f, 4.0f};
    box.isTrigger = true;
  });
  BallDef def;
  def.position = {0.0f, 2.0f, 0.0f};
  GameObject& ball = Ball(def);
  // The zone is the only hit: the ball's lowest point is at 1.78 and the ground is a full unit
  // below the probe.
  EXPECT_EQ(physics.OverlapSphere({0.0f, 1.0f, 0.0f}, 0.1f, kAllLayers).size(), 1u);
  // In 0.6 seconds a free fall covers about 1.77 units, enough to bring the centre down near the
  // ground. A ball held by the zone, whose top is at 1.1, would stay at 1.32 or above.
  Steps(30);
  EXPECT_LT(ball.transform().position().y, 0.5f);  // fell through the trigger
}

TEST_F(OverlapTest, QueriesSeeTheCurrentTransformAndScale) {
  GameObject& box = Box("Box", Vector3(0.0f), Vector3(1.0f));
  box.transform().localScale = {4.0f, 1.0f, 1.0f};
  box.transform().SetPosition({5.0f, 0.0f, 0.0f});
  // The scale is taken up when the physics next looks at the static collider.
  physics.Step(0.02f);
  // Scaled to a length of 4 and centred on x = 5, the box ends at x = 7. This probe starts inside
  // it, while the next one reaches back only to 7.1.
  EXPECT_EQ(physics.OverlapSphere({6.9f, 0.0f, 0.0f}, 0.1f, kAllLayers).size(), 1u);
  EXPECT_TRUE(physics.OverlapSphere({7.2f, 0.0f, 0.0f}, 0.1f, kAllLayers).empty());
  // The box used to cover the origin, so this fails if a copy stays behind at the old place.
  EXPECT_TRUE(physics.OverlapSphere(Vector3(0.0f), 0.4f, kAllLayers).empty());
}

// Measures the shapes directly from the components and a given scale; the world here has no
// physics attached. A sphere grows with the largest of the three axes: 0.5 × 3 = 1.5.
TEST(ColliderGeometry, ScaleTakesTheLargestAxisForRoundShapes) {
  World world;
  GameObject& o = world.CreateObject("Shapes");
  auto& sphere = o.AddComponent<SphereCollider>();
  sphere.radius = 0.5f;
  auto& capsule = o.AddComponent<CapsuleCollider>();
  capsule.radius = 0.5f;
  capsule.height = 3.0f;
  const Vector3 scale(2.0f, 3.0f, 1.0f);
  EXPECT_FLOAT_EQ(physics::MeasureCollider(sphere, scale).radius, 1.5f);
  const physics::ShapeDims c = physics::MeasureCollider(capsule, scale);
  // The capsule's radius follows the larger of x and z only: 0.5 × 2 = 1. The y scale of 3
  // stretches just its height, to 9.
  EXPECT_FLOAT_EQ(c.radius, 1.0f);
  // Half the scaled height less the radius, which is the distance from the middle to a cap's
  // centre.
  EXPECT_FLOAT_EQ(c.halfSegment, 4.5f - 1.0f);
  capsule.height = 0.5f;  // shorter than its diameter: a sphere
  // Half the height less the radius would be 0.25 - 0.5, so the result is held at zero instead of
  // going negative.
  EXPECT_FLOAT_EQ(physics::MeasureCollider(capsule, Vector3(1.0f)).halfSegment, 0.0f);
}

}  // namespace
}  // namespace zf::testing
