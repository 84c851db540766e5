// The avatar's control rules as pure functions: the half-screen split, sprint thresholds, the
// shot power bands, swipe classes and strafe directions, the pass range.

#include <gtest/gtest.h>

#include "player/camera_controller.h"
#include "player/player.h"

namespace zf {
namespace {

TEST(PlayerRules, JoystickAndLookTouchesSplitAtTheIntegerHalfWidth) {
  struct Case {
    int width;
    float x;
    bool joystick;
    bool look;
  };
  // 1281 halves to 640: the half pixel is lost before the comparison.
  for (const Case c :
       {Case{1280, 639.0f, true, false}, Case{1280, 639.99f, true, false}, Case{1280, 640.0f, false, false},
        Case{1280, 640.01f, false, true}, Case{1281, 639.9f, true, false}, Case{1281, 640.0f, false, false},
        Case{1281, 640.4f, false, true}, Case{1281, 640.5f, false, true}, Case{1, 0.0f, false, false},
        Case{3, 0.5f, true, false}, Case{3, 1.5f, false, true}}) {
    // Both comparisons are strict, so a touch exactly on the integer half belongs to neither side:
    // 640.0 at width 1280, or 0.0 at width 1, which halves to 0.
    EXPECT_EQ(IsJoystickTouch(c.x, c.width), c.joystick) << c.width << " " << c.x;
    EXPECT_EQ(IsLookTouch(c.x, c.width), c.look) << c.width << " " << c.x;
  }
}

TEST(PlayerRules, SprintNeedsFullDeflectionStaminaActivePlayAndNoBreathLock) {
  struct Case {
    bool active;
    int countDown;
    float deflection;
    float stamina;
    double sinceFinish;
    bool sprint;
  };
  // Each refused case breaks a single condition and keeps the others met. The limits are strict: a
  // deflection of 0.98, a stamina of 0.05 and 3 s since running out of breath all still refuse. A
  // negative countdown counts as finished.
  for (const Case c : {Case{true, 0, 0.99f, 1.0f, 10.0, true}, Case{true, 0, 0.98f, 1.0f, 10.0, false},
                       Case{true, 0, 1.0f, 0.05f, 10.0, false}, Case{true, 0, 1.0f, 0.0501f, 10.0, true},
                       Case{false, 0, 1.0f, 1.0f, 10.0, false}, Case{true, 1, 1.0f, 1.0f, 10.0, false},
                       Case{true, -1, 1.0f, 1.0f, 10.0, true}, Case{true, 0, 1.0f, 1.0f, 3.0, false},
                       Case{true, 0, 1.0f, 1.0f, 3.01, true}}) {
    EXPECT_EQ(CanSprint(c.active, c.countDown, c.deflection, c.stamina, c.sinceFinish), c.sprint)
        << c.active << " " << c.countDown << " " << c.deflection << " " << c.stamina << " " << c.sinceFinish;
  }
  // The offset's length over the radius, capped at 1: (30, 40) is 50 long and gives 0.5, while
  // (300, 400) is 500 long and would give 5. A zero offset must give 0.
  EXPECT_FLOAT_EQ(JoystickDeflection({30.0f, 40.0f}, 100.0f), 0.5f);
  EXPECT_FLOAT_EQ(JoystickDeflection({300.0f, 400.0f}, 100.0f), 1.0f);
  EXPECT_FLOAT_EQ(JoystickDeflection({0.0f, 0.0f}, 100.0f), 0.0f);
}

TEST(PlayerRules, ShotPowerBands) {
  struct Case {
    float hold, power;
  };
  // Power does not simply rise with the hold: a tap under 0.1 s gives 0.5, more than the 0.35 of a
  // 0.2 s hold. From 0.35 s to 0.6 s the power equals the hold.
  for (const Case c : {Case{0.0f, 0.5f}, Case{0.05f, 0.5f}, Case{0.0999f, 0.5f}, Case{0.1f, 0.35f}, Case{0.2f, 0.35f},
                       Case{0.3499f, 0.35f}, Case{0.35f, 0.35f}, Case{0.5f, 0.5f}, Case{0.6f, 0.6f}, Case{1.0f, 0.6f},
                       Case{1.5f, 0.6f}}) {
    EXPECT_FLOAT_EQ(ShotPower(c.hold), c.power) << "hold " << c.hold;
  }
}

TEST(PlayerRules, SwipeClassesAtTheirBoundaries) {
  struct Case {
    float angle;
    const char* name;
    int action;
  };
  // Each class is a quarter turn centred on its axis, with the lower bound included, so 45 is
  // already "up". "right" spans the wrap, from 315 through 0 to just below 45. Opposite swipes
  // have action numbers of opposite sign.
  for (const Case c : {Case{0.0f, "right", 1}, Case{44.99f, "right", 1}, Case{45.0f, "up", 2}, Case{134.99f, "up", 2},
                       Case{135.0f, "left", -1}, Case{224.99f, "left", -1}, Case{225.0f, "down", -2},
                       Case{314.99f, "down", -2}, Case{315.0f, "right", 1}, Case{359.99f, "right", 1}}) {
    const SwipeClass s = ClassifySwipe(c.angle);
    EXPECT_EQ(s.name, c.name) << c.angle;
    EXPECT_EQ(s.actionDirection, c.action) << c.angle;
  }
}

TEST(PlayerRules, SwipeAngleWrapsIntoZeroTo360WithTheOffset) {
  struct Case {
    Vector2 offset;
    float add;
    float angle;
  };
  // Angles run counterclockwise from the right, and the added degrees are applied before wrapping:
  // 180 + 200 = 380 becomes 20, and 0 - 30 becomes 330. The 720 case shows that several whole
  // turns are removed, not just one.
  for (const Case c : {Case{{1, 0}, 0, 0}, Case{{0, 1}, 0, 90}, Case{{-1, 0}, 0, 180}, Case{{0, -1}, 0, 270},
                       Case{{1, -1}, 0, 315}, Case{{-1, 0}, 200, 20}, Case{{1, 0}, -30, 330}, Case{{0, 1}, 720, 90}}) {
    EXPECT_NEAR(SwipeAngle(c.offset, c.add), c.angle, 1e-3) << c.offset.x << "," << c.offset.y << " +" << c.add;
  }
}

TEST(PlayerRules, GoalkeeperDivesAlongItsFacingWhereAFieldPlayerSidesteps) {
  const Vector3 f(0, 0, 1);
  const Vector3 r(1, 0, 0);
  struct Case {
    const char* swipe;
    bool keeper;
    Vector3 dir;
  };
  for (const Case c :
       {Case{"left", true, {-1, 0, 0}}, Case{"right", true, {1, 0, 0}}, Case{"down", true, {0, 0, 1}},
        Case{"up", true, {0, 0, 0}}, Case{"left", false, {-1.5f, 0, 0.2f}}, Case{"right", false, {1.5f, 0, 0.2f}},
        Case{"up", false, {0, 0, 1}}, Case{"down", false, {0, 0, -1}}}) {
    const Vector3 d = StrafeDirectionFor(c.swipe, c.keeper, f, r);
    // The full vector is compared, not just its direction, because the result is not normalised: a
    // field player's sidestep is 1.5 sideways plus 0.2 forward, about 1.51 long. The keeper's
    // "down" goes forward, and its "up" gives zero.
    EXPECT_NEAR(glm::distance(d, c.dir), 0.0f, 1e-6) << c.swipe << " keeper=" << c.keeper;
  }
}

TEST(PlayerRules, PassRangeIsStrictAndTiesGoToTheFirst) {
  const Vector3 o(0.0f);
  // The result is an index into the list, or -1 when nothing is closer than the radius or the list
  // is empty, so it must be checked before use.
  EXPECT_EQ(ClosestWithin({{15, 0, 0}}, o, 15.0f), -1);
  EXPECT_EQ(ClosestWithin({{14.99f, 0, 0}}, o, 15.0f), 0);
  // Distances are 20, 9, 9 and 5, so the last entry wins over earlier ones that are also in range.
  EXPECT_EQ(ClosestWithin({{20, 0, 0}, {0, 0, 9}, {9, 0, 0}, {0, 0, 5}}, o, 15.0f), 3);
  EXPECT_EQ(ClosestWithin({{0, 0, 5}, {5, 0, 0}}, o, 15.0f), 0);
  EXPECT_EQ(ClosestWithin({}, o, 15.0f), -1);
}

TEST(CameraRules, DragDegreesFollowSensitivityAndLookFactor) {
  // The factor is 1.01 plus a hundredth of the setting, so even -100 leaves a small positive turn
  // rate.
  EXPECT_FLOAT_EQ(SensitivityFactor(0), 1.01f);
  EXPECT_FLOAT_EQ(SensitivityFactor(100), 2.01f);
  EXPECT_NEAR(SensitivityFactor(-100), 0.01f, 1e-6);
  EXPECT_NEAR(LookDragDegrees(100.0f, 0.2f, SensitivityFactor(0), 1.0f), 20.2f, 1e-4);
  EXPECT_NEAR(LookDragDegrees(100.0f, 0.2f, SensitivityFactor(0), 0.5f), 10.1f, 1e-4);
  EXPECT_EQ(LookDragDegrees(100.0f, 0.2f, SensitivityFactor(0), 0.0f), 0.0f);
  // The sign of the drag carries through: -100 × 0.2 × 2.01 is -40.2. A look factor of 0, as
  // above, stops the turn entirely.
  EXPECT_NEAR(LookDragDegrees(-100.0f, 0.2f, SensitivityFactor(100), 1.0f), -40.2f, 1e-4);
}

}  // namespace
}  // namespace zf
