// A keyboard, mouse and gamepad player reaches every action of the phone HUD: desktop events go
// through the mapper into the user's avatar, its camera and its HUD controls.

#include <gtest/gtest.h>

#include "player/player_scene.h"
#include "runtime/desktop/input_mapping.h"

namespace zf::test {
namespace {

// Fixture that puts its own mapper in place of the world's input service, so the avatar, camera
// and HUD of the scene read touches and keys from the events a test hands in. Events only queue up
// state; nothing in the game reacts until Run steps the world.
class DesktopPlayer : public ::testing::Test {
 protected:
  DesktopPlayer() { s.tw.world.services().input = &in; }

  /// Frames as the desktop loop runs them: events in, world frame, edges cleared.
  void Run(double seconds) {
    // Rounds to whole frames at 60 a second: 0.1 gives 6 and 0.5 gives 30. The loop below still
    // runs one frame for shorter times.
    const int frames = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < std::max(frames, 1); ++i) {
      in.BeginFrame(1.0f / 60.0f);
      s.tw.world.Step(1.0 / 60.0);
      in.EndFrame();
    }
  }
  void Press(Key k) { in.Handle(KeyEvent{k, true}); }
  void Release(Key k) { in.Handle(KeyEvent{k, false}); }
  // Both events arrive before a frame runs; the mapper shows the press in one frame and the
  // release in the next, so the tap is not lost.
  void Tap(Key k) {
    Press(k);
    Release(k);
  }

  PlayerScene s;
  InputMapper in{1280, 720};
};

TEST_F(DesktopPlayer, WasdRunsAndShiftSprints) {
  const Vector3 start = s.AvatarPosition();
  Press(Key::D);
  Run(0.5);
  EXPECT_TRUE(s.player->isRunning);
  EXPECT_FALSE(s.player->isSprinting);
  Press(Key::LeftShift);
  Run(0.5);
  EXPECT_TRUE(s.player->isSprinting);
  EXPECT_LT(s.player->stamina, 1.0f);
  const Vector3 moved = s.AvatarPosition() - start;
  EXPECT_GT(moved.x, 5.0f);  // screen right is world +x with the camera looking along +z
  EXPECT_NEAR(moved.z, 0.0f, 0.05f);
  Release(Key::D);
  Release(Key::LeftShift);
  Run(0.1);
  EXPECT_FALSE(s.player->isTouching);
}

TEST_F(DesktopPlayer, MouseLookTurnsTheCameraByTheDragWidth) {
  Tap(Key::Tab);
  const float yaw = s.rig.cameraController->yaw;
  in.Handle(MouseMotionEvent{{}, {60.0f, 0.0f}});
  Run(1.0 / 60.0);
  // The first motion only puts the look finger down. Its 60 pixels are carried into this frame's
  // move, so the camera sees 60 + 40 = 100 pixels, which is the drag behind the 20.2 expected
  // below.
  in.Handle(MouseMotionEvent{{}, {40.0f, 0.0f}});
  Run(1.0 / 60.0);
  EXPECT_NEAR(s.rig.cameraController->yaw - yaw, 20.2f, 1e-3);
}

TEST_F(DesktopPlayer, SwipeKeysSidestepThroughTheDribblePad) {
  struct Case {
    Key key;
    const char* swipe;
  };
  for (const Case c : {Case{Key::Q, "left"}, Case{Key::E, "right"}, Case{Key::F, "up"}, Case{Key::C, "down"}}) {
    Tap(c.key);
    // Six frames cover the whole stroke, which takes three: finger down, across the pad, up.
    Run(0.1);
    EXPECT_EQ(s.player->swipeDirection, c.swipe);
    Run(0.5);  // past the swipe lock
  }
  // A goalkeeper's dives come from the same keys, on the catch pad in the same place.
  s.player->isGoalKeeper = true;
  Run(0.1);
  Tap(Key::Q);
  Run(0.1);
  EXPECT_EQ(s.player->swipeDirection, "left");
}

TEST_F(DesktopPlayer, TheSpaceBarChargesWhileHeldAndShootsOnRelease) {
  s.GiveBall();
  Press(Key::Space);
  Run(0.4);
  EXPECT_TRUE(s.player->isChargingKick);
  Release(Key::Space);
  Run(0.8);
  EXPECT_FALSE(s.player->HasBall());
  // The power follows the seconds held, here 0.4; the tolerance is just under two frames.
  EXPECT_NEAR(s.player->kickPower, 0.4f, 0.03f);
}

TEST_F(DesktopPlayer, AMouseClickPressesTheHudsPassButton) {
  s.AddAvatar("Mate", Side::Blue, s.AvatarPosition() + Vector3(6.0f, 0.0f, 0.0f));
  Run(0.1);
  s.GiveBall();
  const Vector2 button = PlayerRig::Center(s.rig.passButton);
  // HUD positions have y up and window events y down, so a button at y 100 is clicked at 620.
  const Vector2 window(button.x, 720.0f - button.y);
  in.Handle(MouseButtonEvent{MouseButton::Left, true, window});
  in.Handle(MouseButtonEvent{MouseButton::Left, false, window});
  Run(0.1);
  ASSERT_TRUE(static_cast<bool>(s.player->passTeamMate));
  EXPECT_EQ(s.player->passTeamMate->name, "Mate");
}

TEST_F(DesktopPlayer, TheGamepadTacklesSprintsLooksAndSwipes) {
  in.Handle(GamepadButtonEvent{GamepadButton::South, true});
  Run(0.1);
  in.Handle(GamepadButtonEvent{GamepadButton::South, false});
  // The press came about 0.1 s ago, so 0.15 leaves a few frames of slack.
  EXPECT_NEAR(s.player->lastTackleTime, s.Now(), 0.15);

  // Negative LeftY is a push up. A full push sprints, while the half push below only runs.
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftY, -1.0f});
  Run(0.3);
  EXPECT_TRUE(s.player->isSprinting);
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftY, -0.5f});
  Run(0.1);
  EXPECT_TRUE(s.player->isRunning);
  EXPECT_FALSE(s.player->isSprinting);
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftY, 0.0f});

  const float yaw = s.rig.cameraController->yaw;
  in.Handle(GamepadAxisEvent{GamepadAxis::RightX, 1.0f});
  Run(0.5);
  in.Handle(GamepadAxisEvent{GamepadAxis::RightX, 0.0f});
  EXPECT_GT(s.rig.cameraController->yaw - yaw, 40.0f);

  // Gives the look finger frames to lift before the swipe begins.
  Run(0.2);
  in.Handle(GamepadButtonEvent{GamepadButton::DpadRight, true});
  in.Handle(GamepadButtonEvent{GamepadButton::DpadRight, false});
  Run(0.1);
  EXPECT_EQ(s.player->swipeDirection, "right");
}

}  // namespace
}  // namespace zf::test
