// A full-power kick (impulse 30 on a 0.45 kg ball of radius 0.22, about 67 m/s) never passes
// through a border wall or a goal post, at any angle and at every slowed fixed step
// (0.02 s × time scale).

#include <cmath>
#include <string>

#include "physics_fixture.h"
#include "support/case_name.h"

namespace zf::testing {
namespace {

constexpr float kFullPower = 30.0f;
constexpr float kBallRadius = 0.22f;
constexpr float kTimeScales[] = {1.0f, 0.25f, 0.01f};
// Steps too short for the continuous sweep (under a quarter of the radius) may sink the ball
// up to that deep into what it hits before the contact pushes it out.
constexpr float kPenetrationSlack = 0.25f * kBallRadius + 1e-3f;

Vector3 Heading(float yawFromXDeg, float elevationDeg = 0.0f) {
  const float a = yawFromXDeg * math::kDegToRad;
  const float e = elevationDeg * math::kDegToRad;
  return {std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e)};
}

GameObject& KickedBall(PhysicsTest& t, const Vector3& position, const Vector3& direction) {
  BallDef def;
  def.position = position;
  GameObject& ball = t.Build("Ball", def.position, [&](GameObject& o) {
    auto& c = o.AddComponent<SphereCollider>();
    c.radius = kBallRadius;
    c.bounciness = 0.6f;
    auto& rb = o.AddComponent<Rigidbody>();
    rb.mass = 0.45f;
    rb.continuous = true;
    o.AddComponent<ContactLog>();
  });
  BodyOf(ball).AddImpulse(direction * kFullPower);
  return ball;
}

std::string Label(float a, float b) { return "case " + std::to_string(a) + " at time scale " + std::to_string(b); }

using TunnellingTest = PhysicsTest;

TEST_F(TunnellingTest, FullPowerKickBouncesOffABorderAtEveryAngleAndStep) {
  Ground();
  // A border whose face is the plane x = 5.
  Box("Border", {5.25f, 1.5f, 0.0f}, {0.5f, 3.0f, 400.0f});
  for (float angle : {0.0f, 30.0f, 60.0f, 80.0f}) {
    for (float scale : kTimeScales) {
      GameObject& ball = KickedBall(*this, {0.0f, 1.0f, 0.0f}, Heading(angle));
      const float dt = 0.02f * scale;
      const float flight = 5.0f / std::cos(angle * math::kDegToRad) / 60.0f + 0.1f;
      for (float time = 0.0f; time < flight; time += dt) {
        physics.Step(dt);
        ASSERT_LE(ball.transform().position().x, 5.0f - kBallRadius + kPenetrationSlack) << Label(angle, scale);
      }
      // Came back with the ball's bounciness (0.6) of its speed into the wall: the step size
      // neither drains the bounce nor adds to it.
      const float into = 66.7f * std::cos(angle * math::kDegToRad);
      EXPECT_NEAR(BodyOf(ball).velocity().x, -0.6f * into, 0.03f * into) << Label(angle, scale);
      world.Destroy(&ball);
    }
  }
}

// Slow balls meet the same bounce: their contact points are found many small steps before the
// surfaces meet, which must not cost them their bounciness.
TEST_F(TunnellingTest, SlowBallBouncesOffABorderWithItsBouncinessAtEveryStep) {
  Box("Border", {5.25f, 1.5f, 0.0f}, {0.5f, 3.0f, 40.0f});
  for (float speed : {1.0f, 5.0f, 15.0f}) {
    for (float scale : kTimeScales) {
      BallDef def;
      def.position = {5.0f - kBallRadius - 0.5f, 1.0f, 0.0f};
      def.useGravity = false;
      GameObject& ball = Ball(def);
      BodyOf(ball).SetVelocity({speed, 0.0f, 0.0f});
      const float dt = 0.02f * scale;
      for (float time = 0.0f; time < 0.5f / speed + 0.05f; time += dt) physics.Step(dt);
      EXPECT_NEAR(BodyOf(ball).velocity().x, -0.6f * speed, 0.03f * speed) << Label(speed, scale);
      world.Destroy(&ball);
    }
  }
}

struct PostCase {
  const char* what;
  bool box;
  float zOffset;  // of the kick's line from the post's axis
};

class PostTunnellingTest : public PhysicsTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostTunnellingTest, FullPowerKickAtAPostIsDeflected) {
  const PostCase c = GetParam();
  constexpr float kPost = 0.06f;  // a thin post: the worst case
  Ground();
  if (c.box)
    Box("Post", {5.0f, 1.22f, 0.0f}, {2 * kPost, 2.44f, 2 * kPost});
  else
    Post("Post", 5.0f, 0.0f, kPost, 2.44f);

  for (float scale : kTimeScales) {
    GameObject& ball = KickedBall(*this, {0.0f, 1.0f, c.zOffset}, Heading(0.0f));
    const float dt = 0.02f * scale;
    for (float time = 0.0f; time < 0.15f; time += dt) physics.Step(dt);
    const Vector3 v = BodyOf(ball).velocity();
    if (c.zOffset == 0.0f) {
      EXPECT_LT(v.x, -10.0f) << c.what << Label(c.zOffset, scale);
    } else {
      // A glancing hit still turns the ball away to the side it came in on.
      EXPECT_GT(v.z * c.zOffset, 0.0f) << c.what << Label(c.zOffset, scale);
      EXPECT_GT(std::abs(v.z), 5.0f) << c.what << Label(c.zOffset, scale);
    }
    world.Destroy(&ball);
  }
}

INSTANTIATE_TEST_SUITE_P(Posts, PostTunnellingTest,
                         ::testing::Values(PostCase{"capsule post head-on", false, 0.0f},
                                           PostCase{"capsule post, glancing", false, 0.2f},
                                           PostCase{"capsule post, other side", false, -0.12f},
                                           PostCase{"box post head-on", true, 0.0f},
                                           PostCase{"box post, glancing", true, -0.2f}),
                         ::zf::test::CaseName());

// A pitch 20 × 12 closed by four borders, tall enough that only tunnelling could let a
// bouncing ball out.
class EnclosedPitchTest : public PhysicsTest {
 protected:
  static constexpr float kHalfLength = 10.0f;
  static constexpr float kHalfWidth = 6.0f;

  void SetUp() override {
    Ground();
    const float t = 0.5f;
    const float h = 12.0f;
    Box("Border", {kHalfLength + t / 2, h / 2, 0.0f}, {t, h, 2 * kHalfWidth + 2 * t});
    Box("Border", {-kHalfLength - t / 2, h / 2, 0.0f}, {t, h, 2 * kHalfWidth + 2 * t});
    Box("Border", {0.0f, h / 2, kHalfWidth + t / 2}, {2 * kHalfLength, h, t});
    Box("Border", {0.0f, h / 2, -kHalfWidth - t / 2}, {2 * kHalfLength, h, t});
  }

  bool Inside(const Vector3& p) const {
    const float reach = kBallRadius - kPenetrationSlack;
    return std::abs(p.x) <= kHalfLength - reach && std::abs(p.z) <= kHalfWidth - reach && p.y >= reach;
  }
};

TEST_F(EnclosedPitchTest, BallNeverLeavesThroughTheBorders) {
  for (float scale : {1.0f, 0.1f}) {
    for (float yaw = 0.0f; yaw < 360.0f; yaw += 15.0f) {
      for (float elevation : {0.0f, 8.0f}) {
        GameObject& ball = KickedBall(*this, {0.0f, 0.5f, 0.0f}, Heading(yaw, elevation));
        const float dt = 0.02f * scale;
        int contacts = 0;
        for (float time = 0.0f; time < 2.0f; time += dt) {
          physics.Step(dt);
          ASSERT_TRUE(Inside(ball.transform().position()))
              << "yaw " << yaw << " elevation " << elevation << " scale " << scale << " at " << time << ": "
              << ball.transform().position().x << ", " << ball.transform().position().y << ", "
              << ball.transform().position().z;
        }
        contacts = LogOf(ball).Count("Border");
        EXPECT_GE(contacts, 2) << "yaw " << yaw << " scale " << scale;  // it bounced about in there
        world.Destroy(&ball);
      }
    }
  }
}

// Straight into a corner, where two borders meet.
TEST_F(EnclosedPitchTest, CornerShotsStayIn) {
  const float corner = std::atan2(kHalfWidth, kHalfLength) * math::kRadToDeg;
  for (float scale : kTimeScales) {
    for (float yaw : {corner, 180.0f - corner, 180.0f + corner, -corner}) {
      GameObject& ball = KickedBall(*this, {0.0f, 0.5f, 0.0f}, Heading(yaw));
      const float dt = 0.02f * scale;
      for (float time = 0.0f; time < 0.5f; time += dt) {
        physics.Step(dt);
        ASSERT_TRUE(Inside(ball.transform().position())) << "yaw " << yaw << " scale " << scale;
      }
      world.Destroy(&ball);
    }
  }
}

}  // namespace
}  // namespace zf::testing
