/*
 * Runs a CameraShake component frame by frame in a simulated world and measures how far it moves
 * the camera from its resting place. The fixture sets the camera at rest and steps once; the tests
 * then request shakes, step on while sampling, and compare the samples with limits worked out from
 * intensity and elapsed time. PerlinNoise is tested by itself, without a world.
 */
#include "hud/camera_shake.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/http.h"
#include "support/test_world.h"

namespace zf {
namespace {

class CameraShakeTest : public ::testing::Test {
 protected:
  CameraShakeTest() {
    camera = &tw.Create("Camera");
    camera->transform().localPosition = rest;
    shake = &camera->AddComponent<CameraShake>();
    tw.Step();
  }
  float Offset() const { return glm::distance(camera->transform().localPosition.value(), rest); }

  test::TestWorld tw;
  const Vector3 rest{0.0f, 2.0f, -6.0f};
  GameObject* camera = nullptr;
  CameraShake* shake = nullptr;
};

TEST_F(CameraShakeTest, AShakeFadesWithinItsIntensityAndReturnsToRest) {
  shake->ShakeCamera(0.5f, 0.2f);
  EXPECT_TRUE(shake->isShaking);
  float largest = 0.0f;
  float lastHalf = 0.0f;
  // At 60 frames a second a 0.5 s shake spans 30 frames; 29 steps stay inside it, and the 0.1 s
  // run afterwards crosses its end.
  for (int frame = 0; frame < 29; ++frame) {
    tw.Step();
    largest = std::max(largest, Offset());
    // From index 18 on, 18 of the 30 frames are spent, so at most 0.4 of the intensity is left:
    // 0.2 * 0.4 = 0.08.
    if (frame >= 18) lastHalf = std::max(lastHalf, Offset());
  }
  EXPECT_GT(largest, 0.02f);
  EXPECT_LE(largest, 0.2f + 1e-6f);
  EXPECT_LE(lastHalf, 0.2f * (1.0f - 18.0f / 30.0f) + 1e-6f);  // the fade
  tw.RunFor(0.1);
  EXPECT_FALSE(shake->isShaking);
  EXPECT_EQ(camera->transform().localPosition, rest);
}

TEST_F(CameraShakeTest, ARequestDuringAShakeIsDropped) {
  shake->ShakeCamera(0.5f, 0.1f);
  tw.Step();
  shake->ShakeCamera(2.0f, 1.0f);  // stronger and longer: still dropped
  float largest = 0.0f;
  // With the earlier step this makes 41 frames, about 0.68 s: past the first shake's 0.5 s, far
  // short of the second's 2 s. Being idle by then shows that the second was not queued.
  for (int frame = 0; frame < 40; ++frame) {
    tw.Step();
    largest = std::max(largest, Offset());
  }
  EXPECT_LE(largest, 0.1f + 1e-6f);
  EXPECT_FALSE(shake->isShaking);
  EXPECT_EQ(camera->transform().localPosition, rest);
  // Once it is over, a new one runs.
  shake->ShakeCamera(0.2f, 1.0f);
  tw.Step();
  EXPECT_TRUE(shake->isShaking);
}

TEST_F(CameraShakeTest, ADecreaseFactorStretchesTheShakeAndAFixedDirectionKeepsItsLine) {
  // 0.2 s at factor 0.5 lasts 0.4 s, so the two checks of isShaking fall at about 0.32 s and 0.52
  // s.
  shake->ShakeCamera(0.2f, 0.5f, 0.5f, false);
  tw.Step();
  const Vector3 first = glm::normalize(camera->transform().localPosition - rest);
  tw.RunFor(0.3);
  EXPECT_TRUE(shake->isShaking);  // 0.2 s of shake run at half speed
  const Vector3 now = camera->transform().localPosition - rest;
  EXPECT_NEAR(glm::dot(glm::normalize(now), first), 1.0f, 1e-4);
  tw.RunFor(0.2);
  EXPECT_FALSE(shake->isShaking);
}

TEST_F(CameraShakeTest, StopShakeEndsEveryShakeAtRest) {
  shake->ShakeCamera(5.0f, 0.5f);
  shake->ShakeTrauma(1.0f, 0.1f, 10.0f, 0.5f);
  tw.RunFor(0.2);
  shake->StopShake();
  EXPECT_FALSE(shake->isShaking);
  EXPECT_EQ(camera->transform().localPosition, rest);
  // The 5 s shake would still have time left here, so an unchanged position shows that nothing
  // goes on moving the camera.
  tw.RunFor(0.2);
  EXPECT_EQ(camera->transform().localPosition, rest);
}

TEST_F(CameraShakeTest, TraumaShakesSmoothlyAndRestoresPositionAndRotation) {
  const Quaternion turned = math::Euler(5.0f, 30.0f, 0.0f);
  camera->transform().localRotation = turned;
  shake->ShakeTrauma(1.0f, 1.0f, 6.0f, 0.4f);
  EXPECT_TRUE(shake->isShaking);
  float largest = 0.0f;
  float largestTurn = 0.0f;
  float late = 0.0f;
  for (int frame = 0; frame < 30; ++frame) {
    tw.Step();
    largest = std::max(largest, Offset());
    largestTurn = std::max(largestTurn, math::Angle(camera->transform().localRotation, turned));
    if (frame >= 20) late = std::max(late, Offset());
  }
  EXPECT_GT(largest, 0.01f);
  // Each axis may reach 0.4, so the longest diagonal is 0.4 * sqrt(3), about 0.69.
  EXPECT_LE(largest, 0.4f * std::sqrt(3.0f));
  EXPECT_GT(largestTurn, 0.1f);
  // Trauma 1 recovering at 1 per second: after 20 frames the shake is scaled by 0.67^2.
  EXPECT_LE(late, 0.4f * std::sqrt(3.0f) * 0.45f);
  tw.RunFor(1.0);
  EXPECT_FALSE(shake->isShaking);
  EXPECT_EQ(camera->transform().localPosition, rest);
  EXPECT_NEAR(math::Angle(camera->transform().localRotation, turned), 0.0f, 1e-3);
}

TEST(PerlinNoise, IsSmoothRepeatableAndWithinZeroToOne) {
  float lo = 1.0f;
  float hi = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    const float x = i * 0.137f - 50.0f;
    const float y = i * 0.071f - 20.0f;
    const float v = PerlinNoise(x, y);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    EXPECT_EQ(v, PerlinNoise(x, y));
    EXPECT_LT(std::abs(PerlinNoise(x + 0.001f, y) - v), 0.01f);
  }
  EXPECT_GE(lo, 0.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, 0.3f);  // it spans most of its range
  EXPECT_GT(hi, 0.7f);
  // Gradient noise is zero at whole coordinates, which maps to 0.5, the middle of the range;
  // negative coordinates are included.
  for (int x = -3; x <= 3; ++x)
    for (int y = -3; y <= 3; ++y) EXPECT_FLOAT_EQ(PerlinNoise(static_cast<float>(x), static_cast<float>(y)), 0.5f);
}

}  // namespace
}  // namespace zf
