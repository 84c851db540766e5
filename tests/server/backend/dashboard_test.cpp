// The dashboard: off without an operator password, a login with a session cookie scripts cannot
// read, figures rolled up in the background (active, new and returning players, day-1 and day-7
// retention, splits by version and platform, matches without the refused results), and the page
// in Debian's headless chromium, with screenshots kept in the build folder
// (dashboard-laptop.png, dashboard-phone.png, dashboard-login.png).

#include <gmock/gmock.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "password_hash.h"
#include "service_test_base.h"

namespace zf::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr const char* kPassword = "correct horse battery";
constexpr int64_t kDay = 86400;

// Runs a command and returns its standard output.
std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int s = ::pclose(pipe);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::string Chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (fs::exists(path)) return path;
  return {};
}

// The text of the element with `id`, or "" when absent.
std::string TextOf(const std::string& dom, const std::string& id) {
  std::smatch m;
  if (std::regex_search(dom, m, std::regex("id=\"" + id + "\">([^<]*)<"))) return m[1];
  return {};
}

// The session cookie's "name=value" from a login answer.
std::string SessionCookie(const RawAnswer& a) {
  const std::string set = a.Header("Set-Cookie");
  return set.substr(0, set.find(';'));
}

class DashboardTest : public ServiceTest {
 protected:
  DashboardTest() {
    // Few rounds: the hash's strength is not what these tests are about.
    extraArgs = {"--dashboard-password-hash", server::HashPassword(kPassword, 1000)};
  }

  RawAnswer LogIn(const std::string& password) {
    return RawPost(server->dashboardPort(), "/login", "password=" + password, "application/x-www-form-urlencoded");
  }
  std::string SignedInCookie() {
    const RawAnswer a = LogIn("correct+horse+battery");
    EXPECT_EQ(a.status, 303) << a.head;
    return SessionCookie(a);
  }
  nlohmann::json Figures(const std::string& cookie) {
    return nlohmann::json::parse(RawGet(server->dashboardPort(), "/dashboard.json", "Cookie: " + cookie + "\r\n").body,
                                 nullptr, false);
  }
  // Waits for the background roll-up to pass `until` (each round trip reads the figures again).
  nlohmann::json FiguresRolledUpPast(const std::string& cookie, int64_t until) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    nlohmann::json j;
    while (std::chrono::steady_clock::now() < deadline) {
      j = Figures(cookie);
      if (j.is_object() && j.value("rolled_up_until", int64_t{0}) > until) return j;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the figures were not rolled up in time: " << j.dump();
    return j;
  }
};

TEST_P(DashboardTest, NeedsALoginWithTheOperatorPassword) {
  const int port = server->dashboardPort();
  const RawAnswer page = RawGet(port, "/dashboard");
  EXPECT_EQ(page.status, 303);
  EXPECT_EQ(page.Header("Location"), "/login");
  EXPECT_EQ(RawGet(port, "/dashboard.json").status, 401);
  EXPECT_THAT(RawGet(port, "/login").body, HasSubstr("type=\"password\""));
  EXPECT_EQ(RawGet(server->collectorPort(), "/dashboard").status, 404) << "not on the game's ports";

  const RawAnswer wrong = LogIn("guess");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.Header("Set-Cookie"), "");
  EXPECT_EQ(Figures("zf_dashboard=forged").value("success", true), false);

  const RawAnswer right = LogIn("correct+horse+battery");
  EXPECT_EQ(right.status, 303);
  EXPECT_EQ(right.Header("Location"), "/dashboard");
  const std::string set = right.Header("Set-Cookie");
  EXPECT_THAT(set, HasSubstr("HttpOnly"));
  EXPECT_THAT(set, HasSubstr("SameSite=Strict"));
  const std::string cookie = SessionCookie(right);
  EXPECT_EQ(Figures(cookie).value("success", false), true);
  EXPECT_EQ(RawGet(port, "/dashboard", "Cookie: other=1; " + cookie + "\r\n").status, 200);

  // Signing out ends that session.
  RawExchange(port, "POST /logout HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(Figures(cookie).value("success", true), false);
  EXPECT_THAT(server->Log(), Not(HasSubstr("horse")));
}

TEST_P(DashboardTest, FiguresOfPlayersAcrossDaysRetentionAndSplits) {
  // The figures are rolled up from what is in the database; fill it with the service stopped
  // and its roll-up forgotten, so the history is rolled up from its start.
  ASSERT_EQ(server->Stop(), 0);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const int64_t today = now / kDay;
  auto at = [&](int64_t daysAgo, int64_t second) { return (today - daysAgo) * kDay + second; };
  QueryDb(url,
          "INSERT INTO accounts (device_id, session, username, username_key, version, device_type, created_at) "
          "VALUES ('p1', 's1', 'One', 'one', '0.3.1', 'Android', 0), ('p2', 's2', 'Two', 'two', '0.3.0', 'iOS', 0)");
  auto event = [&](const char* source, const char* player, const char* name, int64_t when) {
    QueryDb(url,
            "INSERT INTO events (source, game_id, event, player_id, created_at) VALUES ($1, 'zanfara', $2, $3, $4)",
            {source, name, player, when});
  };
  // p1 comes on days 9, 8 (the day after), 2 (a week after) and today; p2 only on day 9; p3,
  // without an account, on day 8 and today. The last second of day 2 is still day 2.
  event("collector", "p1", "game:started", at(9, 100));
  event("backend", "p1", "game:started", at(9, 101));  // the game's second copy: activity, not an event
  event("collector", "p1", "popup:feedback", at(8, 5));
  event("collector", "p1", "game:started", at(2, kDay - 1));
  event("collector", "p1", "game:started", now - 1);
  event("collector", "p2", "game:started", at(9, 7000));
  event("collector", "p2", "popup:leaderboard", at(9, 7001));
  event("collector", "p2", "popup:leaderboard", at(9, 7002));
  event("collector", "p3", "game:ended", at(8, 9));
  event("design", "p3", "Game:Start", now - 1);
  event("collector", "p1", "<script>alert(1)</script>", at(3, 0));
  QueryDb(url,
          "INSERT INTO matches (id, account_id, started_at, ended_at, goals, refused) VALUES "
          "('m1', 1, $1, $1, 4, ''), ('m2', 1, $1, $1, 0, 'too_short')",
          {at(5, 10)});
  QueryDb(url, "INSERT INTO refused_results (day, reason, count) VALUES ($1, 'too_short', 1)", {today - 5});
  QueryDb(url, "INSERT INTO engagement (game_id, kind, hour, count) VALUES ('zanfara', 'ping', $1, 36)",
          {(today - 1) * 24 + 23});
  for (const char* table : {"rollup_state", "players", "player_days", "daily_figures", "daily_events"})
    QueryDb(url, std::string("DELETE FROM ") + table);
  server->Restart();

  const auto j = FiguresRolledUpPast(SignedInCookie(), now);
  ASSERT_TRUE(j.is_object());
  const auto& days = j["days"];
  ASSERT_EQ(days.size(), 14u);
  auto day = [&](int daysAgo) { return days[static_cast<size_t>(13 - daysAgo)]; };
  EXPECT_EQ(day(9)["active_players"], 2);
  EXPECT_EQ(day(9)["new_players"], 2);
  EXPECT_EQ(day(8)["active_players"], 2);
  EXPECT_EQ(day(8)["new_players"], 1);
  EXPECT_EQ(day(8)["returning_players"], 1);
  EXPECT_EQ(day(2)["returning_players"], 1) << "the day's last second";
  EXPECT_EQ(day(0)["active_players"], 2);
  EXPECT_EQ(day(0)["returning_players"], 2);
  EXPECT_EQ(day(9)["retained_d1"], 1);
  EXPECT_EQ(day(9)["retained_d7"], 1);
  EXPECT_EQ(day(8)["retained_d1"], 0);
  EXPECT_DOUBLE_EQ(j["retention_d1"].get<double>(), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(j["retention_d7"].get<double>(), 1.0 / 3.0);
  EXPECT_EQ(day(9)["events"], 4) << "the backend's copy is not counted twice";
  EXPECT_EQ(day(5)["bot_matches"], 1) << "a refused result is no match";
  EXPECT_EQ(day(5)["goals"], 4);
  EXPECT_EQ(day(5)["refused_results"], 1);
  EXPECT_EQ(day(1)["play_minutes"], 3.0);
  EXPECT_EQ(j["top_popups"][0]["name"], "leaderboard");
  EXPECT_EQ(j["top_popups"][0]["count"], 2);
  EXPECT_EQ(j["top_events"][0]["name"], "game:started");
  EXPECT_EQ(j["top_events"][0]["count"], 4);

  std::map<std::string, std::pair<int64_t, int64_t>> versions, platforms;  // name -> active today, new
  for (const auto& v : j["versions"]) versions[v["name"]] = {v["active_today"], v["new"]};
  for (const auto& v : j["platforms"]) platforms[v["name"]] = {v["active_today"], v["new"]};
  EXPECT_EQ(versions["0.3.1"], (std::pair<int64_t, int64_t>{1, 1}));
  EXPECT_EQ(versions["0.3.0"], (std::pair<int64_t, int64_t>{0, 1}));
  EXPECT_EQ(versions["unknown"], (std::pair<int64_t, int64_t>{1, 1}));
  EXPECT_EQ(platforms["Android"], (std::pair<int64_t, int64_t>{1, 1}));
  EXPECT_EQ(platforms["iOS"], (std::pair<int64_t, int64_t>{0, 1}));

  // New events reach the figures by the next roll-up, without touching the earlier ones.
  const int64_t later = static_cast<int64_t>(std::time(nullptr));
  EXPECT_EQ(client->PostForm(server->collectorPrefix() + "add_event",
                             {{"game_id", "zanfara"}, {"event", "game:started"}, {"player_id", "p4"}}),
            200);
  const auto next = FiguresRolledUpPast(SignedInCookie(), later);
  EXPECT_EQ(next["days"][13]["active_players"], 3);
  EXPECT_EQ(next["days"][13]["new_players"], 1);
  EXPECT_EQ(next["days"][4]["active_players"], 2);
}

// The page in a real browser; one database is enough for it, and one writer of the pictures.
class DashboardBrowserTest : public DashboardTest {
 protected:
  std::string Browser(const std::string& flags) {
    const std::string profile = (dir.path() / "chromium-profile").string();
    return RunCommand("timeout 90 " + Chromium() + " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage " +
                      "--no-first-run --hide-scrollbars --user-data-dir=" + profile + " " + flags + " 2>/dev/null");
  }
};

TEST_P(DashboardBrowserTest, SignsInAndShowsTheFiguresOnLaptopAndPhone) {
  if (Chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  const std::string origin = "http://127.0.0.1:" + std::to_string(server->dashboardPort());
  Account("fan");
  PlayMatch("fan", 0, 1, 1);
  PlayMatch("fan", 1, 2, 2);
  for (const char* name : {"game:started", "popup:leaderboard", "<script>alert(1)</script>"})
    EXPECT_EQ(client->PostForm(server->collectorPrefix() + "add_event",
                               {{"game_id", "zanfara"}, {"event", name}, {"player_id", "fan"}}),
              200);
  FiguresRolledUpPast(SignedInCookie(), static_cast<int64_t>(std::time(nullptr)));

  // Without a session the browser lands on the login page.
  const fs::path out(ZF_TEST_OUTPUT_DIR);
  const std::string loginDom = Browser("--dump-dom " + origin + "/dashboard");
  EXPECT_THAT(loginDom, HasSubstr("Operator password"));
  Browser("--screenshot=" + (out / "dashboard-login.png").string() + " --window-size=390,700 " + origin + "/login");

  // A page that fills in and sends the login form, as a person would; the browser keeps the
  // cookie in its profile for the next runs.
  const fs::path form = dir.path() / "sign-in.html";
  std::ofstream(form) << "<!doctype html><form method=post action=\"" << origin
                      << "/login\"><input name=password value=\"" << kPassword
                      << "\"></form><script>document.forms[0].submit()</script>";
  Browser("--virtual-time-budget=5000 --dump-dom file://" + form.string());

  const std::string dom = Browser("--dump-dom " + origin + "/dashboard");
  ASSERT_THAT(dom, HasSubstr("Zanfara dashboard")) << dom.substr(0, 400);
  ASSERT_THAT(dom, Not(HasSubstr("Operator password"))) << "signed in";
  EXPECT_EQ(TextOf(dom, "total-active-players"), "1");
  EXPECT_EQ(TextOf(dom, "total-new-players"), "1");
  EXPECT_EQ(TextOf(dom, "total-bot-matches"), "2");
  EXPECT_EQ(TextOf(dom, "total-goals"), "3");
  EXPECT_EQ(TextOf(dom, "total-events"), "3");
  EXPECT_THAT(dom, Not(HasSubstr("<script>alert"))) << "event names are shown as text";
  EXPECT_THAT(dom, HasSubstr("&lt;script&gt;alert(1)"));
  EXPECT_THAT(dom, HasSubstr("id=\"table-platforms\""));

  for (const auto& [name, size] : {std::pair{"laptop", "1280,900"}, std::pair{"phone", "390,2400"}}) {
    const fs::path shot = out / (std::string("dashboard-") + name + ".png");
    fs::remove(shot);
    Browser(std::string("--screenshot=") + shot.string() + " --window-size=" + size + " " + origin + "/dashboard");
    ASSERT_TRUE(fs::exists(shot)) << name;
    EXPECT_GT(fs::file_size(shot), 10'000u) << name << ": a page with charts, not a blank one";
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, DashboardTest, ::testing::Values("sqlite", "postgres"), DatabaseName);
INSTANTIATE_TEST_SUITE_P(Databases, DashboardBrowserTest, ::testing::Values("sqlite"), DatabaseName);

// Without an operator password there is no dashboard at all, and the password is only ever
// given to the service as its hash.
TEST(DashboardSettingsTest, OffWithoutAPasswordAndTakesOnlyItsHash) {
  TempDir dir;
  ServerProcess server("sqlite:" + (dir.path() / "z.db").string());
  EXPECT_EQ(RawGet(server.dashboardPort(), "/dashboard").status, 0) << "nothing listens there";
  EXPECT_THAT(server.Log(), HasSubstr("dashboard off"));

  int status = 0;
  const std::string hash =
      RunCommand(std::string("echo '") + kPassword + "' | " + ZF_SERVER_BIN + " --hash-password", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(server::IsPasswordHash(hash.substr(0, hash.find('\n')))) << hash;
  EXPECT_TRUE(server::PasswordMatches(kPassword, hash.substr(0, hash.find('\n'))));
  EXPECT_FALSE(server::PasswordMatches("correct horse batterY", hash.substr(0, hash.find('\n'))));
  RunCommand(std::string("echo short | ") + ZF_SERVER_BIN + " --hash-password 2>/dev/null", &status);
  EXPECT_EQ(status, 2) << "a short password is refused";
  RunCommand(std::string(ZF_SERVER_BIN) + " --dashboard-password-hash '" + kPassword + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 2) << "a password in the clear is no setting";
}

}  // namespace
}  // namespace zf::test
