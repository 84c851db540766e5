// The service's edges: text that is not UTF-8 or holds a NUL is refused the same way on both
// databases, CORS answers for the listed origins only, a too-large upload still reads its 413,
// the backend and the collector keep their own rate buckets, the accept loop waits at the
// open-file limit and recovers, and SQLite's write-ahead log stays small under load.

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "service_test_base.h"

namespace zf::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

class EdgesTest : public ServiceTest {};

TEST_P(EdgesTest, TextThatIsNotUtf8OrHoldsANulIsRefusedAlike) {
  Account("known");
  const std::string before = DumpDb(url);
  constexpr const char* kForm = "application/x-www-form-urlencoded";
  struct Case {
    int port;  // 0 backend, 1 collector
    std::string route, body;
    bool form;
    const char* says;
  };
  const Case cases[] = {
      {0, "create_or_get_account",
       R"({"device_id":"a\u0000b","device_key":"k","device_type":"Unknown","country":"English","version":"0.1.0"})",
       false, "NUL"},
      {0, "get_menu", "{\"device_id\":\"known\xff\"}", false, "UTF-8"},
      {0, "get_menu", "{\"device_id\":\"known\xc0\x80\"}", false, "UTF-8"},  // an overlong NUL
      {0, "feedback", R"({"device_id":"known","stars":"4","feedback":"lone \ud800 half"})", false, "UTF-8"},
      {0, "add_event&debug=true", "event=game%3Astarted&device_id=a%00b", true, "NUL"},
      {0, "add_event&debug=true", "event=%FFgame&device_id=known", true, "UTF-8"},
      {1, "add_event", "game_id=zanfara&event=game%3Astarted&player_id=%C3%28", true, "UTF-8"},
      {1, "add_event", "game_id=zan%00fara&event=x&player_id=p", true, "NUL"},
      {1, "add_engagement", "version=%ED%A0%80", true, "UTF-8"},  // a surrogate written as UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route + " " + c.body);
    const int port = c.port == 0 ? server->backendPort() : server->collectorPort();
    const RawAnswer a = RawPost(port, "/?request=" + c.route, c.body, c.form ? kForm : "application/json");
    EXPECT_EQ(a.status, 400) << a.body;
    const auto j = nlohmann::json::parse(a.body, nullptr, false);
    ASSERT_TRUE(j.is_object()) << a.body;
    EXPECT_EQ(j.value("success", true), false);
    EXPECT_THAT(j.value("message", ""), HasSubstr(c.says));
  }
  EXPECT_EQ(DumpDb(url), before) << "nothing of a refused request is stored";

  // Text in any script is fine.
  const auto ok = client->Must(api::FEEDBACK, api::FeedbackBody("known", 5, "Olá, ça marche 👍 ✓"));
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(QueryDb(url, "SELECT text FROM feedback").at(0).text(0), "Olá, ça marche 👍 ✓");
}

INSTANTIATE_TEST_SUITE_P(Databases, EdgesTest, ::testing::Values("sqlite", "postgres"), DatabaseName);

class CorsTest : public ServiceTest {
 protected:
  CorsTest() { extraArgs = {"--cors-origins", "https://play.example.org, http://127.0.0.1:9000"}; }
  RawAnswer Preflight(int port, const std::string& origin) {
    return RawExchange(port, "OPTIONS /?request=get_version HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin +
                                 "\r\nAccess-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: "
                                 "content-type\r\nConnection: close\r\n\r\n");
  }
  RawAnswer PostFrom(int port, const std::string& target, const std::string& origin) {
    return RawExchange(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin +
                                 "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n"
                                 "Connection: close\r\n\r\nversion=z");
  }
};

TEST_P(CorsTest, AnswersPreflightsAndAllowsOnlyTheListedOrigins) {
  for (const int port : {server->backendPort(), server->collectorPort()}) {
    SCOPED_TRACE(port == server->backendPort() ? "backend" : "collector");
    const RawAnswer listed = Preflight(port, "https://play.example.org");
    EXPECT_EQ(listed.status, 204);
    EXPECT_EQ(listed.Header("Access-Control-Allow-Origin"), "https://play.example.org");
    EXPECT_THAT(listed.Header("Access-Control-Allow-Methods"), HasSubstr("POST"));
    EXPECT_THAT(listed.Header("Access-Control-Allow-Headers"), HasSubstr("Content-Type"));
    EXPECT_EQ(listed.Header("Vary"), "Origin");

    const RawAnswer other = Preflight(port, "https://evil.example.com");
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(other.Header("Access-Control-Allow-Origin"), "");
  }
  const RawAnswer listed = PostFrom(server->backendPort(), "/?request=get_version", "http://127.0.0.1:9000");
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(listed.Header("Access-Control-Allow-Origin"), "http://127.0.0.1:9000");
  const RawAnswer other = PostFrom(server->collectorPort(), "/?request=add_engagement", "http://127.0.0.1:9001");
  EXPECT_EQ(other.status, 200) << "the answer is sent; the browser keeps it from the page";
  EXPECT_EQ(other.Header("Access-Control-Allow-Origin"), "");
  EXPECT_EQ(other.Header("Vary"), "Origin");
}

TEST_P(CorsTest, NoOriginIsAllowedUnlessListed) {
  TempDir other;
  ServerProcess plain("sqlite:" + (other.path() / "z.db").string());
  const RawAnswer a = Preflight(plain.backendPort(), "https://play.example.org");
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.Header("Access-Control-Allow-Origin"), "");
  EXPECT_THAT(plain.Log(), HasSubstr("backend on http://127.0.0.1:")) << "loopback unless told otherwise";
}

INSTANTIATE_TEST_SUITE_P(Databases, CorsTest, ::testing::Values("sqlite"), DatabaseName);

class HttpEdgesTest : public ServiceTest {
 protected:
  HttpEdgesTest() { extraArgs = {"--rate-limit", "1", "--rate-burst", "4"}; }
};

TEST_P(HttpEdgesTest, AClientThatUploadsEverythingFirstStillReadsItsTooLarge) {
  const std::string body(2 << 20, 'x');
  for (int i = 0; i < 5; ++i) {
    // Sends all 2 MB before reading, as simple clients do; the service reads and drops the rest
    // after its answer instead of resetting the connection under it.
    const RawAnswer a = RawPost(server->collectorPort(), "/?request=add_event", body);
    EXPECT_TRUE(a.sentAll) << "attempt " << i;
    EXPECT_EQ(a.status, 413) << "attempt " << i;
  }
}

TEST_P(HttpEdgesTest, TheBackendAndTheCollectorKeepTheirOwnRateBuckets) {
  int limited = 0;
  for (int i = 0; i < 8; ++i) limited += RawPost(server->backendPort(), "/?request=get_version", "").status == 429;
  EXPECT_GE(limited, 4) << "the backend's bucket is empty";
  EXPECT_EQ(
      RawPost(server->collectorPort(), "/?request=add_engagement", "version=z", "application/x-www-form-urlencoded")
          .status,
      200)
      << "the same address still has its collector bucket";
}

INSTANTIATE_TEST_SUITE_P(Databases, HttpEdgesTest, ::testing::Values("sqlite"), DatabaseName);

// Idle connections until the service has no file left, then they go away.
TEST(FileLimitTest, TheAcceptLoopWaitsAtTheLimitAndServesAgainAfter) {
  TempDir dir;
  ServerProcess server("sqlite:" + (dir.path() / "z.db").string(), {"--threads", "2"}, true, 96);
  std::vector<int> idle;
  auto logSays = [&](const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (server.Log().find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  for (int i = 0; i < 150; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(server.backendPort()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      idle.push_back(fd);
    else
      ::close(fd);
  }
  EXPECT_TRUE(logSays("at the open-file limit")) << server.Log();
  for (const int fd : idle) ::close(fd);
  // Served again once the idle connections are gone.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  int status = 0;
  while (status != 200 && std::chrono::steady_clock::now() < deadline) {
    status = RawPost(server.backendPort(), "/?request=get_version", "").status;
    if (status != 200) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, 200) << server.Log();
  EXPECT_TRUE(logSays("accepting connections again"));
  EXPECT_EQ(server.Stop(), 0);
}

// Writers and readers together for a while: the log is cut back again and again instead of
// growing with every write (without that it grew by about 100 MB a second here).
TEST(WriteAheadLogTest, StaysSmallUnderSteadyWritesAndReads) {
  TempDir dir;
  const std::string db = (dir.path() / "z.db").string();
  // A small size to empty the log at, so that a short run fills it many times over.
  ServerProcess server("sqlite:" + db, {"--threads", "4", "--wal-checkpoint-bytes", std::to_string(4 << 20)});
  const std::string session =
      nlohmann::json::parse(
          RawPost(server.backendPort(), "/?request=create_or_get_account", AccountBody("reader")).body)
          .value("session", "");
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::vector<std::thread> load;
  for (int t = 0; t < 6; ++t)
    load.emplace_back([&, t] {
      for (int i = 0; !stop; ++i)
        writes += RawPost(server.backendPort(), "/?request=create_or_get_account",
                          AccountBody("wal-" + std::to_string(t) + "-" + std::to_string(i)))
                      .status == 200;
    });
  for (int t = 0; t < 3; ++t)
    load.emplace_back([&] {
      while (!stop)
        RawPost(server.backendPort(), "/?request=get_goals_leaderboard_alltime_v2",
                "{\"session\":\"" + session + "\"}");
    });
  constexpr uintmax_t kBound = 24u << 20;  // six times the size the log is emptied at
  uintmax_t largest = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (writes < 6000 && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    largest = std::max(largest, std::filesystem::file_size(db + "-wal", ec));
    std::this_thread::sleep_for(10ms);
  }
  stop = true;
  for (auto& t : load) t.join();
  EXPECT_GE(writes, 6000) << "enough writes to fill the log many times over";
  EXPECT_LT(largest, kBound) << "largest log " << largest << " bytes";
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace zf::test
