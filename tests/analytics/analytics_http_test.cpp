// The analytics posts over real HTTP: a loopback server records what arrives through the
// game's own HTTP client, and, when it has been built, the real collector and backend service
// answers them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analytics/analytics.h"
#include "analytics/tarvik_analytics.h"
#include "platform/device.h"
#include "runtime/net/curl_http_client.h"
#include "runtime/net/test_http_server.h"
#include "support/test_world.h"

namespace zf::test {
namespace {

using WallClock = std::chrono::steady_clock;

// Has nothing of its own; Analytics::SendEvent needs a Component to send from, and this is the
// plainest one.
class Reporter : public Component {};

// Both service addresses point at one loopback server under different path prefixes, so a recorded
// target tells which service a post was meant for. A test sends through Analytics, calls Settle to
// run frames until the expected log lines or posts are there, and then reads server.Received().
class AnalyticsOverHttp : public ::testing::Test {
 protected:
  AnalyticsOverHttp()
      : server([](const TestHttpServer::Request& r) {
          // The reply repeats the request's target, so a log line that quotes the response also
          // shows which request it answered.
          return TestHttpServer::Reply{200, "OK", "{\"success\":true,\"route\":\"" + r.target + "\"}"};
        }),
        tw(1, std::make_unique<CurlHttpClient>()) {
    Analytics::gameId = "zanfara";
    // The game id and the addresses are static in Analytics and outlive a test, so they are set
    // afresh for each one.
    Analytics::SetUrls(server.Url("/collector/"), server.Url("/backend/"));
    reporter = &tw.Create("Reporter").AddComponent<Reporter>();
  }
  // Empty addresses stop all posting, so a later test in the same process cannot send to a server
  // that is gone.
  ~AnalyticsOverHttp() override { Analytics::SetUrls("", ""); }

  /// Runs zero-length frames (callbacks and routines, no game time) until `done` or 10 s.
  template <class F>
  bool Settle(F done) {
    // Game time stands still in this loop, so the limit has to come from the wall clock.
    const auto end = WallClock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (WallClock::now() >= end) return false;
      // Answers are handled inside a frame, so waiting without stepping would never finish. The
      // zero length keeps the wait from adding engagement pings.
      tw.Step(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Compares the whole target: a search for add_engagement must not also count
  // add_engagement_user.
  int Count(const std::string& target) {
    int n = 0;
    for (const auto& r : server.Received()) n += r.target == target ? 1 : 0;
    return n;
  }
  std::string DeviceId() { return tw.world.services().device->deviceUniqueIdentifier(); }

  // Declared before the world, so it is built first and destroyed last: its URLs exist when the
  // constructor needs them, and the world's HTTP client is gone before the server is.
  TestHttpServer server;
  TestWorld tw;
  Reporter* reporter = nullptr;
  LogCapture log;
};

TEST_F(AnalyticsOverHttp, OneEventArrivesAsExactlyTwoFormPosts) {
  ASSERT_TRUE(server.listening());
  Analytics::SendEvent(*reporter, "popup:changeusername");
  // The colon right after "sent" keeps the two prefixes apart: "Analytics event sent: " does not
  // match a line that says "sent to gameUrl: ". Both lines together mean that both posts were
  // answered.
  ASSERT_TRUE(Settle([&] {
    return log.ContainsPrefix("Analytics event sent to gameUrl: ") && log.ContainsPrefix("Analytics event sent: ");
  }));
  const auto received = server.Received();
  // An assertion that stops the test, because received[0] and received[1] are read below.
  ASSERT_EQ(received.size(), 2u);
  for (const auto& r : received) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  }
  // The two posts travel at the same time and may arrive in either order, so each is picked by its
  // path prefix and not by its index.
  const auto& collector = received[0].target.starts_with("/collector/") ? received[0] : received[1];
  const auto& backend = received[0].target.starts_with("/collector/") ? received[1] : received[0];
  EXPECT_EQ(collector.target, "/collector/?request=add_event");
  // The form encoding turns the colon of the event name into %3A. The same device id goes out as
  // player_id here and as device_id to the backend, which gets no game id.
  EXPECT_EQ(collector.body, "game_id=zanfara&event=popup%3Achangeusername&player_id=" + DeviceId());
  EXPECT_EQ(backend.target, "/backend/?request=add_event&debug=true");
  EXPECT_EQ(backend.body, "event=popup%3Achangeusername&device_id=" + DeviceId());
  EXPECT_TRUE(
      log.Contains("Analytics event sent: popup:changeusername, response: "
                   "{\"success\":true,\"route\":\"/collector/?request=add_event\"}"));
}

TEST_F(AnalyticsOverHttp, AFastGameClockGivesThePingsTheEngagedMarkAndTheGameId) {
  ASSERT_TRUE(server.listening());
  GameObject& obj = tw.Create("Tarvik");
  // The component is added while the object is inactive, so gameId is already set when activation
  // starts it and the start post carries the right id.
  obj.SetActive(false);
  obj.AddComponent<TarvikAnalytics>().gameId = "zanfara-e2e";
  obj.SetActive(true);
  for (int second = 0; second < 200; ++second) tw.Step(1.0);  // 200 s of game time at once
  // Sent after the component has started, so the event carries the id that the component handed to
  // Analytics.
  Analytics::SendEvent(*reporter, "game:ended");

  // With whole-second frames a ping goes every 6 s: 33 in 200 s.
  ASSERT_TRUE(Settle([&] { return server.ReceivedCount() == 1 + 33 + 1 + 2; })) << server.ReceivedCount();
  // The 37 posts waited for above are one start post, 33 pings (200 / 6, rounded down), one
  // engaged mark and two posts for the event.
  EXPECT_EQ(Count("/collector/?request=add_engagement_user"), 1);
  EXPECT_EQ(Count("/collector/?request=add_engagement"), 33);
  EXPECT_EQ(Count("/collector/?request=add_engaged_user"), 1);
  for (const auto& r : server.Received()) {
    // "engage" is found in add_engagement, add_engagement_user and add_engaged_user but not in
    // add_event, so this covers the three engagement posts, whose whole body is the version field.
    if (r.target.find("engage") != std::string::npos) {
      EXPECT_EQ(r.body, "version=zanfara-e2e") << r.target;
    }
    if (r.target == "/collector/?request=add_event") {
      EXPECT_TRUE(r.body.starts_with("game_id=zanfara-e2e&event=game%3Aended&")) << r.body;
    }
  }
  // The server has a request before the client has handled the answer, so the log lines need a
  // wait of their own.
  ASSERT_TRUE(Settle([&] {
    return log.Count("Engagement added: {\"success\":true,\"route\":\"/collector/?request=add_engagement\"}") == 33;
  }));
  EXPECT_TRUE(log.ContainsPrefix("Engagement user added: "));
  EXPECT_TRUE(log.ContainsPrefix("Engaged user mark added: "));
}

TEST_F(AnalyticsOverHttp, NoServiceListeningLogsBothFailuresAndTheGameGoesOn) {
  // A port that was free a moment ago: nothing answers there.
  int port;
  {
    // Started only to be given a free port; it closes at the end of the block, so connecting to
    // that port then fails.
    TestHttpServer gone([](const TestHttpServer::Request&) { return TestHttpServer::Reply{}; });
    port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  // Both services share one dead address here, so only the wording of the log lines tells the two
  // failures apart.
  Analytics::SetUrls(url, url);
  Analytics::SendEvent(*reporter, "deep_link:invite");
  ASSERT_TRUE(Settle([&] {
    return log.ContainsPrefix("Failed to send analytics event: ") &&
           log.ContainsPrefix("Failed to send analytics event to gameUrl: ");
  }));
  // The game must still run an ordinary frame after both failures.
  tw.Step(1.0 / 60.0);
}

// ---------------------------------------------------------------------------------------------
// Against the real collector and backend service.
// ---------------------------------------------------------------------------------------------

/// The service's binary: ZANFARA_SERVER, else zanfara-server in the build folder or in its
/// server/backend folder.
std::filesystem::path ServerBinary() {
  // A path from the environment is returned without a look at the disk; an empty variable counts
  // as unset.
  if (const char* env = std::getenv("ZANFARA_SERVER"); env && *env) return env;
  const std::filesystem::path build(ZF_BINARY_DIR);
  for (const auto& candidate : {build / "zanfara-server", build / "server" / "backend" / "zanfara-server"})
    if (std::filesystem::exists(candidate)) return candidate;
  // Nothing was found, but a path is still returned so that the caller's skip message can say
  // where it looked.
  return build / "zanfara-server";
}

// Runs the service as a child process on two free ports with a database in a temporary folder,
// sends events until it answers, then plays 200 s of game time so that all three kinds of
// engagement post are sent.
TEST(AnalyticsAgainstTheService, EventsAndPingsAreAcceptedByTheRealCollectorAndBackend) {
  const auto binary = ServerBinary();
  if (!std::filesystem::exists(binary))
    GTEST_SKIP() << "zanfara-server is not built (looked for " << binary.string()
                 << "; set ZANFARA_SERVER to its path to run this test)";
  int port;
  int collectorPort;
  {
    // Both probes are open at the same time, which guarantees two different ports; both are closed
    // before the service is started on them.
    TestHttpServer probe([](const TestHttpServer::Request&) { return TestHttpServer::Reply{}; });
    TestHttpServer probe2([](const TestHttpServer::Request&) { return TestHttpServer::Reply{}; });
    port = probe.port();
    collectorPort = probe2.port();
  }
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/zf-analytics-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string portText = std::to_string(port);
  const std::string database = "sqlite:" + dir + "/zanfara.db";
  // The service's flags for its address and database; ZANFARA_SERVER_ARGS may give others,
  // with {port} and {dir} standing for the free port and the temporary folder.
  const std::string collectorText = std::to_string(collectorPort);
  std::vector<std::string> args{
      binary.string(), "--host",     "127.0.0.1", "--backend-port", portText, "--collector-port",
      collectorText,   "--database", database,    "--rate-limit",   "0"};
  if (const char* custom = std::getenv("ZANFARA_SERVER_ARGS"); custom && *custom) {
    // Custom arguments replace the whole default list; only the program path stays, as the first
    // argument.
    args = {binary.string()};
    // Words are split at white space and quotes have no meaning, so one argument cannot contain a
    // space.
    std::istringstream words(custom);
    for (std::string word; words >> word;) {
      // Each search goes on after the inserted value, so a value that contained its own key could
      // not loop forever. With the folder /tmp/zf-analytics-ab12cd, "sqlite:{dir}/a.db" becomes
      // "sqlite:/tmp/zf-analytics-ab12cd/a.db".
      for (auto [key, value] : {std::pair<std::string, std::string>{"{port}", portText}, {"{dir}", dir}})
        for (size_t at = word.find(key); at != std::string::npos; at = word.find(key, at + value.size()))
          word.replace(at, key.size(), value);
      args.push_back(word);
    }
  }
  const pid_t pid = ::fork();
  // In the child, execv returns only if it fails; _exit then ends the child at once, so it does
  // not go on running the tests as a second copy.
  if (pid == 0) {
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until execv has read
    // them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // A failed fork gives -1, and kill with -1 would signal every process the user may signal.
  ASSERT_GT(pid, 0);
  const std::string base = "http://127.0.0.1:" + portText + "/";
  const std::string collector = "http://127.0.0.1:" + collectorText + "/";

  {
    // The world lives in this inner block so that its HTTP client is gone before the service is
    // told to stop.
    TestWorld tw(1, std::make_unique<CurlHttpClient>());
    Analytics::gameId = "zanfara";
    Analytics::SetUrls(collector, base);
    LogCapture log;
    Reporter& reporter = tw.Create("Reporter").AddComponent<Reporter>();
    auto settle = [&](auto done) {
      const auto end = WallClock::now() + std::chrono::seconds(10);
      while (!done() && WallClock::now() < end) {
        tw.Step(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Asks once more after the loop, so a condition met by the very last frame still counts.
      return done();
    };
    // The service may take a moment to listen: send until the first answer arrives.
    bool up = false;
    for (int attempt = 0; attempt < 50 && !up; ++attempt) {
      // Failures of earlier attempts would otherwise make this one look failed too.
      log.Clear();
      Analytics::SendEvent(reporter, "game:started");
      // Without a colon, "Analytics event sent" matches the success line of either post, so the
      // wait ends at the first outcome, good or bad; a failure line seen by then means another
      // attempt.
      up = settle([&] { return log.ContainsPrefix("Analytics event sent") || log.ContainsPrefix("Failed"); }) &&
           !log.ContainsPrefix("Failed");
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(up) << "the service did not answer on " << collector << " and " << base;
    // The loop may have ended on the collector's answer alone, so the backend's is waited for
    // here.
    EXPECT_TRUE(
        settle([&] { return log.ContainsPrefix("Analytics event sent to gameUrl: game:started, response: "); }));
    EXPECT_FALSE(log.ContainsPrefix("Failed to send analytics event"));

    GameObject& obj = tw.Create("Tarvik");
    obj.AddComponent<TarvikAnalytics>();
    // 200 s is past the 180 s after which the engaged mark is sent.
    for (int second = 0; second < 200; ++second) tw.Step(1.0);
    // The answers arrive in any order over the real service: each is waited for.
    EXPECT_TRUE(settle([&] { return log.ContainsPrefix("Engaged user mark added: "); }));
    EXPECT_TRUE(settle([&] { return log.ContainsPrefix("Engagement user added: "); }));
    EXPECT_TRUE(settle([&] { return log.ContainsPrefix("Engagement added: "); }));
    // There is no fixture here to clear the static addresses.
    Analytics::SetUrls("", "");
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Removed only after waitpid, when the service no longer has its database open.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zf::test
