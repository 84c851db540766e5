/*
 * Drives a CameraController with scripted touches and hand-set fields, then checks its yaw and
 * pitch, the rig's rotation and position, and the camera's field of view. A drag changes yaw and
 * pitch, and the rig eases after them. A focus request also turns the yaw, while the goal framing
 * turns only the rig and leaves the yaw, which is the joystick's frame, alone. Look locks, focus
 * windows and the ball follow are timed, so the tests run the world past them before the next
 * check. Settings are shared by the whole process and are put back around each test.
 */
#include "player/camera_controller.h"

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "match/game_controller.h"
#include "platform/http.h"
#include "player/player.h"
#include "rules/settings.h"
#include "rules/team_player.h"
#include "support/test_world.h"
#include "ui/popup_manager.h"

namespace zf {
namespace {

class CameraControllerTest : public ::testing::Test {
 protected:
  CameraControllerTest() {
    Settings::ResetToDefaults();
    rig = &tw.Create("CameraRig");
    camera = &tw.Create("Camera", rig);
    // Two units above the rig's root. The focus point and the first score points are also at
    // height 2, so framing them needs no pitch.
    camera->transform().localPosition = {0.0f, 2.0f, 0.0f};
    cam = &camera->AddComponent<Camera>();
    avatar = &tw.Create("Avatar");
    temp = &tw.Create("Temp");
    cc = &tw.Create("CameraController").AddComponent<CameraController>();
    cc->originEntity = ObjectRef(rig);
    cc->playerEntity = ObjectRef(avatar);
    cc->tempTransform = ObjectRef(temp);
    cc->cameraTransform = ObjectRef(camera);
    cc->cameraEntity = cam;
    // No focus request yet (the window at game time 0 would point the rig at the centre spot),
    // and past the look lock that the stamp 0 holds for the first half second.
    cc->lastCameraFocusTime = -10.0;
    tw.RunFor(0.6);
  }
  ~CameraControllerTest() override { Settings::ResetToDefaults(); }

  /// A finger that goes down at `from` and moves by `by` one frame later.
  void Drag(Vector2 from, Vector2 by, int finger = 0) {
    // Each event gets a frame of its own: the controller has to see the finger down before a move
    // can count as a drag, and see it lifted before the same id starts another.
    tw.services.input.TouchDown(finger, from);
    tw.Step();
    tw.services.input.TouchMove(finger, from + by);
    tw.Step();
    tw.services.input.TouchUp(finger);
    tw.Step();
  }

  test::TestWorld tw;
  GameObject* rig = nullptr;
  GameObject* camera = nullptr;
  Camera* cam = nullptr;
  GameObject* avatar = nullptr;
  GameObject* temp = nullptr;
  CameraController* cc = nullptr;
};

TEST_F(CameraControllerTest, AHundredPixelDragTurnsBySensitivityTimesTheLookFactor) {
  struct Case {
    int setting;
    bool justSwiped;
    float degrees;
  };
  // A pixel turns 0.2 degrees times 1.01 + setting / 100. For 100 pixels, setting 0 gives 20 *
  // 1.01 = 20.2, setting 100 gives 20 * 2.01 = 40.2, and setting -100 still gives 20 * 0.01 = 0.2,
  // so the look never locks up completely.
  for (const Case c : {Case{0, false, 20.2f}, Case{100, false, 40.2f}, Case{-100, false, 0.2f}, Case{0, true, 0.0f}}) {
    Settings::Sensitivity = c.setting;
    if (c.justSwiped) cc->disableLook = tw.world.time().gameTime();
    const float before = cc->yaw;
    Drag({1000, 300}, {100, 0});
    EXPECT_NEAR(cc->yaw - before, c.degrees, 1e-3) << "setting " << c.setting << " swiped " << c.justSwiped;
    // Outlasts the half-second look lock, so a stamp set in one case cannot block the next.
    tw.RunFor(0.6);
  }
}

TEST_F(CameraControllerTest, PitchStaysWithinItsLimits) {
  Drag({1000, 300}, {0, -1000});
  EXPECT_FLOAT_EQ(cc->pitch, 80.0f);
  Drag({1000, 300}, {0, 3000});
  EXPECT_FLOAT_EQ(cc->pitch, -80.0f);
  // The drag before asked for about 606 degrees downward. The pitch stored is the clamped one, so
  // turning back works at once, without first undoing the excess.
  Drag({1000, 300}, {0, -100});
  EXPECT_NEAR(cc->pitch, -80.0f + 20.2f, 1e-3);
}

TEST_F(CameraControllerTest, OnlyTouchesThatBeginRightOfTheHalfWidthLook) {
  const float before = cc->yaw;
  Drag({640, 300}, {200, 0});  // exactly on the half
  Drag({600, 300}, {300, 0});  // from the left half across to the right
  EXPECT_FLOAT_EQ(cc->yaw, before);
  // Half of 1281 in whole pixels is 640, so a touch at 640.5 lies to the right of it. With an
  // exact half of 640.5 it would sit on the border and be ignored, like the first drag.
  tw.services.input.SetScreenSize(1281, 720);
  Drag({640.5f, 300}, {100, 0});  // an odd width halves to 640
  EXPECT_NEAR(cc->yaw - before, 20.2f, 1e-3);
}

TEST_F(CameraControllerTest, TheFirstLookFingerHoldsTheDragUntilItLifts) {
  ScriptedInput& in = tw.services.input;
  const float before = cc->yaw;
  in.TouchDown(0, {900, 300});
  in.TouchDown(1, {1100, 300});
  tw.Step();
  in.TouchMove(1, {1200, 300});  // the second finger does not turn the camera
  tw.Step();
  EXPECT_FLOAT_EQ(cc->yaw, before);
  // Fifty pixels give 10.1 degrees. The 100 pixels the second finger moved were not saved up for
  // later.
  in.TouchMove(0, {950, 300});
  tw.Step();
  EXPECT_NEAR(cc->yaw - before, 10.1f, 1e-3);
  EXPECT_EQ(cc->rotatingTouchId, 0);
  // The second finger is still down, yet it does not inherit the drag: the id goes back to -1.
  in.TouchUp(0);
  tw.Step();
  EXPECT_FALSE(cc->rotating);
  EXPECT_EQ(cc->rotatingTouchId, -1);
}

TEST_F(CameraControllerTest, AFocusRequestSwingsTheYawForThreeQuartersOfASecond) {
  cc->SetCameraFocusPosition({10.0f, 2.0f, 0.0f});
  tw.Step();
  EXPECT_NEAR(cc->yaw, 90.0f, 1e-3);  // the joystick's frame turns at once
  Drag({1000, 300}, {100, 0});        // ignored while focusing
  EXPECT_NEAR(cc->yaw, 90.0f, 1e-3);
  tw.RunFor(0.5);
  EXPECT_NEAR(math::EulerAngles(rig->transform().rotation()).y, 90.0f, 0.5f);
  // Together with the earlier frames this passes the 0.75 s focus window, so the next drag counts
  // again and adds its 20.2 degrees to 90.
  tw.RunFor(0.3);
  Drag({1000, 300}, {100, 0});
  EXPECT_NEAR(cc->yaw, 110.2f, 1e-3);
}

TEST_F(CameraControllerTest, ZoomHitDropsTheFieldOfViewAtOnceAndEasesBack) {
  ASSERT_FLOAT_EQ(cc->defaultFOV, 60.0f);
  cc->ZoomHit(-2.0f);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 58.0f);
  tw.Step();
  // A frame of 1/60 s at rate 5 closes 5/60 of the gap of 2 degrees, which gives about 58.17.
  EXPECT_NEAR(cam->fieldOfView, 58.0f + 2.0f * (5.0f / 60.0f), 1e-4);
  tw.RunFor(2.0);
  EXPECT_NEAR(cam->fieldOfView, 60.0f, 0.01f);
}

TEST_F(CameraControllerTest, AfterAGoalTheCameraWidensNearTheScorePointAndNarrowsFar) {
  GameObject& gcObject = tw.Create("Match");
  gcObject.SetActive(false);  // only its fields are read here
  auto& gc = gcObject.AddComponent<GameController>();
  GameObject& near = tw.Create("RedScore");
  near.transform().SetPosition({5.0f, 2.0f, 0.0f});
  GameObject& far = tw.Create("BlueScore");
  far.transform().SetPosition({-30.0f, 2.0f, 0.0f});
  gc.redScorePosition = ObjectRef(near);
  gc.blueScorePosition = ObjectRef(far);
  gc.isCameraFocusingScore = true;
  cc->gameController = &gc;
  const float yaw = cc->yaw;

  // The net that took the goal picks the score point: Red is 5 units away and widens the view,
  // Blue is 30 units away and narrows it.
  gc.goalNet = Side::Red;
  tw.RunFor(4.0);
  EXPECT_GT(cam->fieldOfView, 60.0f + 18.0f);
  EXPECT_NEAR(math::EulerAngles(rig->transform().rotation()).y, 90.0f, 1.0f);
  EXPECT_FLOAT_EQ(cc->yaw, yaw);  // the joystick's frame does not follow the goal framing

  gc.goalNet = Side::Blue;
  tw.RunFor(5.0);
  EXPECT_LT(cam->fieldOfView, 60.0f - 25.0f);

  // A score point almost under the camera: the framing looks down at most goalFocusMaxPitch.
  near.transform().SetPosition({0.5f, -8.0f, 0.0f});
  gc.goalNet = Side::Red;
  tw.RunFor(3.0);
  const Vector3 e = math::EulerAngles(rig->transform().rotation());
  // Wrapping gives a signed angle, so a tiny tilt below zero does not read as nearly 360.
  EXPECT_LE(math::WrapAngle(e.x), cc->goalFocusMaxPitch + 0.5f);
  EXPECT_NEAR(math::WrapAngle(e.z), 0.0f, 0.5f) << "no roll";
}

TEST_F(CameraControllerTest, APopupOrTheEndOfTheMatchFreezesTheRig) {
  GameObject& popups = tw.Create("Popups");
  popups.SetActive(false);
  auto& pm = popups.AddComponent<PopupManager>();
  cc->popupManager = &pm;
  pm.isActive = true;
  // With the avatar 10 units away a rig that still followed would move, so the check at the origin
  // means something.
  avatar->transform().SetPosition({10.0f, 1.0f, 0.0f});
  const float yaw = cc->yaw;
  Drag({1000, 300}, {100, 0});
  tw.RunFor(1.0);
  EXPECT_FLOAT_EQ(cc->yaw, yaw);
  EXPECT_EQ(rig->transform().position(), Vector3(0.0f));

  pm.isActive = false;
  tw.RunFor(1.0);
  const Vector3 p = rig->transform().position();
  // The rig eases after the avatar instead of jumping: after a second it has left the origin but
  // not yet arrived.
  EXPECT_GT(p.x, 0.5f);
  EXPECT_LT(p.x, 10.0f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);  // the root keeps its height
}

TEST_F(CameraControllerTest, ResetLooksFromTheAvatarTowardTheCentreSpotKeepingThePitch) {
  avatar->transform().SetPosition({10.0f, 1.0f, 0.0f});
  cc->pitch = 15.0f;
  // A drag and a zoom are left half done. Reset must drop both, or the old finger would keep its
  // hold on the look.
  cc->rotating = true;
  cc->rotatingTouchId = 3;
  cc->targetFOV = 40.0f;
  cc->Reset();
  // From (10, 0) toward the centre is straight along -x, a yaw of 270. No step runs after Reset,
  // so the rig itself must be turned at once too.
  EXPECT_NEAR(cc->yaw, 270.0f, 1e-3);
  EXPECT_FALSE(cc->rotating);
  EXPECT_EQ(cc->rotatingTouchId, -1);
  EXPECT_FLOAT_EQ(cc->targetFOV, cc->defaultFOV);
  const Vector3 e = math::EulerAngles(rig->transform().rotation());
  EXPECT_NEAR(e.x, 15.0f, 1e-3);
  EXPECT_NEAR(e.y, 270.0f, 1e-3);
}

// Keyboard and gamepad play: with no look input for a second the camera eases round toward the
// ball; touch play, the setting off, or fresh look input leave it where the player put it.
TEST_F(CameraControllerTest, AKeyboardPlayersCameraEasesTowardTheBallWhenNotLooking) {
  const struct {
    const char* name;
    bool keyboard;
    bool setting;
    bool lookedJustNow;
    bool follows;
  } cases[] = {{"keyboard", true, true, false, true},
               {"touch", false, true, false, false},
               {"setting off", true, false, false, false},
               {"just looked", true, true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings::CameraFollow = c.setting;
    tw.services.input.keyboardPlayer = c.keyboard;
    GameObject& ball = tw.Create("Ball");
    ball.transform().SetPosition({0.0f, 1.0f, 20.0f});  // straight ahead of yaw 0
    cc->ballEntity = ObjectRef(&ball);
    cc->yaw = 90.0f;
    // Set together with the yaw, so the rig does not go on turning toward where the previous case
    // left it.
    cc->targetRotation = math::Euler(cc->pitch, cc->yaw, 0.0f);
    if (c.lookedJustNow) {
      // A finger that goes down and lifts without moving still counts as look input and restarts
      // the one-second wait, which the half second below does not use up.
      Drag({1000.0f, 300.0f}, {0.0f, 0.0f});
    } else {
      tw.RunFor(1.1);
    }
    const float before = cc->yaw;
    tw.RunFor(0.5);
    // Measured from the new yaw back to the old one, so turning down from 90 toward the ball at 0
    // comes out positive.
    const float turned = math::DeltaAngle(cc->yaw, before);
    if (c.follows) {
      EXPECT_GT(turned, 5.0f) << "toward the ball, yaw " << cc->yaw;
      tw.RunFor(4.0);
      EXPECT_NEAR(math::DeltaAngle(cc->yaw, 0.0f), 0.0f, 2.0f) << "settles looking at it";
    } else {
      EXPECT_NEAR(turned, 0.0f, 1e-3);
    }
    tw.world.Destroy(&ball);
    tw.Step();
  }
}

TEST_F(CameraControllerTest, AKeyboardPlayersKickOffLooksAlongThePitchAtTheOpponentsGoal) {
  tw.services.input.keyboardPlayer = true;
  GameObject& gcObject = tw.Create("GameController");
  auto& gc = gcObject.AddComponent<GameController>();
  GameObject& redNet = tw.Create("RedNet");
  redNet.transform().SetPosition({24.0f, 0.0f, 0.0f});
  GameObject& blueNet = tw.Create("BlueNet");
  blueNet.transform().SetPosition({-24.0f, 0.0f, 0.0f});
  gc.redNetTransform = ObjectRef(&redNet);
  gc.blueNetTransform = ObjectRef(&blueNet);
  GameObject& userObject = tw.Create("User");
  auto& team = userObject.AddComponent<TeamPlayer>();
  team.team = Side::Blue;
  auto& player = userObject.AddComponent<Player>();
  player.teamPlayer = team;
  cc->gameController = gc;
  cc->playerController = player;
  // Off the middle line on purpose. Facing the centre spot from here would be a yaw of about 129,
  // and facing the red net about 103, so only a view parallel to the pitch gives 90.
  avatar->transform().SetPosition({-10.0f, 1.0f, 8.0f});
  cc->Reset();
  EXPECT_NEAR(math::DeltaAngle(cc->yaw, 90.0f), 0.0f, 1e-3) << "Blue attacks the Red goal at +x";
}

}  // namespace
}  // namespace zf
