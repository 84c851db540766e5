/*
 * Checks how JSON text from the backend becomes typed records, and how plain text is quoted for
 * JSON. ReadJsonRecord fills a record owned by the caller, returns whether it succeeded and puts
 * the reason for a failure in a string. The tests cover accepted input first, then input that must
 * be refused without touching the record. The last test covers Quote and Escape, which work on
 * text alone. No fixture is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "backend/api_records.h"
#include "backend/records.h"
#include "engine/json.h"

namespace zf {
namespace {

TEST(JsonRecord, FillsEveryDeclaredKeyAndIgnoresUnknownOnes) {
  ProfileData p;
  std::string error;
  // The text also holds an unknown object with a nested list and an unknown null, and neither may
  // make the read fail. ASSERT stops here on failure, so the field checks do not run on a record
  // that was not filled.
  ASSERT_TRUE(json::ReadJsonRecord(R"({"session":"s-1","username":"Ada","coins":120,"goals":7,"is_guest":"1",
      "experience":55,"games_played":9,"time_played":"1h 2m","rank":3,"previous_rank":5,"level":2,
      "current_skin":"red","experience_display":"55/100","experience_percentage":0.55,"needs_update":true,
      "region_index":2,"extra":{"nested":[1,2]},"another":null})",
                                   p, error))
      << error;
  EXPECT_EQ(p.session, "s-1");
  EXPECT_EQ(p.username, "Ada");
  EXPECT_EQ(p.coins, 120);
  EXPECT_EQ(p.goals, 7);
  // This flag is text in the record, so it is compared with "1" and not with true.
  EXPECT_EQ(p.is_guest, "1");
  EXPECT_EQ(p.experience, 55);
  EXPECT_EQ(p.games_played, 9);
  EXPECT_EQ(p.time_played, "1h 2m");
  EXPECT_EQ(p.rank, 3);
  EXPECT_EQ(p.previous_rank, 5);
  EXPECT_EQ(p.level, 2);
  EXPECT_EQ(p.current_skin, "red");
  EXPECT_EQ(p.experience_display, "55/100");
  EXPECT_FLOAT_EQ(p.experience_percentage, 0.55f);
  EXPECT_TRUE(p.needs_update);
  EXPECT_EQ(p.region_index, 2);
}

TEST(JsonRecord, AbsentOrNullKeysKeepTheDefaults) {
  RankDataResult r;
  std::string error;
  ASSERT_TRUE(json::ReadJsonRecord(R"({"success":true})", r, error)) << error;
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.reason, 0);
  EXPECT_EQ(r.rankChange, "");

  // A null is not a type error, neither for a list nor for an integer: it counts as if the key
  // were absent.
  LeaderboardResult board;
  ASSERT_TRUE(json::ReadJsonRecord(R"({"success":true,"leaderboard":null,"my_position":null})", board, error)) << error;
  EXPECT_TRUE(board.leaderboard.empty());
  EXPECT_EQ(board.my_position, 0);
}

TEST(JsonRecord, KeysMatchOnlyByExactCase) {
  RankDataResult r;
  std::string error;
  // "Success" and "rankchange" count as unknown keys and are skipped. The read itself succeeds,
  // yet success keeps its default false, and only the exact "rankChange" supplies the value.
  ASSERT_TRUE(json::ReadJsonRecord(R"({"Success":true,"rankchange":"-3","rankChange":"+2"})", r, error)) << error;
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.rankChange, "+2");
}

TEST(JsonRecord, ReadsListsOfRecords) {
  LeaderboardResult board;
  std::string error;
  ASSERT_TRUE(json::ReadJsonRecord(R"({"success":true,"message":"ok","my_position":4,"leaderboard":[
      {"username":"a","goals":10,"games_played":3,"is_me":false,"country":"Italy"},
      {"username":"b","is_me":true}]})",
                                   board, error))
      << error;
  ASSERT_EQ(board.leaderboard.size(), 2u);
  EXPECT_EQ(board.leaderboard[0].username, "a");
  EXPECT_EQ(board.leaderboard[0].goals, 10);
  EXPECT_EQ(board.leaderboard[0].country, "Italy");
  EXPECT_TRUE(board.leaderboard[1].is_me);
  // Defaults apply to every list element separately: the second row has no goals key, so it gets 0
  // and not the 10 of the row before it.
  EXPECT_EQ(board.leaderboard[1].goals, 0);
  EXPECT_EQ(board.my_position, 4);

  EquippedItemsData items;
  ASSERT_TRUE(json::ReadJsonRecord(
      R"({"success":true,"equipped_items":[{"id":12,"name":"Red cap","type":"Hair","filename":"Hair_03","equipped":true}]})",
      items, error))
      << error;
  ASSERT_EQ(items.equipped_items.size(), 1u);
  EXPECT_EQ(items.equipped_items[0].id, 12);
  EXPECT_EQ(items.equipped_items[0].type, "Hair");
  EXPECT_EQ(items.equipped_items[0].filename, "Hair_03");
}

TEST(JsonRecord, WrongTypesAndBadTextFailWithAMessageAndLeaveTheRecordAlone) {
  struct Case {
    const char* text;
    const char* error;  // expected message, or null to only require one
  };
  // The first group expects a message naming the key, the wanted type and the type found.
  // 4294967296 is 2 to the power of 32, which does not fit in 32 bits. The entries with a null
  // message are not valid JSON as a whole: a missing brace, an HTML page, and text after the
  // object.
  const Case cases[] = {
      {R"({"success":true,"reason":"3"})", R"("reason": expected an integer, got string)"},
      {R"({"success":"yes"})", R"("success": expected a boolean, got string)"},
      {R"({"success":true,"rankChange":-3})", R"("rankChange": expected a string, got integer)"},
      {R"({"reason":1.5})", R"("reason": expected an integer, got number)"},
      {R"({"reason":4294967296})", R"("reason": integer out of 32-bit range)"},
      {R"([{"success":true}])", "expected a JSON object, got array"},
      {R"("text")", "expected a JSON object, got string"},
      {R"({"success":true)", nullptr},
      {"<html>502 Bad Gateway</html>", nullptr},
      {R"({"success":true} trailing)", nullptr},
  };
  for (const auto& c : cases) {
    RankDataResult r;
    // Marks the record beforehand, so a refused read that resets or overwrites it would show up.
    r.rankChange = "kept";
    std::string error;
    EXPECT_FALSE(json::ReadJsonRecord(c.text, r, error)) << c.text;
    // The parser's own wording is not pinned down; it is enough that the message contains "parse
    // error".
    if (c.error)
      EXPECT_EQ(error, c.error) << c.text;
    else
      EXPECT_NE(error.find("parse error"), std::string::npos) << c.text << " gave " << error;
    EXPECT_EQ(r.rankChange, "kept") << c.text;
  }

  LeaderboardResult board;
  std::string error;
  // The first row is valid and the second is not. The message must give the full path with a
  // zero-based index, hence leaderboard[1].goals.
  EXPECT_FALSE(json::ReadJsonRecord(R"({"leaderboard":[{"username":"a"},{"goals":"many"}]})", board, error));
  EXPECT_EQ(error, R"("leaderboard[1].goals": expected an integer, got string)");
}

TEST(JsonRecord, LooseTextFieldsTakeAnyScalar) {
  struct Case {
    const char* text;
    const char* success;
  };
  // The success field of MatchSession is text, so a string is kept as it is, while true becomes
  // "true" and the number 1 becomes "1".
  const Case cases[] = {
      {R"({"success":"1","match_id":"m-9"})", "1"},
      {R"({"success":true,"match_id":"m-9"})", "true"},
      {R"({"success":1,"match_id":"m-9"})", "1"},
  };
  for (const auto& c : cases) {
    MatchSession s;
    std::string error;
    ASSERT_TRUE(json::ReadJsonRecord(c.text, s, error)) << c.text << ": " << error;
    EXPECT_EQ(s.success, c.success);
    EXPECT_EQ(s.match_id, "m-9");
  }
  MatchResult result;
  std::string error;
  ASSERT_TRUE(json::ReadJsonRecord(R"({"success":true,"match_id":"m-9","coins":25,"xp":40})", result, error)) << error;
  EXPECT_EQ(result.coins, 25);
  EXPECT_EQ(result.xp, 40);
  EXPECT_FALSE(json::ReadJsonRecord(R"({"success":{"a":1}})", result, error)) << "objects are not text";
}

TEST(JsonText, QuoteEscapesWhatJsonRequires) {
  // The raw text is a std::string because one case contains a zero byte, at which a plain C string
  // would end.
  struct Case {
    std::string raw;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\path\)", R"("C:\\path\\")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("nul\0x\x01\x1f", 7), R"("nul\u0000x\u0001\u001f")"},
      {"slash / and </script>", R"("slash / and </script>")"},
      {"Ünïcödé 😀", "\"Ünïcödé 😀\""},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::Quote(c.raw), c.quoted);
    // Escape gives the same text without the surrounding quotes: the 7 characters of "plain" with
    // its quotes become 5.
    EXPECT_EQ(json::Escape(c.raw), c.quoted.substr(1, c.quoted.size() - 2));
  }
}

}  // namespace
}  // namespace zf
