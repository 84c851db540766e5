// The service's settings sources and version order, and the records it writes read back by
// the game's own reader.

#include <gtest/gtest.h>

#include <fstream>

#include "backend/api_records.h"
#include "backend/backend_fixture.h"
#include "backend/record_writer.h"
#include "backend/records.h"
#include "server_fixture.h"
#include "settings.h"

namespace zf::test {
namespace {

using server::CompareVersions;
using server::ParseSettings;

TEST(ServerSettingsTest, CommandLineBeatsEnvironmentWhichBeatsTheConfigFile) {
  TempDir dir;
  const std::string config = (dir.path() / "server.conf").string();
  // The trailing "# per second" must be cut off the value, since 5 is expected for the rate limit
  // below.
  std::ofstream(config) << "# a comment\nbackend_port = 9000\ncollector_port = 9001\nmin_version = 1.2.0\n"
                           "rate_limit = 5  # per second\n";
  ScopedEnv env("ZANFARA_COLLECTOR_PORT", "9101");
  // The environment beats the file, so a backend port set in the surrounding shell would replace
  // the 9000 expected from the file.
  ScopedEnv noPort("ZANFARA_BACKEND_PORT", nullptr);
  // The minimum version is given twice, 1.2.0 in the file and 2.0 here, and the collector port is
  // 9001 in the file but 9101 in the environment; each expectation below names the stronger
  // source's value.
  const auto parsed = ParseSettings({"--config", config, "--min-version", "2.0"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.settings.backendPort, 9000);
  EXPECT_EQ(parsed.settings.collectorPort, 9101);
  EXPECT_EQ(parsed.settings.minVersion, "2.0");
  EXPECT_EQ(parsed.settings.rateLimit, 5);
  EXPECT_EQ(parsed.settings.currentVersion, "0.1.0") << "untouched settings keep their defaults";
}

TEST(ServerSettingsTest, BadInputNamesWhatIsWrong) {
  TempDir dir;
  const std::string config = (dir.path() / "bad.conf").string();
  // The first line is valid and the unknown key stands on the second, which is why the error has
  // to contain "bad.conf:2".
  std::ofstream(config) << "backend_port = 8080\ncolour = blue\n";
  struct Case {
    std::vector<std::string> args;
    // Text that must occur somewhere in the error; the rest of the wording is free to change.
    const char* mentions;
  };
  const Case cases[] = {
      {{"--backend-port", "70000"}, "--backend-port"},
      {{"--threads", "0"}, "--threads"},
      {{"--rate-limit", "-1"}, "--rate-limit"},
      {{"--frobnicate"}, "--frobnicate"},
      {{"--database"}, "needs a value"},
      {{"--config", config}, "bad.conf:2"},
      {{"--config", "/nonexistent.conf"}, "cannot read"},
      {{"--cors-origins", "*"}, "--cors-origins"},
      {{"--cors-origins", "https://play.example.org/"}, "--cors-origins"},
      {{"--least-match-seconds", "-1"}, "--least-match-seconds"},
      {{"--dashboard-password-hash", "a password in the clear"}, "--dashboard-password-hash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    EXPECT_NE(ParseSettings(c.args).error.find(c.mentions), std::string::npos) << ParseSettings(c.args).error;
  }
  EXPECT_TRUE(ParseSettings({"--help"}).help);
  // "off" is a valid port value here and is stored as -1.
  EXPECT_EQ(ParseSettings({"--collector-port", "off"}).settings.collectorPort, -1);
}

TEST(ServerSettingsTest, VersionsCompareByNumber) {
  struct Case {
    const char *a, *b;
    int order;
  };
  // Parts compare as numbers, so 0.10.0 is above 0.9.3 although text order says otherwise. Absent
  // parts count as zero (1.0 equals 1.0.0), an empty version sorts below 0.0.1, and a "-beta"
  // suffix makes no difference.
  const Case cases[] = {{"0.10.0", "0.9.3", 1}, {"1.0", "1.0.0", 0}, {"1.2.3", "1.2.4", -1},
                        {"2", "1.99.99", 1},    {"", "0.0.1", -1},   {"1.2.3-beta", "1.2.3", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersions(c.a, c.b), c.order);
    // Swapping the arguments must flip the sign exactly, so results are -1, 0 or 1.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.order);
  }
}

template <class R>
R RoundTrip(const R& written) {
  R read{};
  std::string error;
  // ASSERT_TRUE would not compile in a function that returns a value, so after a failed read the
  // caller still gets the record as far as it was filled.
  EXPECT_TRUE(json::ReadJsonRecord(json::WriteJsonRecord(written), read, error)) << error;
  return read;
}

TEST(RecordWriterTest, TheGameReadsBackWhatTheServiceWrites) {
  ProfileData p;
  // A quote and a backslash, which JSON must escape.
  p.session = "s\"1\\";
  p.username = "Ünal";
  p.coins = 250;
  p.is_guest = "1";
  p.experience_percentage = 0.333333f;
  p.needs_update = true;
  p.region_index = 3;
  const ProfileData q = RoundTrip(p);
  EXPECT_EQ(q.session, p.session);
  EXPECT_EQ(q.username, p.username);
  EXPECT_EQ(q.coins, 250);
  EXPECT_EQ(q.is_guest, "1");
  // The float goes out rounded to three decimals: an unrounded 0.333333 would miss 0.333 by about
  // 0.00033, far over the tolerance.
  EXPECT_NEAR(q.experience_percentage, 0.333f, 1e-6);
  EXPECT_TRUE(q.needs_update);
  EXPECT_EQ(q.region_index, 3);

  LeaderboardResult board;
  board.success = true;
  board.my_position = 101;
  board.leaderboard = {{"A", 3, 4, false, "English"}, {"B", 2, 9, true, "Spanish"}};
  const LeaderboardResult b = RoundTrip(board);
  // Fatal, because the lines below index the second row.
  ASSERT_EQ(b.leaderboard.size(), 2u);
  EXPECT_TRUE(b.leaderboard[1].is_me);
  EXPECT_EQ(b.leaderboard[1].country, "Spanish");
  EXPECT_EQ(b.my_position, 101);

  // The loose success text of the match records goes out as a boolean and reads back as text.
  const MatchResult m = RoundTrip(MatchResult{"true", "m1", 40, 120});
  EXPECT_EQ(m.success, "true");
  // Looks at the written JSON itself, as the round trip yields the text "true" and cannot show
  // that a boolean was sent.
  EXPECT_EQ(json::ToJson(MatchResult{"true", "m1", 40, 120})["success"], true);
  EXPECT_EQ(m.coins, 40);
  EXPECT_EQ(m.xp, 120);
}

}  // namespace
}  // namespace zf::test
