// The dashboard in a real browser: Debian's headless chromium loads it from a service filled
// with known events and the test reads what the page shows; screenshots stay in the build
// folder (dashboard-laptop.png, dashboard-phone.png).

#include <gmock/gmock.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "service_test_base.h"

namespace zf::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs a command and returns its standard output.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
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

class DashboardTest : public ServiceTest {
 protected:
  void Fill() {
    auto post = [&](const std::string& route, const HttpFields& fields) {
      EXPECT_EQ(client->PostForm(server->collectorPrefix() + route, fields), 200) << route;
    };
    auto event = [&](const std::string& name, int times) {
      for (int i = 0; i < times; ++i) post("add_event", {{"game_id", "zanfara"}, {"event", name}, {"player_id", "p1"}});
    };
    event("game:started", 3);
    event("game:ended", 2);
    event("popup:leaderboard", 4);
    event("popup:feedback", 1);
    event("<script>alert(1)</script>", 1);
    for (int i = 0; i < 2; ++i) post("add_engagement_user", {{"version", "zanfara"}});
    for (int i = 0; i < 24; ++i) post("add_engagement", {{"version", "zanfara"}});  // 24 x 5 s = 2 minutes
    post("add_engaged_user", {{"version", "zanfara"}});
    Account("fan");
    PlayMatch("fan", 0, 1, 1);
    PlayMatch("fan", 1, 2, 2);
    PlayMatch("fan", 3, 0, 0);
  }

  std::string Browser(const std::string& flags) {
    const std::string profile = (dir.path() / "chromium-profile").string();
    return RunCommand("timeout 90 " + Chromium() + " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage " +
                      "--no-first-run --hide-scrollbars --user-data-dir=" + profile + " " + flags + " 2>/dev/null");
  }
};

// One database is enough for the browser, and one writer of the screenshot files.
class DashboardBrowserTest : public DashboardTest {};

TEST_P(DashboardBrowserTest, ShowsTheFiguresOfKnownEventsOnLaptopAndPhone) {
  if (Chromium().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  Fill();
  const std::string page = "http://127.0.0.1:" + std::to_string(server->collectorPort()) + "/dashboard";

  const std::string dom = Browser("--dump-dom " + page);
  ASSERT_THAT(dom, HasSubstr("Zanfara dashboard")) << dom.substr(0, 400);
  EXPECT_EQ(TextOf(dom, "total-new-players"), "2");
  EXPECT_EQ(TextOf(dom, "total-engaged-players"), "1");
  EXPECT_EQ(TextOf(dom, "total-play-minutes"), "2");
  EXPECT_EQ(TextOf(dom, "total-events"), "11");
  EXPECT_EQ(TextOf(dom, "total-bot-matches"), "3");
  EXPECT_EQ(TextOf(dom, "total-goals"), "3");
  // Today's column of the match chart, and the popups ranked with their counts.
  EXPECT_THAT(dom, HasSubstr(": 3</title>"));
  std::smatch popups;
  ASSERT_TRUE(std::regex_search(dom, popups, std::regex("id=\"chart-top-popups\"[\\s\\S]*?</svg>")));
  const std::string chart = popups[0];
  EXPECT_LT(chart.find(">leaderboard<"), chart.find(">feedback<")) << "most shown first";
  EXPECT_THAT(chart, HasSubstr(">4</text>"));
  EXPECT_THAT(dom, Not(HasSubstr("<script>alert"))) << "event names are shown as text";
  EXPECT_THAT(dom, HasSubstr("&lt;script&gt;alert(1)"));

  for (const auto& [name, size] : {std::pair{"laptop", "1280,900"}, std::pair{"phone", "390,1800"}}) {
    const fs::path shot = fs::path(ZF_TEST_OUTPUT_DIR) / (std::string("dashboard-") + name + ".png");
    fs::remove(shot);
    Browser(std::string("--screenshot=") + shot.string() + " --window-size=" + size + " " + page);
    ASSERT_TRUE(fs::exists(shot)) << name;
    EXPECT_GT(fs::file_size(shot), 10'000u) << name << ": a page with charts, not a blank one";
  }

  // The JSON behind the page carries the same figures.
  const auto json = nlohmann::json::parse(RawGet(server->collectorPort(), "/dashboard.json").body, nullptr, false);
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json["totals"]["bot_matches"], 3);
  EXPECT_EQ(json["top_popups"][0]["name"], "leaderboard");
  EXPECT_EQ(json["top_events"][0]["name"], "game:started");
  EXPECT_EQ(json["days"].size(), 14u);
}

TEST_P(DashboardTest, FiguresFallOnTheirUtcDayAndOlderOnesDropOut) {
  constexpr int64_t kDay = 86400;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const int64_t today = now / kDay * kDay;
  // Events at the first and the last second of the day three days ago, at the first second of
  // the window of fourteen days (today and the thirteen before) and one second before it, and
  // engagement counted per hour.
  for (const int64_t at : {today - 3 * kDay, today - 2 * kDay - 1, today - 13 * kDay, today - 13 * kDay - 1})
    QueryDb(url,
            "INSERT INTO events (source, game_id, event, player_id, created_at) "
            "VALUES ('collector', 'zanfara', 'game:started', 'p', $1)",
            {at});
  QueryDb(url, "INSERT INTO engagement (game_id, kind, hour, count) VALUES ('zanfara', 'ping', $1, 36)",
          {(today - kDay) / 3600 + 23});
  QueryDb(url,
          "INSERT INTO matches (id, account_id, started_at, ended_at, goals) VALUES ('m1', 1, $1, $1, 4), "
          "('m2', 1, $2, $2, 7)",
          {today - 5 * kDay + 10, today - 20 * kDay});

  const auto json = nlohmann::json::parse(RawGet(server->collectorPort(), "/dashboard.json").body, nullptr, false);
  ASSERT_TRUE(json.is_object());
  const auto& days = json["days"];
  ASSERT_EQ(days.size(), 14u);
  EXPECT_EQ(days[10]["events"], 2) << "both ends of the day three days ago";
  EXPECT_EQ(days[0]["events"], 1) << "the first day of the window";
  EXPECT_EQ(json["totals"]["events"], 3) << "the event before the window is left out";
  EXPECT_EQ(days[12]["play_minutes"], 3.0) << "36 pings of five seconds, yesterday";
  EXPECT_EQ(days[8]["bot_matches"], 1);
  EXPECT_EQ(days[8]["goals"], 4);
  EXPECT_EQ(json["totals"]["goals"], 4) << "the match of twenty days ago is not in the window";
}

INSTANTIATE_TEST_SUITE_P(Databases, DashboardBrowserTest, ::testing::Values("sqlite"), DatabaseName);
INSTANTIATE_TEST_SUITE_P(Databases, DashboardTest, ::testing::Values("sqlite", "postgres"), DatabaseName);

}  // namespace
}  // namespace zf::test
