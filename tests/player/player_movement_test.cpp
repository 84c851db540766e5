// The user's avatar on the move, driven by scripted touches: the joystick's half of the screen,
// sprint and stamina, speed while charging, the countdown freeze, the camera-relative
// direction, facing, control panels and camera offsets.

#include <gtest/gtest.h>

#include "engine/animation.h"
#include "player/player_scene.h"

namespace zf::test {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// Puts a finger down at `from`, then holds it at `from + offset` for `seconds`.
void HoldStick(PlayerScene& s, Vector2 from, Vector2 offset, double seconds, int finger = 0) {
  s.input().TouchDown(finger, from);
  s.tw.Step();
  s.input().TouchMove(finger, from + offset);
  s.tw.RunFor(seconds);
}

TEST(PlayerMovement, TheJoystickOpensOnlyLeftOfTheIntegerHalfWidth) {
  struct Case {
    int width;
    float x;
    bool opens;
  };
  for (const Case c : {Case{1280, 639.0f, true}, Case{1280, 640.0f, false}, Case{1281, 639.9f, true},
                       Case{1281, 640.0f, false}, Case{1281, 640.4f, false}}) {
    PlayerScene s;
    s.input().SetScreenSize(c.width, 720);
    s.input().TouchDown(4, {c.x, 200.0f});
    s.tw.Step();
    EXPECT_EQ(s.player->isTouching, c.opens) << c.width << " " << c.x;
    EXPECT_EQ(s.player->activeTouchId, c.opens ? 4 : -1);
    if (c.opens) {
      EXPECT_EQ(s.player->startTouchPos, Vector2(c.x, 200.0f));
      EXPECT_NEAR(glm::distance(s.rig.ring->GetScreenRect().center(), Vector2(c.x, 200.0f)), 0.0f, 1e-3);
    }
  }
}

TEST(PlayerMovement, SprintNeedsMoreThan98PercentDeflectionAndBreath) {
  struct Case {
    float deflection;
    float stamina;
    bool sprint;
  };
  // Below 0.1 stamina the out-of-breath check fires before the sprint is decided and locks it,
  // so in play the 0.05 floor (see PlayerRules) is never what stops a sprint.
  for (const Case c : {Case{0.98f, 1.0f, false}, Case{0.99f, 1.0f, true}, Case{1.5f, 0.11f, true},
                       Case{1.5f, 0.09f, false}, Case{0.5f, 1.0f, false}}) {
    PlayerScene s;
    // At scale 1 the ring is 300 pixels wide: a radius of exactly 150.
    s.input().SetScreenSize(1920, 1080);
    s.player->staminaRecovery = 0.0f;  // so the stamina is exactly the one set when sprint is decided
    s.player->staminaDecay = 0.0f;
    s.player->stamina = c.stamina;
    ASSERT_EQ(s.rig.StickRadius(), 150.0f);
    HoldStick(s, {300, 300}, {c.deflection * 150.0f, 0.0f}, 0.1);
    EXPECT_EQ(s.player->isSprinting, c.sprint) << c.deflection << " " << c.stamina;
    EXPECT_TRUE(s.player->isRunning);
    EXPECT_FLOAT_EQ(s.player->targetSpeed, c.sprint ? 12.0f * 1.3f : 12.0f);
  }
}

TEST(PlayerMovement, EachTouchMeasuresTheStickAgainstTheRingAsPlacedThen) {
  PlayerScene s;
  s.player->staminaRecovery = 0.0f;
  s.player->staminaDecay = 0.0f;
  s.input().SetScreenSize(1920, 1080);
  ASSERT_EQ(s.rig.StickRadius(), 150.0f);
  HoldStick(s, {300, 300}, {100.0f, 0.0f}, 0.1);
  EXPECT_FALSE(s.player->isSprinting) << "two thirds of the 150-pixel reach";
  s.input().TouchUp(0);
  s.tw.Step();
  // A smaller screen halves the ring: the same drag is now past its edge.
  s.input().SetScreenSize(960, 540);
  ASSERT_EQ(s.rig.StickRadius(), 75.0f);
  HoldStick(s, {300, 300}, {100.0f, 0.0f}, 0.1);
  EXPECT_TRUE(s.player->isSprinting);
}

TEST(PlayerMovement, ChargingRunsAtFivePercentAndAGoalkeeperAtHalfOfThat) {
  for (const bool keeper : {false, true}) {
    PlayerScene s;
    s.player->isGoalKeeper = keeper;
    s.player->hasBallInHand = keeper;
    s.GiveBall();
    s.player->StartKickCharge();
    ASSERT_TRUE(s.player->isChargingKick);
    HoldStick(s, {300, 300}, {40.0f, 0.0f}, 0.1);
    EXPECT_FLOAT_EQ(s.player->targetSpeed, keeper ? 12.0f * 0.025f : 12.0f * 0.05f) << "keeper " << keeper;
  }
}

TEST(PlayerMovement, SprintDrainsStaminaUntilTheBreathCheckLocksIt) {
  PlayerScene s;
  // With the default drain (0.2/s) a sprint levels off at half stamina, where recovery rises
  // to 0.3/s; a view that drains faster runs out of breath.
  s.player->staminaDecay = 0.5f;
  const float r = s.rig.StickRadius();
  s.input().TouchDown(0, {300, 300});
  s.tw.Step();
  s.input().TouchMove(0, {300 + 2 * r, 300});
  ASSERT_TRUE(s.tw.RunUntil([&] { return s.player->stamina < 0.1f; }, 20.0));
  // The first check below 0.1 stamps the out-of-breath time; sprint is locked 3 s after it.
  s.tw.RunFor(0.1);
  const double stamp = s.player->lastStaminaFinishTime;
  EXPECT_NEAR(stamp, s.Now(), 0.2);
  EXPECT_FALSE(s.player->isSprinting);
  EXPECT_TRUE(s.player->isRunning);
  EXPECT_FLOAT_EQ(s.player->targetSpeed, 12.0f);
  // Idle recovery (5x) brings stamina back; sprint returns only after the lock.
  s.tw.RunFor(2.5);
  EXPECT_FALSE(s.player->isSprinting);
  EXPECT_GT(s.player->stamina, 0.1f);
  s.tw.RunFor(0.6);
  EXPECT_TRUE(s.player->isSprinting);
}

TEST(PlayerMovement, TheStickRunsRelativeToTheCameraYaw) {
  PlayerScene s;
  s.rig.cameraController->yaw = 90.0f;
  const Vector3 start = s.AvatarPosition();
  HoldStick(s, {300, 300}, {0.0f, 50.0f}, 1.0);  // stick up
  const Vector3 moved = s.AvatarPosition() - start;
  EXPECT_GT(moved.x, 3.0f);
  EXPECT_NEAR(moved.z, 0.0f, 0.05f);
  EXPECT_FLOAT_EQ(s.player->dir.z, 1.0f);
  // The facing has turned toward the motion.
  EXPECT_NEAR(s.rig.body->transform().eulerAngles().y, 90.0f, 1.0f);
  // The knob is clamped to the ring and the pointer turns toward the offset.
  EXPECT_NEAR(s.rig.knob->anchoredPosition.y * s.rig.knob->canvas()->scaleFactor(), 50.0f, 1e-3);
  s.input().TouchMove(0, {300.0f + 500.0f, 300.0f});
  s.tw.Step();
  EXPECT_NEAR(glm::length(s.rig.knob->anchoredPosition) * s.rig.knob->canvas()->scaleFactor(), s.rig.StickRadius(),
              1e-2);
  EXPECT_NEAR(math::WrapAngle(math::EulerAngles(s.rig.pointer->transform().localRotation).z), -90.0f, 1e-2);
  EXPECT_GT(s.rig.pointerImage->color.a, 0.1f);
}

TEST(PlayerMovement, LiftingTheFingerStopsAtOnceWhileTheTargetSpeedDecays) {
  PlayerScene s;
  HoldStick(s, {300, 300}, {50.0f, 0.0f}, 1.0);
  const float speed = s.player->currentSpeed;
  EXPECT_GT(speed, 10.0f);
  s.input().TouchUp(0);
  s.tw.Step();
  EXPECT_FALSE(s.player->isTouching);
  EXPECT_EQ(s.player->activeTouchId, -1);
  EXPECT_EQ(s.rig.knob->anchoredPosition, s.player->originalHandlePos);
  EXPECT_EQ(s.rig.pointerImage->color.a, 0.0f);
  const Vector3 at = s.AvatarPosition();
  s.tw.Step();
  EXPECT_EQ(s.AvatarPosition(), at);  // no direction of motion
  EXPECT_LT(s.player->targetSpeed, 12.0f);
  EXPECT_GT(s.player->targetSpeed, 10.0f);
  // Touching again resumes from the remaining speed, not from standstill.
  HoldStick(s, {300, 300}, {50.0f, 0.0f}, kFrame);
  EXPECT_GT(s.player->currentSpeed, 0.5f * speed);
}

TEST(PlayerMovement, DuringTheCountdownTheStickMovesButTheAvatarDoesNot) {
  PlayerScene s;
  s.controller->countDown = 2;
  Animator& anim = s.rig.avatar->AddComponent<Animator>();
  s.player->animator = &anim;
  const Vector3 start = s.AvatarPosition();
  s.player->stamina = 0.5f;
  HoldStick(s, {300, 300}, {50.0f, 0.0f}, 0.5);
  EXPECT_EQ(s.AvatarPosition(), start);
  EXPECT_TRUE(s.player->isTouching);
  EXPECT_TRUE(s.player->isRunning);
  EXPECT_GT(s.player->stamina, 0.5f);
  EXPECT_FALSE(anim.GetBool("Running"));  // parameters keep their last values
  s.controller->countDown = 0;
  s.tw.RunFor(0.3);
  EXPECT_GT(glm::distance(s.AvatarPosition(), start), 1.0f);
  EXPECT_TRUE(anim.GetBool("Running"));
}

TEST(PlayerMovement, OnlyTheFirstLeftFingerSteersAndOthersAddRecovery) {
  PlayerScene s;
  s.player->stamina = 0.5f;
  s.input().TouchDown(0, {300, 300});
  s.input().TouchDown(1, {200, 200});
  s.tw.Step();
  EXPECT_EQ(s.player->activeTouchId, 0);
  s.input().TouchMove(1, {260, 200});  // the second finger pushes right: ignored
  s.input().TouchMove(0, {300, 360});  // the first pushes up
  s.tw.Step();
  EXPECT_FLOAT_EQ(s.player->dir.z, 1.0f);
  EXPECT_FLOAT_EQ(s.player->dir.x, 0.0f);
  // Recovery: 5 × base for a non-sprinting avatar, plus the base once per extra finger.
  const float before = s.player->stamina;
  s.tw.Step();
  EXPECT_NEAR(s.player->stamina - before, kFrame * 0.1f * 5.0f + kFrame * 0.1f, 1e-5);
}

TEST(PlayerMovement, ControlPanelsAndCameraOffsetsFollowTheRoleAndPerspective) {
  PlayerScene s;
  s.player->centerCameraOffset = {0, 1, 0};
  s.player->keeperCameraOffset = {0, 2, 0};
  s.player->playerCameraOffset = {0.75f, 0, 0};
  s.tw.Step();
  EXPECT_TRUE(s.rig.playerControls->activeSelf());
  EXPECT_FALSE(s.rig.keeperControls->activeSelf());
  EXPECT_EQ(s.rig.cameraHolder->transform().localPosition, Vector3(0, 1, 0));
  EXPECT_NEAR(glm::distance(s.rig.catcher->BallPoint(), s.rig.catchPoint->transform().position()), 0.0f, 1e-5);

  s.player->isGoalKeeper = true;
  s.tw.Step();
  EXPECT_TRUE(s.rig.keeperControls->activeSelf());
  EXPECT_FALSE(s.rig.playerControls->activeSelf());
  EXPECT_TRUE(s.rig.catchPad->activeSelf());
  EXPECT_FALSE(s.rig.keeperShoot->activeSelf());
  EXPECT_EQ(s.rig.cameraHolder->transform().localPosition, Vector3(0, 1, 0));  // "Center" for a keeper too

  s.player->hasBallInHand = true;
  Settings::CameraPerspective = "Side";
  s.tw.RunFor(0.6);
  EXPECT_FALSE(s.rig.catchPad->activeSelf());
  EXPECT_TRUE(s.rig.keeperShoot->activeSelf());
  EXPECT_EQ(s.rig.cameraHolder->transform().localPosition, Vector3(0, 2, 0));
  const Vector3 snap = s.player->keeperSnapTransform.transform()->position();
  EXPECT_NEAR(glm::distance(s.rig.catcher->BallPoint(), snap), 0.0f, 1e-5);

  s.player->isGoalKeeper = false;
  s.tw.Step();
  EXPECT_EQ(s.rig.cameraHolder->transform().localPosition, Vector3(0.75f, 0, 0));
}

TEST(PlayerMovement, TheBallArrowPointsAtTheBallAndHidesNearIt) {
  PlayerScene s;
  s.ball->transform().SetPosition({10.0f, 0.35f, 0.0f});
  s.tw.Step();
  EXPECT_TRUE(s.rig.arrow->activeSelf());
  EXPECT_NEAR(s.rig.arrow->transform().eulerAngles().y, 90.0f, 1.0f);
  s.ball->transform().SetPosition(s.rig.arrow->transform().position() + Vector3(0.5f, 0.0f, 0.5f));
  s.tw.Step();
  EXPECT_FALSE(s.rig.arrow->activeSelf());
}

TEST(PlayerMovement, AKickOffResetFillsStaminaStopsAndReleasesTheStick) {
  PlayerScene s;
  HoldStick(s, {300, 300}, {50.0f, 0.0f}, 0.5);
  s.player->stamina = 0.2f;
  s.rig.team->onResetEvent.Invoke();
  EXPECT_EQ(s.player->stamina, 1.0f);
  EXPECT_EQ(s.player->currentSpeed, 0.0f);
  EXPECT_EQ(s.player->targetSpeed, 0.0f);
  EXPECT_FALSE(s.player->isTouching);
  EXPECT_EQ(s.rig.ring->anchoredPosition, s.player->originalCirclePos);
  EXPECT_EQ(s.rig.team->username, "Guest");  // the signed-in user's name, taken at creation
}

TEST(PlayerMovement, GameOverOnlyClearsTheRunningFlags) {
  PlayerScene s;
  HoldStick(s, {300, 300}, {50.0f, 0.0f}, 0.3);
  s.controller->isGameOver = true;
  const Vector3 at = s.AvatarPosition();
  s.tw.RunFor(0.3);
  EXPECT_EQ(s.AvatarPosition(), at);
  EXPECT_FALSE(s.player->isRunning);
}

}  // namespace
}  // namespace zf::test
