// The desktop statistics client: design events to the collector's design-event route, held
// back until the client is initialised.

#include <gtest/gtest.h>

#include "engine/log.h"
#include "runtime/net/collector_statistics.h"
#include "runtime/net/fake_http_client.h"

namespace zf {
namespace {

// Events made before Initialize are held, since the game key that each request carries is known
// only then. Initialize sends them in the order they were made, and later events go out at once.
TEST(CollectorStatistics, EventsWaitForInitialiseAndThenGoInOrder) {
  FakeHttpClient http;
  CollectorStatistics statistics(http, "http://collector.test/", "device-7");
  statistics.NewDesignEvent("Game:Start");
  statistics.NewDesignEvent("Game:Second");
  EXPECT_EQ(http.requestCount(), 0u);
  statistics.Initialize("zanfara");
  ASSERT_EQ(http.requestCount(), 2u);
  EXPECT_EQ(http.request(0).url, "http://collector.test/?request=add_design_event");
  EXPECT_EQ(http.request(0).fields,
            (HttpFields{{"game_key", "zanfara"}, {"event_id", "Game:Start"}, {"player_id", "device-7"}}));
  EXPECT_EQ(http.request(1).Field("event_id"), "Game:Second");

  statistics.Initialize("zanfara");
  statistics.NewDesignEvent("Game:Third");
  // Two held events and the third make 3; a second flush of the held ones would make 5.
  EXPECT_EQ(http.requestCount(), 3u) << "a second Initialize sends nothing again";

  // The capture starts before the answers are handed in, because success and failure both show
  // only as log lines.
  LogCapture log;
  // Requests are numbered in sending order, so 0 is Game:Start and 1 is Game:Second.
  http.Respond(0, 200, "ok");
  http.Fail(1, "Couldn't connect to server");
  http.Poll();
  EXPECT_TRUE(log.Contains("Design event sent: Game:Start, response: ok"));
  EXPECT_TRUE(log.Contains("Failed to send design event Game:Second: Couldn't connect to server"));
}

}  // namespace
}  // namespace zf
