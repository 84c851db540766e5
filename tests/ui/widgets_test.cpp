// The small presentation components: web links, the spinner and the menu's turntable.

#include <gtest/gtest.h>

#include "match/match_scene.h"
#include "runtime/core/desktop_device.h"
#include "ui/rotate.h"
#include "ui/spinner.h"
#include "ui/ui_link.h"

namespace zf::test {
namespace {

// The address is set once before the first frame and once after a click, and each click must use
// the latest one.
TEST(UILinkTest, ClickOpensTheAddressAndAnEmptyAddressOnlyWarns) {
  TestWorld tw;
  LogCapture log;
  GameObject& obj = tw.Create("Link");
  Button& button = obj.AddComponent<Button>();
  UILink& link = obj.AddComponent<UILink>();
  link.SetURL("https://zanfara.example/help");
  tw.Step();
  button.Click();
  EXPECT_EQ(tw.services.device->openedUrls(), std::vector<std::string>{"https://zanfara.example/help"});
  EXPECT_TRUE(log.Contains("Opening URL: https://zanfara.example/help"));

  link.SetURL("");
  button.Click();
  EXPECT_TRUE(log.Contains("URL is empty, cannot open browser"));
  // Still the one entry from the first click, so the empty address never reached the device.
  EXPECT_EQ(tw.services.device->openedUrls().size(), 1u);
}

// A missing button costs only the click: HandleEvent still works. The log keeps the event name as
// given, while analytics gets it in lower case behind a prefix, so "InviteReceived" becomes
// "deep_link:invitereceived".
TEST(UILinkTest, WithoutAButtonItWarnsAndDeepLinksAreReported) {
  TestWorld tw;
  LogCapture log;
  RecordingAnalytics analytics;
  UILink& link = tw.Create("Lonely").AddComponent<UILink>();
  tw.Step();
  EXPECT_TRUE(log.ContainsPrefix("UILink on Lonely needs a Button"));
  link.HandleEvent("InviteReceived");
  EXPECT_TRUE(log.Contains("Received deep link: InviteReceived"));
  EXPECT_EQ(analytics.events, std::vector<std::string>{"deep_link:invitereceived"});
}

TEST(SpinnerTest, TurnsClockwiseOnScreenAtSixHundredDegreesPerSecond) {
  TestWorld tw;
  GameObject& obj = tw.Create("Spinner");
  obj.AddComponent<Spinner>();
  // 600 degrees per second for 0.1 s is 60 degrees. The step is short because a signed angle shows
  // the direction only below 180: after 0.4 s, a turn of -240 would read as +120.
  tw.Step(0.1);
  // Clockwise on screen is a negative turn about z: +x swings toward -y.
  const Vector3 right = obj.transform().right();
  EXPECT_NEAR(math::SignedAngle({1, 0, 0}, right, {0, 0, 1}), -60.0f, 0.5f);
}

// The expected yaws follow from 10 degrees per second: 5 after the first half second, still 5
// while the state is 1, then 10 after another half second in state 0.
TEST(RotateTest, TurnsOnlyInTheFirstMenuStateAndResetsToWhereItStarted) {
  TestWorld tw;
  GameObject& obj = tw.Create("Turntable");
  obj.transform().SetPosition({1.0f, 0.0f, 2.0f});
  Animator& menu = obj.AddComponent<Animator>();
  menu.controller = StatesController({});
  Rotate& turntable = obj.AddComponent<Rotate>();
  turntable.menuAnimator = &menu;
  // MenuState has not been set yet, and the table must turn all the same, so an unset state counts
  // as 0.
  tw.Step(0.5);
  const float yawAfterOne = math::YawOf(obj.transform().forward());
  EXPECT_NEAR(yawAfterOne, 5.0f, 0.1f);

  menu.SetInteger("MenuState", 1);
  tw.Step(0.5);
  EXPECT_NEAR(math::YawOf(obj.transform().forward()), yawAfterOne, 1e-4f) << "stops while MenuState is not 0";
  menu.SetInteger("MenuState", 0);
  tw.Step(0.5);
  EXPECT_NEAR(math::YawOf(obj.transform().forward()), 10.0f, 0.1f) << "and continues from where it stopped";

  // Moved away first, so that the reset has both a position and a yaw of 10 degrees to undo.
  obj.transform().SetPosition({5.0f, 0.0f, 5.0f});
  turntable.ResetPosition();
  EXPECT_EQ(obj.transform().position(), Vector3(1.0f, 0.0f, 2.0f));
  EXPECT_NEAR(math::YawOf(obj.transform().forward()), 0.0f, 1e-4f);
}

TEST(RotateTest, NoMenuAnimationNoTurn) {
  TestWorld tw;
  GameObject& obj = tw.Create("Turntable");
  obj.AddComponent<Rotate>();
  // With an animator in state 0 this second would give 10 degrees; with menuAnimator left null the
  // yaw must stay at 0.
  tw.Step(1.0);
  EXPECT_NEAR(math::YawOf(obj.transform().forward()), 0.0f, 1e-4f);
}

// Resets once before the first step and once after it. The first must not throw the object to some
// default pose, and the second must return to the pose set before the component was added.
TEST(RotateTest, AResetBeforeTheFirstFrameKeepsThePoseItWasBuiltWith) {
  // The closet resets the turntable when it is built, before the turntable has started.
  TestWorld tw;
  GameObject& obj = tw.Create("Turntable");
  // Far from the origin and turned half round, so a start pose that was never stored would show up
  // in both position and yaw.
  obj.transform().SetPosition({200.0f, 0.0f, 0.0f});
  obj.transform().SetRotation(math::YawRotation(180.0f));
  Rotate& turntable = obj.AddComponent<Rotate>();
  turntable.ResetPosition();
  EXPECT_EQ(obj.transform().position(), Vector3(200.0f, 0.0f, 0.0f));
  tw.Step(0.5);
  // Only the position is disturbed; the yaw has not moved either, as no menuAnimator is set to let
  // the table turn.
  obj.transform().SetPosition({0.0f, 0.0f, 0.0f});
  turntable.ResetPosition();
  EXPECT_EQ(obj.transform().position(), Vector3(200.0f, 0.0f, 0.0f));
  // Half a turn can come out as 180 or -180 through rounding, and both are the same heading, hence
  // the absolute value.
  EXPECT_NEAR(std::abs(math::YawOf(obj.transform().forward())), 180.0f, 1e-3f);
}

}  // namespace
}  // namespace zf::test
