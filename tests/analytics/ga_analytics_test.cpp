// The statistics client at start: initialised at once, or after the tracking prompt where the
// platform has one, and the "Game:Start" design event either way.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analytics/ga_analytics.h"
#include "platform/store.h"
#include "runtime/core/desktop_device.h"
#include "support/test_world.h"

namespace zf::test {
namespace {

// Writes every call as text into one list, so the order between different kinds of call can be
// checked. The listener is kept, and a test calls it to play the user's answer at a moment of its
// choice.
class RecordingStatistics : public IStatistics {
 public:
  void Initialize(const std::string& gameKey) override { calls.push_back("init:" + gameKey); }
  void NewDesignEvent(const std::string& eventId) override { calls.push_back("design:" + eventId); }
  void RequestTrackingAuthorization() override { calls.push_back("ask"); }
  void SetTrackingAuthorizationListener(std::function<void(TrackingAuthorizationStatus)> l) override {
    listener = std::move(l);
  }
  std::vector<std::string> calls;
  std::function<void(TrackingAuthorizationStatus)> listener;
};

// A desktop device that only gives another platform name, which is enough to lead GAAnalytics
// through the tracking prompt.
class PhoneDevice : public DesktopDeviceInfo {
 public:
  using DesktopDeviceInfo::DesktopDeviceInfo;
  std::string platform() const override { return name; }
  std::string name = "IPhonePlayer";
};

TEST(GAAnalytics, InitialisesAtOnceWhereThereIsNoPromptAndSendsGameStart) {
  TestWorld tw;
  RecordingStatistics statistics;
  // Must be set before the component is added, as GAAnalytics makes its calls right then, without
  // a frame.
  tw.world.services().statistics = &statistics;
  tw.Create("GA").AddComponent<GAAnalytics>();
  EXPECT_EQ(statistics.calls, (std::vector<std::string>{"init:zanfara", "design:Game:Start"}));
  EXPECT_FALSE(statistics.listener);
}

TEST(GAAnalytics, WithAPromptEveryAnswerInitialises) {
  // A refusal initialises the client just as consent does. Each answer gets a new world and a new
  // recorder, so no earlier call can satisfy the check.
  for (auto answer : {TrackingAuthorizationStatus::NotDetermined, TrackingAuthorizationStatus::Restricted,
                      TrackingAuthorizationStatus::Denied, TrackingAuthorizationStatus::Authorized}) {
    TestWorld tw;
    RecordingStatistics statistics;
    PhoneDevice phone(*tw.services.settings);
    tw.world.services().statistics = &statistics;
    tw.world.services().device = &phone;
    tw.Create("GA").AddComponent<GAAnalytics>();
    EXPECT_EQ(statistics.calls, (std::vector<std::string>{"ask", "design:Game:Start"}))
        << "the event goes before the answer";
    // Calling an empty std::function throws, so the test stops here if no listener was set.
    ASSERT_TRUE(statistics.listener);
    statistics.listener(answer);
    EXPECT_EQ(statistics.calls.back(), "init:zanfara") << static_cast<int>(answer);
  }
}

TEST(GAAnalytics, AnAnswerAfterTheComponentIsGoneIsIgnored) {
  TestWorld tw;
  RecordingStatistics statistics;
  PhoneDevice phone(*tw.services.settings);
  tw.world.services().statistics = &statistics;
  tw.world.services().device = &phone;
  GameObject& obj = tw.Create("GA");
  obj.AddComponent<GAAnalytics>();
  // The statistics client outlives the component and still holds its listener.
  tw.world.Destroy(&obj);
  tw.Step();
  statistics.listener(TrackingAuthorizationStatus::Authorized);
  // Still just "ask" and the design event: the late answer added no "init".
  EXPECT_EQ(statistics.calls.size(), 2u);
}

}  // namespace
}  // namespace zf::test
