/*
 * Pins the sign and range conventions of the math helpers, then checks that transforms combine
 * position, rotation and scale by them. Rotations are compared by where they carry an axis, since
 * a quaternion and its negation are the same rotation and would fail a comparison by components.
 * Forward is +Z, up is +Y and angles are in degrees.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace zf {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathConventions, YawIsClockwiseFromAboveWithZeroFacingForward) {
  struct Case {
    float yaw;
    Vector3 facing;
  } cases[] = {{0, {0, 0, 1}}, {90, {1, 0, 0}}, {180, {0, 0, -1}}, {-90, {-1, 0, 0}}};
  for (auto c : cases) {
    SCOPED_TRACE(c.yaw);
    ExpectNear(math::YawRotation(c.yaw) * Vector3(0, 0, 1), c.facing);
    ExpectNear(math::Euler(0, c.yaw, 0) * Vector3(0, 0, 1), c.facing);
    // The difference is wrapped so that a whole turn counts as zero: an answer of 270 for the -90
    // case would pass too.
    EXPECT_NEAR(math::WrapAngle(math::YawOf(c.facing) - c.yaw), 0.0f, 1e-3f);
  }
}

TEST(MathConventions, PositivePitchLooksDown) { ExpectNear(math::Euler(90, 0, 0) * Vector3(0, 0, 1), {0, -1, 0}); }

TEST(MathConventions, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{10, 20, 30}, {350, 0, 0}, {45, 270, 5}, {0, 135, 0}};
  for (auto e : cases) {
    SCOPED_TRACE(e.x * 1000 + e.y);
    const Vector3 back = math::EulerAngles(math::Euler(e));
    // Different angle triples can describe one rotation, so the angles themselves are not
    // compared. Forward and up together fix the rotation.
    ExpectNear(math::Euler(back) * Vector3(0, 0, 1), math::Euler(e) * Vector3(0, 0, 1));
    ExpectNear(math::Euler(back) * Vector3(0, 1, 0), math::Euler(e) * Vector3(0, 1, 0));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
}

TEST(MathConventions, LookRotationPointsForwardEvenStraightUp) {
  ExpectNear(math::LookRotation({1, 0, 0}) * Vector3(0, 0, 1), {1, 0, 0});
  ExpectNear(math::LookRotation({0, 0, -3}) * Vector3(0, 1, 0), {0, 1, 0});
  // Straight up is parallel to the default up, so their cross product is zero and gives no right
  // vector. The test fixes the forward alone and leaves the roll open.
  ExpectNear(math::LookRotation({0, 5, 0}) * Vector3(0, 0, 1), {0, 1, 0});
  const Quaternion id = math::LookRotation({0, 0, 0});
  ExpectNear(id * Vector3(0, 0, 1), {0, 0, 1});
}

// Over many random directions and ups: a unit rotation whose forward is the direction and
// whose right lies flat to the up, with the up on the up's side.
TEST(MathConventions, LookRotationIsAUnitRotationAlongTheDirection) {
  Random rng(3);
  for (int i = 0; i < 2000; ++i) {
    const Vector3 forward(rng.Range(-5.0f, 5.0f), rng.Range(-5.0f, 5.0f), rng.Range(-5.0f, 5.0f));
    const Vector3 up = i % 2 ? Vector3(0, 1, 0) : Vector3(rng.Range(-1.0f, 1.0f), 1.0f, rng.Range(-1.0f, 1.0f));
    // Skips pairs within about 0.6 degrees of parallel (sine below 0.01), where the right vector
    // is badly determined.
    if (glm::length(glm::cross(forward, up)) < 0.01f * glm::length(forward) * glm::length(up)) continue;
    SCOPED_TRACE(i);
    const Quaternion q = math::LookRotation(forward, up);
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    ExpectNear(q * Vector3(0, 0, 1), glm::normalize(forward), 1e-6f);
    EXPECT_NEAR(glm::dot(q * Vector3(1, 0, 0), up), 0.0f, 1e-5f);
    EXPECT_GT(glm::dot(q * Vector3(0, 1, 0), up), 0.0f);
  }
}

TEST(MathHelpers, SmoothingMovesAFractionAndNeverOvershoots) {
  EXPECT_FLOAT_EQ(math::Smooth(1.0f, 0.25f, 0.016f, 5.0f), 1.0f + (0.25f - 1.0f) * 0.08f);
  EXPECT_FLOAT_EQ(math::Smooth(1.0f, 0.25f, 1.0f, 5.0f), 0.25f);
  EXPECT_EQ(math::SafeNormalize(Vector3(0.000001f, 0, 0)), Vector3(0.0f));
  EXPECT_FLOAT_EQ(math::RoundHalfToEven(2.5f), 2.0f);
  EXPECT_FLOAT_EQ(math::RoundHalfToEven(3.5f), 4.0f);
  EXPECT_FLOAT_EQ(math::DeltaAngle(350, 10), 20.0f);
}

TEST(TransformHierarchy, ChildFollowsParentPositionRotationAndScale) {
  World world;
  GameObject& parent = world.CreateObject("P");
  GameObject& child = world.CreateObject("C", &parent);
  parent.transform().localPosition = {10, 0, 0};
  parent.transform().localRotation = math::YawRotation(90);
  parent.transform().localScale = Vector3(2.0f);
  child.transform().localPosition = {0, 0, 1};
  // Scale, then rotation, then position: (0,0,1) becomes (0,0,2), yaw 90 turns it to (2,0,0), and
  // the parent's place gives (12,0,0).
  ExpectNear(child.transform().position(), {12, 0, 0});
  ExpectNear(child.transform().forward(), {1, 0, 0});
  child.transform().SetPosition({10, 4, 0});
  // The way back: (0,4,0) from the parent, unchanged by a turn about Y, halved by the scale.
  ExpectNear(child.transform().localPosition, {0, 2, 0});
  child.SetParent(nullptr);
  ExpectNear(child.transform().position(), {10, 4, 0});
  ExpectNear(child.transform().forward(), {1, 0, 0});
}

}  // namespace
}  // namespace zf
