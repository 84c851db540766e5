// Event analytics and engagement pings as the collector and the backend receive them: the
// URLs, the form fields, the log lines, the owner of each post, and the ping cadence on game
// time.

#include <gtest/gtest.h>

#include <string>

#include "analytics/analytics.h"
#include "analytics/tarvik_analytics.h"
#include "platform/device.h"
#include "runtime/net/fake_http_client.h"
#include "support/test_world.h"

namespace zf::test {
namespace {

// These hosts are never contacted, because the fake client only records requests; two different
// names let a URL show which service it was for.
constexpr const char* kCollector = "http://collector.test/";
constexpr const char* kBackend = "http://backend.test/";

/// A component with nothing of its own: the caller of the events.
class Reporter : public Component {};

// The fake client keeps each request open until the test answers it by index with Respond or Fail,
// and the next frame brings that answer to the analytics code. Indices count from the start of the
// test, and each event takes two: the collector's, then the backend's.
class AnalyticsPosts : public ::testing::Test {
 protected:
  AnalyticsPosts() : tw(1, std::make_unique<FakeHttpClient>()) {
    Analytics::SetUrls(kCollector, kBackend);
    Analytics::gameId = "zanfara";
    reporter = &tw.Create("Reporter").AddComponent<Reporter>();
  }
  ~AnalyticsPosts() override { Analytics::SetUrls("", ""); }

  // The cast is unchecked and relies on the constructor having given the world a FakeHttpClient.
  FakeHttpClient& http() { return static_cast<FakeHttpClient&>(*tw.services.http); }
  std::string DeviceId() { return tw.world.services().device->deviceUniqueIdentifier(); }
  // Compares whole URLs, since some of them begin with the full text of another.
  int CountUrl(const std::string& url) {
    int n = 0;
    for (const auto& r : http().requests()) n += r.url == url ? 1 : 0;
    return n;
  }

  TestWorld tw;
  Reporter* reporter = nullptr;
  LogCapture log;
};

TEST_F(AnalyticsPosts, OneEventIsOnePostToTheCollectorAndOneToTheBackend) {
  Analytics::SendEvent(*reporter, "popup:changeusername");
  // Both requests exist as soon as SendEvent returns; no frame is needed to post them.
  ASSERT_EQ(http().requestCount(), 2u);

  const FakeHttpRequest& collector = http().request(0);
  EXPECT_EQ(collector.url, "http://collector.test/?request=add_event");
  EXPECT_TRUE(collector.isForm);
  // The fake client sees the fields before form encoding, so the colon is still a colon here.
  EXPECT_EQ(collector.fields,
            (HttpFields{{"game_id", "zanfara"}, {"event", "popup:changeusername"}, {"player_id", DeviceId()}}));

  const FakeHttpRequest& backend = http().request(1);
  EXPECT_EQ(backend.url, "http://backend.test/?request=add_event&debug=true");
  EXPECT_EQ(backend.fields, (HttpFields{{"event", "popup:changeusername"}, {"device_id", DeviceId()}}));

  http().Respond(0, 200, "{\"success\":true}");
  http().Respond(1, 200, "stored");
  // The answers reach their callbacks in a frame, so one has to run before the log is read.
  tw.Step();
  EXPECT_TRUE(log.Contains("Analytics event sent: popup:changeusername, response: {\"success\":true}"));
  EXPECT_TRUE(log.Contains("Analytics event sent to gameUrl: popup:changeusername, response: stored"));
}

TEST_F(AnalyticsPosts, EachFailureIsLoggedOnItsOwnAndTheOtherPostStillSucceeds) {
  Analytics::SendEvent(*reporter, "game:started");
  Analytics::SendEvent(*reporter, "game:ended");
  ASSERT_EQ(http().requestCount(), 4u);
  // Requests 0 and 1 belong to game:started, 2 and 3 to game:ended. One collector post fails to
  // connect and one backend post gets an error status, so each event has one failure and one
  // success.
  http().Fail(0, "Couldn't connect to server");
  http().Respond(1, 200, "ok");
  http().Respond(2, 200, "ok");
  http().Respond(3, 503, "busy");
  tw.Step();
  EXPECT_TRUE(log.Contains("Failed to send analytics event: Couldn't connect to server"));
  EXPECT_TRUE(log.Contains("Analytics event sent to gameUrl: game:started, response: ok"));
  EXPECT_TRUE(log.Contains("Analytics event sent: game:ended, response: ok"));
  // For an error status the log gives the code and not the body, so "busy" does not appear.
  EXPECT_TRUE(log.Contains("Failed to send analytics event to gameUrl: HTTP 503"));
  for (const LogLine& line : log.Lines()) {
    if (line.text.starts_with("Failed")) {
      EXPECT_EQ(line.level, LogLevel::Error) << line.text;
    }
  }
}

// A post belongs to the component that SendEvent was called with. Once that component is destroyed
// or its object deactivated, a late answer must leave no trace in the log.
TEST_F(AnalyticsPosts, PostsEndWithTheirOwnerWithoutALogLine) {
  const struct {
    const char* what;
    void (*end)(World&, Reporter&);
  } cases[] = {
      {"destroyed", [](World& w, Reporter& r) { w.Destroy(&r.gameObject()); }},
      {"deactivated", [](World&, Reporter& r) { r.gameObject().SetActive(false); }},
  };
  for (const auto& c : cases) {
    Reporter& owner = tw.Create(std::string("Owner ") + c.what).AddComponent<Reporter>();
    // Requests pile up over the cases, so indices are taken from here: 0 and 1 for the first
    // owner, 2 and 3 for the second.
    const size_t first = http().requestCount();
    Analytics::SendEvent(owner, "deep_link:invite");
    ASSERT_EQ(http().requestCount(), first + 2);
    c.end(tw.world, owner);
    // The owner's end is followed by a full frame before the answers arrive.
    tw.Step();
    http().Respond(first, 200, "late");
    http().Respond(first + 1, 200, "late");
    tw.Step();
    tw.Step();
    // This prefix covers the success lines of both posts.
    EXPECT_FALSE(log.ContainsPrefix("Analytics event sent")) << c.what;
  }
}

TEST_F(AnalyticsPosts, WithoutAddressesOrAClientNothingIsPostedAndTheSinkStillHears) {
  struct Sink : IAnalyticsSink {
    std::vector<std::string> events;
    // The name is only a view, so it is copied into a string that can be compared after the call.
    void OnEvent(Component&, std::string_view name) override { events.emplace_back(name); }
  } sink;
  // The sink is static in Analytics while this one is local to the test, so the previous one is
  // kept and put back before this one goes out of scope.
  IAnalyticsSink* previous = Analytics::SetSink(&sink);
  Analytics::SetUrls("", "");
  Analytics::SendEvent(*reporter, "popup:rating");
  EXPECT_EQ(http().requestCount(), 0u);

  Analytics::SetUrls(kCollector, kBackend);
  // Only the world's pointer is cleared; tw.services still owns the fake client, so http() can be
  // read below.
  tw.world.services().http = nullptr;
  Analytics::SendEvent(*reporter, "popup:feedback");
  tw.Step();
  Analytics::SetSink(previous);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"popup:rating", "popup:feedback"}));
  EXPECT_EQ(http().requestCount(), 0u);
}

class Engagement : public AnalyticsPosts {
 protected:
  /// Adds the engagement component (its creation is the game's start).
  TarvikAnalytics& Start(const std::string& gameId = "zanfara") {
    // Adds the component to an inactive object, because the start post goes out on activation and
    // must already carry the given gameId.
    GameObject& obj = tw.Create("Tarvik");
    obj.SetActive(false);
    auto& tarvik = obj.AddComponent<TarvikAnalytics>();
    tarvik.gameId = gameId;
    obj.SetActive(true);
    return tarvik;
  }
  int Pings() { return CountUrl("http://collector.test/?request=add_engagement"); }
};

TEST_F(Engagement, StartPostCarriesTheGameIdAndHandsItToTheEventAnalytics) {
  Analytics::SendEvent(*reporter, "game:started");
  EXPECT_EQ(http().request(0).Field("game_id"), "zanfara") << "before the engagement component starts";
  Start("zanfara-beta");
  // No frame has run since Start, so activation alone sent this post.
  const FakeHttpRequest& start = http().last();
  EXPECT_EQ(start.url, "http://collector.test/?request=add_engagement_user");
  EXPECT_EQ(start.fields, (HttpFields{{"version", "zanfara-beta"}}));
  EXPECT_EQ(Analytics::gameId, "zanfara-beta");

  Analytics::SendEvent(*reporter, "game:ended");
  // An event adds two posts, so the collector's is the last but one. Here requests 0 and 1 are the
  // first event, 2 is the start post and 3 and 4 are this event: 5 - 2 = 3.
  EXPECT_EQ(http().request(http().requestCount() - 2).Field("game_id"), "zanfara-beta");
  http().Respond(2, 200, "added");
  tw.Step();
  EXPECT_TRUE(log.Contains("Engagement user added: added"));
}

TEST_F(Engagement, PingsComeAfterMoreThanFiveSecondsOfGameTimeAndStopWithTheClock) {
  Start();
  // Twenty frames of 0.25 s make exactly 5.0, as 0.25 has no rounding error in binary, so the
  // strict comparison can be tested at its edge.
  tw.RunFor(5.0, 0.25);
  EXPECT_EQ(Pings(), 0) << "five seconds are not more than five";
  tw.Step(0.25);
  EXPECT_EQ(Pings(), 1) << "the first frame after five seconds";
  EXPECT_EQ(http().last().fields, (HttpFields{{"version", "zanfara"}}));

  // Frames still run at scale 0, but they add no game time.
  tw.world.time().SetTimeScale(0.0f);
  tw.RunFor(60.0, 0.25);
  EXPECT_EQ(Pings(), 1) << "no pings while the clock stands still";

  tw.world.time().SetTimeScale(1.0f);
  // Shows that a ping sets the count back to zero. If the 0.25 s beyond five were carried over,
  // these twenty frames would reach 5.25 and ping one frame early.
  tw.RunFor(5.0, 0.25);
  EXPECT_EQ(Pings(), 1);
  tw.Step(0.25);
  EXPECT_EQ(Pings(), 2);
}

TEST_F(Engagement, OneSecondFramesPingEverySixSecondsAndMarkTheEngagedUserOnce) {
  Start();
  const std::string engaged = "http://collector.test/?request=add_engaged_user";
  // The whole-number division gives the expected pings: 0 at second 5, 1 at 6, 2 at 12 and 66 at
  // 400.
  for (int second = 1; second <= 400; ++second) {
    tw.Step(1.0);
    // Strictly greater than five: with whole-second frames the sixth second pings.
    EXPECT_EQ(Pings(), second / 6) << "after " << second << " s";
    // The limit is strict here too: no mark at second 180, one at 181, and still one at 400.
    EXPECT_EQ(CountUrl(engaged), second > 180 ? 1 : 0) << "after " << second << " s";
  }
  // The newest request is the ping of second 396, the last multiple of six before 400.
  http().Respond(http().requestCount() - 1, 500, "");
  tw.Step(1.0);
  EXPECT_FALSE(log.ContainsPrefix("Engagement added")) << "failures are silent";
}

}  // namespace
}  // namespace zf::test
