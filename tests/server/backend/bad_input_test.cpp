// Bad input of every kind gets a clean JSON refusal, and the database does not change.

#include <gmock/gmock.h>
#include <signal.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "service_test_base.h"

namespace zf::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Adds nothing to the base fixture; a type of its own gives these tests a suite name that TEST_P
// and the instantiation further down share.
class BadInputTest : public ServiceTest {};

// Nothing of the service's insides reaches a client.
void ExpectCleanRefusal(const RawAnswer& a, int status, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.status, status) << a.body;
  // With exceptions turned off, a body that is not JSON parses to a discarded value, which is no
  // object, so the next check reports it instead of the parser throwing.
  const auto body = nlohmann::json::parse(a.body, nullptr, false);
  // A failed assert leaves only this helper, so the calling test goes on to its next case.
  ASSERT_TRUE(body.is_object()) << a.body;
  // The default is true so that an answer lacking the key fails, just as one claiming success
  // does.
  EXPECT_EQ(body.value("success", true), false);
  const std::string message = body.value("message", "");
  EXPECT_FALSE(message.empty());
  // The match is case-sensitive and looks at the message field alone, not at the rest of the body.
  for (const char* leak : {"SQL", "sqlite", "SELECT", "INSERT", "exception", "what()", "json.exception", "boost"})
    EXPECT_THAT(message, Not(HasSubstr(leak)));
}

TEST_P(BadInputTest, MalformedBodiesPerRouteAreRefusedAndChangeNothing) {
  const std::string session = Account("victim").session;
  PlayMatch("victim", 0, 1, 1);
  // Taken once the account and its match exist, so the comparison at the end has real rows to
  // protect.
  const std::string before = DumpDb(url);
  const std::string big(20 * 1024, 'x');

  struct Case {
    // Appended unescaped to the query string, which lets a row add a second parameter, as
    // "equip_item&debug=true" does.
    std::string route;
    std::string body;
    // The HTTP status alone does not tell a refusal: the rows with SQL in their values expect 200,
    // and the helper still demands success false in the body.
    int status;
  };
  const Case cases[] = {
      // Not a JSON object at all.
      {"create_or_get_account", "", 400},
      {"create_or_get_account", "{\"device_id\":", 400},
      {"create_or_get_account", "[\"victim\"]", 400},
      {"create_or_get_account", "\"victim\"", 400},
      {"get_menu", "{\"device_id\":\"victim\"} trailing", 400},
      // Missing keys, wrong types, oversized values.
      {"create_or_get_account", R"({"device_id":"new-device"})", 400},
      {"create_or_get_account", R"({"device_id":"","device_key":"","device_type":"","country":"","version":""})", 400},
      {"get_equipped_items", R"({"device":"victim"})", 400},
      {"start_bot_match", R"({"device_id":7,"game_mode":"bot_match"})", 400},
      {"end_bot_match", R"({"device_id":"victim","game_mode":"bot_match","match_id":"x","red_score":"1"})", 400},
      {"end_bot_match",
       R"({"device_id":"victim","game_mode":"bot_match","match_id":"x","red_score":"-1","blue_score":"2","goals":"2"})",
       400},
      {"end_bot_match",
       R"({"device_id":"victim","game_mode":"bot_match","match_id":"x","red_score":"1","blue_score":"1e3","goals":"2"})",
       400},
      {"get_items", R"({"device_id":"victim","category":null})", 400},
      {"equip_item&debug=true", R"({"device_id":"victim","item_id":"one"})", 400},
      {"equip_item&debug=true", R"({"device_id":"victim","item_id":"99999999999999"})", 400},
      {"account_storage_search", R"({"device_id":"victim"})", 400},
      {"check_rank_change", R"({"session":true})", 400},
      {"get_menu", "{\"device_id\":\"" + std::string(300, 'd') + "\"}", 400},
      {"rating_seen", "{}", 400},
      {"change_username", R"({"session":")" + session + R"("})", 400},
      {"get_goals_leaderboard_alltime_v2", R"({"session":["a"]})", 400},
      {"rating_sent", R"({"device_id":{"a":1}})", 400},
      {"feedback", R"({"device_id":"victim","stars":"3"})", 400},
      // SQL in values is only text.
      {"get_menu", R"({"device_id":"victim' OR '1'='1"})", 200},
      {"change_username", R"({"session":"x' OR '1'='1","username":"Evil"})", 200},
      // Unknown routes and oversized bodies.
      {"drop_table", "{}", 404},
      {"", "{}", 404},
      {"create_or_get_account", "{\"device_id\":\"" + big + "\"}", 413},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters so that a failure on the 20 KiB body does not flood the output.
    const std::string what = c.route + " " + c.body.substr(0, 80);
    ExpectCleanRefusal(RawPost(server->backendPort(), "/?request=" + c.route, c.body), c.status, what);
  }
  ExpectCleanRefusal(RawPost(server->backendPort(), "/", "{}"), 404, "no route");
  // The route and body name an existing account, so the path is what has to cause the 404.
  ExpectCleanRefusal(RawPost(server->backendPort(), "/admin?request=get_menu", R"({"device_id":"victim"})"), 404,
                     "other path");
  ExpectCleanRefusal(RawGet(server->backendPort(), "/?request=get_menu"), 405, "GET");
  ExpectCleanRefusal(RawExchange(server->backendPort(),
                                 "DELETE /?request=get_menu HTTP/1.1\r\nHost: x\r\n"
                                 "Connection: close\r\nContent-Length: 0\r\n\r\n"),
                     405, "DELETE");
  ExpectCleanRefusal(RawExchange(server->backendPort(), "this is not http\r\n\r\n"), 400, "not HTTP");

  // The collector's forms.
  const struct {
    // Bodies are sent exactly as written: "%ZZ" and a lone "%" are broken percent escapes and have
    // to arrive undecoded.
    std::string route, body;
    int status;
  } forms[] = {
      {"add_event", "game_id=zanfara&event=x&player_id=%ZZ", 400},
      {"add_event", "game_id=zanfara&player_id=p", 400},
      {"add_event", "game_id=&event=x&player_id=p", 400},
      {"add_event", "game_id=zanfara&event=" + std::string(200, 'e') + "&player_id=p", 400},
      {"add_engagement", "", 400},
      {"add_engagement", "version=%", 400},
      {"add_engaged_users", "version=zanfara", 404},
  };
  for (const auto& f : forms)
    ExpectCleanRefusal(
        RawPost(server->collectorPort(), "/?request=" + f.route, f.body, "application/x-www-form-urlencoded"), f.status,
        "collector " + f.route + " " + f.body.substr(0, 60));
  ExpectCleanRefusal(RawPost(server->backendPort(), "/?request=add_event&debug=true", "device_id=victim",
                             "application/x-www-form-urlencoded"),
                     400, "backend event without a name");

  // One comparison covers every request above, on both ports; when it fails, rerun the cases
  // singly to find the one that wrote.
  EXPECT_EQ(DumpDb(url), before) << "a refused request changes nothing";
  // The session was really sent, in the change_username row without a username, so a log that
  // echoed refused bodies would be caught here.
  EXPECT_THAT(server->Log(), Not(HasSubstr(session))) << "sessions never reach the log";
}

TEST_P(BadInputTest, SigtermFinishesTheRequestsInFlight) {
  Account("steady");
  // Keep requests flowing from several connections while the service is told to stop.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0}, failed{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&] {
      // Each sender waits for its answer before posting again, so at most four requests are in
      // flight at a time.
      while (!stop) {
        const auto a = RawPost(server->backendPort(), "/?request=get_menu", R"({"device_id":"steady"})");
        // Status 0 enters neither count, so senders still looping after the service has gone do
        // not fail the test.
        if (a.status == 200)
          ++answered;
        else if (a.status != 0)
          ++failed;  // an answer that is not a success: a request cut off half way
      }
    });
  // Bounds the wait: if answers stay away, the loop ends after 20 seconds and the check below
  // reports it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answered < 50 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Must not become an ASSERT: returning here would destroy threads that are still joinable, which
  // terminates the whole test program.
  EXPECT_GE(answered, 50) << "traffic before the stop";
  // The senders are still posting during this call, since the flag is raised only after it
  // returns.
  EXPECT_EQ(server->Stop(), 0) << server->Log();
  stop = true;
  // Joined before the failure count is read, so the count is final; without the flag set first,
  // this would never return.
  for (auto& t : senders) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_THAT(server->Log(), HasSubstr("stopped"));
  server.reset();
}

// Each name listed here runs every TEST_P of the suite once more.
INSTANTIATE_TEST_SUITE_P(Databases, BadInputTest, ::testing::Values("sqlite"), DatabaseName);

class RateLimitTest : public ServiceTest {
 protected:
  // Set in the constructor because gtest runs it before SetUp.
  RateLimitTest() { extraArgs = {"--rate-limit", "1", "--rate-burst", "5"}; }
};

TEST_P(RateLimitTest, AClientBeyondItsRateIsToldToWait) {
  int ok = 0, limited = 0;
  for (int i = 0; i < 8; ++i) {
    const auto a = RawPost(server->backendPort(), "/?request=get_version", "");
    if (a.status == 200) ++ok;
    if (a.status == 429) {
      ++limited;
      ExpectCleanRefusal(a, 429, "limited");
    }
  }
  // The readiness check of the fixture used a request of the burst on the backend port (the
  // collector's check used its own bucket).
  EXPECT_LE(ok, 5);
  // With one of the five used up beforehand, eight requests give 4 answered and 4 limited; a
  // single refill during the loop makes it 5 and 3, which both bounds still allow.
  EXPECT_GE(limited, 3);
  // Still limited right after; then asked again until the bucket has refilled one request (one
  // a second), which a refused request does not delay.
  EXPECT_EQ(RawPost(server->backendPort(), "/?request=get_version", "").status, 429);
  // Starts as limited so that the loop asks at least once; any other status ends it, and the check
  // after it accepts only 200.
  int status = 429;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (status == 429 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pace of the asking, not a wait for an outcome
    status = RawPost(server->backendPort(), "/?request=get_version", "").status;
  }
  EXPECT_EQ(status, 200) << "the bucket refills";
}

// Writes the request by hand to set the forwarding header; the value is spliced in as it is, so it
// must not contain line breaks.
RawAnswer VersionFrom(int port, const std::string& forwardedFor) {
  return RawExchange(port, "POST /?request=get_version HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwardedFor +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST_P(RateLimitTest, AForwardedForHeaderIsIgnoredUnlessTrusted) {
  int limited = 0;
  for (int i = 0; i < 10; ++i)
    limited += VersionFrom(server->backendPort(), "10.0.0." + std::to_string(i)).status == 429;
  EXPECT_GE(limited, 5) << "a client cannot escape the limit by naming other addresses";
}

INSTANTIATE_TEST_SUITE_P(Databases, RateLimitTest, ::testing::Values("sqlite"), DatabaseName);

class TrustedProxyRateLimitTest : public ServiceTest {
 protected:
  TrustedProxyRateLimitTest() {
    // At 0.2 a second a request takes five seconds to come back, so a quick run of six gets 3
    // answers and 3 refusals.
    extraArgs = {"--rate-limit", "0.2", "--rate-burst", "3", "--trust-forwarded-for", "on"};
  }
};

TEST_P(TrustedProxyRateLimitTest, ClientsBehindTheBalancerHaveTheirOwnLimits) {
  int limited = 0;
  for (int i = 0; i < 6; ++i) limited += VersionFrom(server->backendPort(), "203.0.113.9, 10.0.0.1").status == 429;
  EXPECT_GE(limited, 3);
  // Both lists begin with the same address and differ only in the last, so a limit keyed on the
  // first entry would refuse this request too.
  EXPECT_EQ(VersionFrom(server->backendPort(), "203.0.113.9, 10.0.0.2").status, 200) << "another client";
}

INSTANTIATE_TEST_SUITE_P(Databases, TrustedProxyRateLimitTest, ::testing::Values("sqlite"), DatabaseName);

}  // namespace
}  // namespace zf::test
