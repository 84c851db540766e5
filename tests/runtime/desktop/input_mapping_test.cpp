// Desktop events into the game's touches and keys: synthetic mouse, keyboard, touchscreen and
// gamepad events in, the touch list and key states that the game reads out.

#include "runtime/desktop/input_mapping.h"

#include <gtest/gtest.h>

#include "player/camera_controller.h"
#include "player/player.h"

namespace zf {
namespace {

constexpr float kDt = 1.0f / 60.0f;

class InputMappingTest : public ::testing::Test {
 protected:
  /// One frame as the desktop loop runs it, reading the touches the game would see.
  std::vector<Touch> Frame() {
    in.BeginFrame(kDt);
    std::vector<Touch> seen = in.touches();
    down = {};
    for (Key k : {Key::Space, Key::R, Key::Escape, Key::W, Key::Tab})
      down[static_cast<size_t>(k)] = in.GetKeyDown(k) ? 1 : (in.GetKeyUp(k) ? 2 : 0);
    in.EndFrame();
    return seen;
  }
  int Edge(Key k) const { return down[static_cast<size_t>(k)]; }
  void Press(Key k) { in.Handle(KeyEvent{k, true}); }
  void Release(Key k) { in.Handle(KeyEvent{k, false}); }

  // 1280 × 720: the HUD's reference units are scaled by 2/3.
  InputMapper in{1280, 720};
  const float scale = 720.0f / 1080.0f;
  std::array<int, static_cast<size_t>(Key::Count)> down{};
};

TEST_F(InputMappingTest, MovementKeysHoldAFingerOnTheLeftHalfShiftDeflectsFully) {
  const Vector2 anchor = Vector2(300.0f, 280.0f) * scale;
  const float radius = 150.0f * scale;
  Press(Key::D);
  auto t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Began);
  EXPECT_EQ(t[0].fingerId, 0);
  EXPECT_NEAR(glm::distance(t[0].position, anchor), 0.0f, 1e-3);
  EXPECT_TRUE(IsJoystickTouch(t[0].position.x, 1280));

  t = Frame();
  EXPECT_EQ(t[0].phase, TouchPhase::Moved);
  EXPECT_NEAR(glm::distance(t[0].position, anchor + Vector2(0.5f * radius, 0.0f)), 0.0f, 1e-3);
  const float walk = JoystickDeflection(t[0].position - anchor, radius);
  EXPECT_GT(walk, 0.1f);   // runs
  EXPECT_LT(walk, 0.98f);  // but does not sprint

  t = Frame();
  EXPECT_EQ(t[0].phase, TouchPhase::Stationary);  // held keys hold the finger still

  Press(Key::LeftShift);
  Press(Key::W);
  t = Frame();
  EXPECT_EQ(t[0].phase, TouchPhase::Moved);
  const Vector2 offset = t[0].position - anchor;
  EXPECT_FLOAT_EQ(JoystickDeflection(offset, radius), 1.0f);  // sprints
  EXPECT_NEAR(offset.x, offset.y, 1e-3);                      // up and right together

  Release(Key::D);
  Release(Key::W);
  t = Frame();
  EXPECT_EQ(t[0].phase, TouchPhase::Ended);
  EXPECT_TRUE(Frame().empty());
  // The arrows turn the camera: a look finger on the right half, moving the arrow's way.
  Press(Key::Left);
  t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Began);
  EXPECT_GT(t[0].position.x, 640.0f);
  t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Moved);
  EXPECT_LT(t[0].deltaPosition.x, 0.0f);
  EXPECT_EQ(t[0].deltaPosition.y, 0.0f);
  Release(Key::Left);
  Press(Key::Up);
  Frame();
  t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_GT(t[0].deltaPosition.y, 0.0f);
  EXPECT_EQ(t[0].deltaPosition.x, 0.0f);
}

// Keys and sticks put their fingers down at fixed points; over a button (a menu's) they stay up,
// so an arrow key in the menu turns nothing and presses nothing.
TEST_F(InputMappingTest, KeyFingersDoNotGoDownOnAControl) {
  in.isControlAt = [](Vector2) { return true; };
  for (Key key : {Key::W, Key::Left, Key::Q}) {
    Press(key);
    EXPECT_TRUE(Frame().empty()) << static_cast<int>(key);
    EXPECT_TRUE(Frame().empty());
    Release(key);
    Frame();
  }
  in.isControlAt = [](Vector2) { return false; };
  Press(Key::Left);
  EXPECT_EQ(Frame().size(), 1u) << "with nothing under it the look finger goes down";
}

// The D-pad sidesteps in a match and stands for the arrow keys in the menus, but it never turns
// the camera as the keyboard's arrows do.
TEST_F(InputMappingTest, TheDpadIsAnArrowForTheMenusButNoCameraKey) {
  in.Handle(GamepadButtonEvent{GamepadButton::DpadLeft, true});
  in.BeginFrame(kDt);
  EXPECT_TRUE(in.GetKeyDown(Key::Left));
  in.EndFrame();
  // The sidestep's stroke comes and goes; a camera key would keep a look finger down while held.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_TRUE(Frame().empty()) << "no look finger while the D-pad is held";
  in.Handle(GamepadButtonEvent{GamepadButton::DpadLeft, false});
  in.BeginFrame(kDt);
  EXPECT_TRUE(in.GetKeyUp(Key::Left));
  in.EndFrame();
}

TEST_F(InputMappingTest, TheLeftMouseButtonIsAFingerAtTheCursorWithYUp) {
  in.Handle(MouseButtonEvent{MouseButton::Left, true, {1000.0f, 100.0f}});
  auto t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Began);
  EXPECT_EQ(t[0].position, Vector2(1000.0f, 620.0f));
  in.Handle(MouseMotionEvent{{1010.0f, 90.0f}, {10.0f, -10.0f}});
  t = Frame();
  EXPECT_EQ(t[0].phase, TouchPhase::Moved);
  EXPECT_EQ(t[0].position, Vector2(1010.0f, 630.0f));
  EXPECT_EQ(t[0].deltaPosition, Vector2(10.0f, 10.0f));
  EXPECT_EQ(Frame()[0].phase, TouchPhase::Stationary);
  in.Handle(MouseButtonEvent{MouseButton::Left, false, {1010.0f, 90.0f}});
  EXPECT_EQ(Frame()[0].phase, TouchPhase::Ended);
  EXPECT_TRUE(Frame().empty());
  // Motion without a button is no finger at all.
  in.Handle(MouseMotionEvent{{500.0f, 300.0f}, {5.0f, 5.0f}});
  EXPECT_TRUE(Frame().empty());
}

TEST_F(InputMappingTest, AClickBetweenTwoFramesStillGoesDownBeforeItLifts) {
  in.Handle(MouseButtonEvent{MouseButton::Left, true, {200.0f, 200.0f}});
  in.Handle(MouseButtonEvent{MouseButton::Left, false, {200.0f, 200.0f}});
  auto t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Began);
  t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Ended);
  EXPECT_TRUE(Frame().empty());

  // A key tapped between two frames: pressed in one, released in the next.
  Press(Key::Space);
  Release(Key::Space);
  Frame();
  EXPECT_EQ(Edge(Key::Space), 1);
  Frame();
  EXPECT_EQ(Edge(Key::Space), 2);
  EXPECT_FALSE(in.GetKey(Key::Space));
}

TEST_F(InputMappingTest, MouseLookTurnsMotionIntoALookFingerAndButtonsIntoActionAndPass) {
  Press(Key::Tab);
  Release(Key::Tab);
  EXPECT_TRUE(in.mouseLook());
  in.Handle(MouseMotionEvent{{0.0f, 0.0f}, {60.0f, -30.0f}});
  auto t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Began);
  EXPECT_TRUE(IsLookTouch(t[0].position.x, 1280));
  in.Handle(MouseMotionEvent{{0.0f, 0.0f}, {40.0f, 0.0f}});
  t = Frame();
  EXPECT_EQ(t[0].phase, TouchPhase::Moved);
  EXPECT_EQ(t[0].deltaPosition, Vector2(100.0f, 30.0f));  // nothing lost while it went down
  // However far the mouse travels, the finger stays on the right half.
  in.Handle(MouseMotionEvent{{0.0f, 0.0f}, {-5000.0f, 0.0f}});
  t = Frame();
  EXPECT_TRUE(IsLookTouch(t[0].position.x, 1280));
  EXPECT_EQ(t[0].deltaPosition.x, -5000.0f);
  // Still for longer than the idle time: the finger lifts.
  for (int i = 0; i < 15; ++i) t = Frame();
  EXPECT_TRUE(t.empty());

  in.Handle(MouseButtonEvent{MouseButton::Left, true, {}});
  Frame();
  EXPECT_EQ(Edge(Key::Space), 1);
  EXPECT_TRUE(in.GetKey(Key::Space));
  in.Handle(MouseButtonEvent{MouseButton::Left, false, {}});
  Frame();
  EXPECT_EQ(Edge(Key::Space), 2);
  in.Handle(MouseButtonEvent{MouseButton::Right, true, {}});
  Frame();
  EXPECT_EQ(Edge(Key::R), 1);
  EXPECT_TRUE(Frame().empty());  // buttons are not fingers in mouse look
}

TEST_F(InputMappingTest, RightButtonDragLooksWhileTheCursorIsFree) {
  in.Handle(MouseButtonEvent{MouseButton::Right, true, {100.0f, 100.0f}});
  auto t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(IsLookTouch(t[0].position.x, 1280));
  in.Handle(MouseMotionEvent{{90.0f, 100.0f}, {-10.0f, 0.0f}});
  t = Frame();
  EXPECT_EQ(t[0].deltaPosition, Vector2(-10.0f, 0.0f));
  in.Handle(MouseButtonEvent{MouseButton::Right, false, {90.0f, 100.0f}});
  t = Frame();
  EXPECT_EQ(t[0].phase, TouchPhase::Ended);
}

TEST_F(InputMappingTest, SwipeKeysStrokeOnceAcrossTheSwipePad) {
  const Vector2 pad = Vector2(1280.0f, 0.0f) + Vector2(-250.0f, 450.0f) * scale;
  struct Case {
    Key key;
    Vector2 dir;
  };
  for (const Case c : {Case{Key::Q, {-1, 0}}, Case{Key::E, {1, 0}}, Case{Key::F, {0, 1}}, Case{Key::C, {0, -1}},
                       Case{Key::J, {-1, 0}}, Case{Key::L, {1, 0}}, Case{Key::I, {0, 1}}, Case{Key::K, {0, -1}}}) {
    Press(c.key);
    Release(c.key);
    auto t = Frame();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].phase, TouchPhase::Began);
    EXPECT_NEAR(glm::distance(t[0].position, pad), 0.0f, 1e-3);
    t = Frame();
    EXPECT_EQ(t[0].phase, TouchPhase::Moved);
    EXPECT_NEAR(glm::distance(t[0].deltaPosition, c.dir * 200.0f * scale), 0.0f, 1e-3);
    EXPECT_EQ(ClassifySwipe(SwipeAngle(t[0].position - pad, 0.0f)).name, ClassifySwipe(SwipeAngle(c.dir, 0.0f)).name);
    EXPECT_EQ(Frame()[0].phase, TouchPhase::Ended);
    EXPECT_TRUE(Frame().empty());
  }
  // A second swipe key during a swipe waits for the first to end.
  Press(Key::Q);
  Frame();
  Press(Key::E);
  Frame();
  Frame();
  auto t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].phase, TouchPhase::Began);
  t = Frame();
  EXPECT_GT(t[0].deltaPosition.x, 0.0f);
}

TEST_F(InputMappingTest, FingerIdsAreTheLowestFreeAndTheListIsOrderedById) {
  in.Handle(TouchEvent{1001, TouchPhase::Began, {0.25f, 0.5f}});
  in.Handle(TouchEvent{2002, TouchPhase::Began, {0.75f, 0.25f}});
  auto t = Frame();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].fingerId, 0);
  EXPECT_EQ(t[0].position, Vector2(320.0f, 360.0f));
  EXPECT_EQ(t[1].fingerId, 1);
  EXPECT_EQ(t[1].position, Vector2(960.0f, 540.0f));
  in.Handle(TouchEvent{1001, TouchPhase::Ended, {0.25f, 0.5f}});
  Frame();
  // The freed id 0 goes to the next finger, and it comes first in the list again.
  in.Handle(TouchEvent{3003, TouchPhase::Began, {0.1f, 0.1f}});
  in.Handle(TouchEvent{2002, TouchPhase::Moved, {0.8f, 0.25f}});
  t = Frame();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].fingerId, 0);
  EXPECT_EQ(t[0].phase, TouchPhase::Began);
  EXPECT_EQ(t[1].fingerId, 1);
  EXPECT_EQ(t[1].phase, TouchPhase::Moved);
  EXPECT_NEAR(t[1].deltaPosition.x, 64.0f, 1e-3);
  // The synthetic fingers share the numbering.
  Press(Key::W);
  t = Frame();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[2].fingerId, 2);
}

TEST_F(InputMappingTest, TheGamepadMovesLooksAndPressesLikeTheKeyboard) {
  const Vector2 anchor = Vector2(300.0f, 280.0f) * scale;
  const float radius = 150.0f * scale;
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftX, 0.1f});  // inside the dead zone
  EXPECT_TRUE(Frame().empty());
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftX, 0.6f});
  Frame();
  auto t = Frame();
  EXPECT_NEAR(JoystickDeflection(t[0].position - anchor, radius), 0.5f, 1e-4);
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftX, 0.0f});
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftY, -1.0f});  // pushed up
  t = Frame();
  EXPECT_FLOAT_EQ(JoystickDeflection(t[0].position - anchor, radius), 1.0f);  // a full push sprints
  EXPECT_GT(t[0].position.y, anchor.y);
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftY, -0.6f});
  in.Handle(GamepadButtonEvent{GamepadButton::RightShoulder, true});  // or the sprint button
  t = Frame();
  EXPECT_FLOAT_EQ(JoystickDeflection(t[0].position - anchor, radius), 1.0f);
  in.Handle(GamepadAxisEvent{GamepadAxis::LeftY, 0.0f});
  in.Handle(GamepadButtonEvent{GamepadButton::RightShoulder, false});
  EXPECT_EQ(Frame()[0].phase, TouchPhase::Ended);

  in.Handle(GamepadAxisEvent{GamepadAxis::RightX, 1.0f});
  t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(IsLookTouch(t[0].position.x, 1280));
  t = Frame();
  EXPECT_NEAR(t[0].deltaPosition.x, 2.0f * 1350.0f * scale * kDt, 1e-3);  // this frame's and the first's
  t = Frame();
  EXPECT_NEAR(t[0].deltaPosition.x, 1350.0f * scale * kDt, 1e-3);
  in.Handle(GamepadAxisEvent{GamepadAxis::RightX, 0.0f});
  EXPECT_EQ(Frame()[0].phase, TouchPhase::Ended);

  struct Case {
    GamepadButton button;
    Key key;
  };
  for (const Case c : {Case{GamepadButton::South, Key::Space}, Case{GamepadButton::West, Key::R},
                       Case{GamepadButton::Start, Key::Escape}, Case{GamepadButton::East, Key::Escape}}) {
    in.Handle(GamepadButtonEvent{c.button, true});
    Frame();
    EXPECT_EQ(Edge(c.key), 1);
    in.Handle(GamepadButtonEvent{c.button, false});
    Frame();
    EXPECT_EQ(Edge(c.key), 2);
  }
  in.Handle(GamepadButtonEvent{GamepadButton::DpadLeft, true});
  Frame();
  t = Frame();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_LT(t[0].deltaPosition.x, 0.0f);
}

TEST_F(InputMappingTest, AKeyHeldByTwoDevicesIsReleasedWithTheLast) {
  Press(Key::Space);
  in.Handle(GamepadButtonEvent{GamepadButton::South, true});
  Frame();
  EXPECT_EQ(Edge(Key::Space), 1);
  Release(Key::Space);
  Frame();
  EXPECT_EQ(Edge(Key::Space), 0);
  EXPECT_TRUE(in.GetKey(Key::Space));
  in.GamepadDisconnected();
  Frame();
  EXPECT_EQ(Edge(Key::Space), 2);
  EXPECT_FALSE(in.GetKey(Key::Space));
  // Auto-repeat is no new press.
  Press(Key::W);
  Frame();
  in.Handle(KeyEvent{Key::W, true, true});
  Frame();
  EXPECT_EQ(Edge(Key::W), 0);
}

TEST_F(InputMappingTest, LosingFocusLetsEverythingGo) {
  Press(Key::W);
  in.Handle(TouchEvent{5, TouchPhase::Began, {0.7f, 0.5f}});
  Frame();
  in.ReleaseAll();
  auto t = Frame();
  EXPECT_EQ(Edge(Key::W), 2);
  ASSERT_EQ(t.size(), 2u);
  for (const Touch& f : t) EXPECT_TRUE(f.phase == TouchPhase::Canceled || f.phase == TouchPhase::Ended);
  EXPECT_TRUE(Frame().empty());
}

}  // namespace
}  // namespace zf
