/*
 * Pins down the exact text the game sends to its backend. RouteTable pairs each route with a body
 * made by its builder and the JSON expected for it; the fixture test posts them all through the
 * service to the fake client and compares the recorded requests by index. The other tests call the
 * builders directly, without a world or a client. They cover empty and negative values, text that
 * needs escaping, and the mapping from platform to device type.
 */
#include "backend/api_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend_fixture.h"

namespace zf {
namespace {

using test::BackendTest;

// The expected body is written out by hand, so a change in key order or quoting fails the
// comparison even if the JSON means the same. The route is only a view, so the text it points to
// must outlive the table.
struct RouteCase {
  std::string_view route;
  std::string body;
  std::string expectedBody;
};

// Every route the game sends, with its body built from typical values.
std::vector<RouteCase> RouteTable() {
  const std::string id = "dev-1";
  // The order matters: the test below pairs the rows with its own route list by index and also
  // picks out rows 3, 5 and 14. Numbers go out as quoted text, so item 17 becomes "17".
  return {
      {api::CREATE_OR_GET_ACCOUNT.name, api::CreateOrGetAccountBody(id, "ThinkPad X1", "Unknown", "English", "0.1.0"),
       R"({"device_id":"dev-1","device_key":"ThinkPad X1","device_type":"Unknown","country":"English","version":"0.1.0"})"},
      {api::GET_EQUIPPED_ITEMS.name, api::GetEquippedItemsBody(id), R"({"device_id":"dev-1"})"},
      {api::START_BOT_MATCH.name, api::StartBotMatchBody(id), R"({"device_id":"dev-1","game_mode":"bot_match"})"},
      {api::END_BOT_MATCH.name, api::EndBotMatchBody(id, "m-42", 3, 10, 2),
       R"({"device_id":"dev-1","game_mode":"bot_match","match_id":"m-42","red_score":"3","blue_score":"10","goals":"2"})"},
      {api::GET_ITEMS.name, api::GetItemsBody(id, "Shirt"), R"({"device_id":"dev-1","category":"Shirt"})"},
      {api::EQUIP_ITEM.name, api::EquipItemBody(id, 17), R"({"device_id":"dev-1","item_id":"17"})"},
      {api::ACCOUNT_STORAGE_SEARCH.name, api::AccountStorageSearchBody(id),
       R"({"device_id":"dev-1","key":"seen_rating"})"},
      {api::CHECK_RANK_CHANGE.name, api::CheckRankChangeBody("sess"), R"({"session":"sess"})"},
      {api::GET_MENU.name, api::GetMenuBody(id), R"({"device_id":"dev-1"})"},
      {api::RATING_SEEN.name, api::RatingSeenBody(id), R"({"device_id":"dev-1"})"},
      {api::CHANGE_USERNAME.name, api::ChangeUsernameBody("sess", "Ada"), R"({"session":"sess","username":"Ada"})"},
      {api::GET_GOALS_LEADERBOARD.name, api::GoalsLeaderboardBody("sess"), R"({"session":"sess"})"},
      {api::RATING_SENT.name, api::RatingSentBody(id), R"({"device_id":"dev-1"})"},
      {api::FEEDBACK.name, api::FeedbackBody(id, 4, "Nice game"),
       R"({"device_id":"dev-1","stars":"4","feedback":"Nice game"})"},
      {api::GET_VERSION.name, api::GetVersionBody(), ""},
  };
}

TEST_F(BackendTest, EveryRoutePostsItsBodyAsJsonToThePrefixPlusTheRoute) {
  // These names are spelled out instead of being read from the api constants, so a changed
  // constant is noticed.
  const std::vector<std::string> expectedRoutes = {"create_or_get_account",
                                                   "get_equipped_items",
                                                   "start_bot_match",
                                                   "end_bot_match",
                                                   "get_items",
                                                   "equip_item&debug=true",
                                                   "account_storage_search",
                                                   "check_rank_change",
                                                   "get_menu",
                                                   "rating_seen",
                                                   "change_username",
                                                   "get_goals_leaderboard_alltime_v2",
                                                   "rating_sent",
                                                   "feedback",
                                                   "get_version"};
  const auto table = RouteTable();
  // Both lists are indexed together below, so a difference in length has to stop the test here.
  ASSERT_EQ(table.size(), expectedRoutes.size());
  APIService& service = Service();
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].route, expectedRoutes[i]);
    // No request is answered in this test, so one record type serves for all routes and no
    // callback is needed.
    service.MakeRequest<RatingData>(std::string(table[i].route), nullptr, table[i].body);
  }
  ASSERT_EQ(http.requestCount(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    // The client keeps requests in the order they were sent, so request i belongs to row i.
    const auto& r = http.request(i);
    SCOPED_TRACE(expectedRoutes[i]);
    EXPECT_FALSE(r.isForm);
    EXPECT_EQ(r.url, std::string(kPrefix) + expectedRoutes[i]);
    EXPECT_EQ(r.body, table[i].expectedBody);
    // This must stop the test on a mismatch, because the next lines read the first header.
    ASSERT_EQ(r.headers.size(), 1u) << "no header but the content type";
    EXPECT_EQ(r.headers[0].first, "Content-Type");
    EXPECT_EQ(r.headers[0].second, "application/json");
  }
  EXPECT_TRUE(http.request(3).url.ends_with("?request=end_bot_match"));
  // The debug parameter is part of the route's name and simply follows it in the URL; it does not
  // go into the body.
  EXPECT_TRUE(http.request(5).url.ends_with("?request=equip_item&debug=true"));
  EXPECT_TRUE(http.request(14).body.empty()) << "get_version sends zero bytes";
}

// An empty match id keeps its key instead of dropping out of the body, and a negative score is
// quoted like the others: -1 becomes "-1".
TEST(ApiRoutes, EndBotMatchAfterAFailedOpeningSendsAnEmptyMatchIdAndQuotedNumbers) {
  EXPECT_EQ(
      api::EndBotMatchBody("dev-1", "", 0, 0, 0),
      R"({"device_id":"dev-1","game_mode":"bot_match","match_id":"","red_score":"0","blue_score":"0","goals":"0"})");
  EXPECT_EQ(
      api::EndBotMatchBody("dev-1", "", -1, 12, 123456),
      R"({"device_id":"dev-1","game_mode":"bot_match","match_id":"","red_score":"-1","blue_score":"12","goals":"123456"})");
}

// The session key stays in the body with an empty value, so the shape of the request is the same
// before and after the account is known.
TEST(ApiRoutes, RequestsBeforeTheAccountArrivesCarryAnEmptySession) {
  EXPECT_EQ(api::CheckRankChangeBody(""), R"({"session":""})");
  EXPECT_EQ(api::GoalsLeaderboardBody(""), R"({"session":""})");
  EXPECT_EQ(api::ChangeUsernameBody("", "Ada"), R"({"session":"","username":"Ada"})");
}

TEST(ApiRoutes, TypedValuesSurviveHostileText) {
  // The control-character sample gives its length because it contains a zero byte that would
  // otherwise end it: 4 letters, 3 control bytes and 3 letters make 10.
  const std::string hostile[] = {
      R"(Ada "The Boss")",
      R"(back\slash\)",
      "two\nlines\r\n",
      "tab\there",
      std::string("ctrl\x01\x1f\0end", 10),
      R"(","session":"stolen)",
      "Ünïcode ✓ 😀",
      "\\u0022 not an escape",
  };
  for (const std::string& value : hostile) {
    SCOPED_TRACE(value);
    // The session holds a quote of its own, so the first argument's escaping is tested along with
    // the free text's.
    for (const std::string& body : {api::ChangeUsernameBody("s\"1", value), api::FeedbackBody("dev", 5, value)}) {
      // With false as the third argument the parser returns a discarded value instead of throwing,
      // so a bad body can be printed by the next check.
      const auto parsed = nlohmann::json::parse(body, nullptr, false);
      ASSERT_FALSE(parsed.is_discarded()) << body;
      ASSERT_TRUE(parsed.is_object());
      // This includes the star count: the integer 5 must arrive as a string.
      for (const auto& [key, v] : parsed.items()) EXPECT_TRUE(v.is_string()) << key;
      if (parsed.contains("username")) {
        EXPECT_EQ(parsed.size(), 2u);
        EXPECT_EQ(parsed["session"], "s\"1");
        // Pasted in unescaped, the sample containing "session":"stolen would end the username
        // early and add a second session key. Comparing both values and the key count rules that
        // out.
        EXPECT_EQ(parsed["username"], value);
      } else {
        EXPECT_EQ(parsed.size(), 3u);
        EXPECT_EQ(parsed["feedback"], value);
      }
    }
  }
  // Parsing back would accept any valid escape, so this line fixes the exact form: a backslash
  // before the quote and the backslash, and \n for the newline.
  EXPECT_EQ(api::ChangeUsernameBody("s", "a\"b\\c\nd"), R"({"session":"s","username":"a\"b\\c\nd"})");
}

// Matching is exact and case-sensitive: "Android" is recognised but "android" is not. Anything
// else, Linux and empty text included, becomes "Unknown".
TEST(ApiRoutes, DeviceTypeIsOneOfTheBackendsNames) {
  struct Case {
    const char* platform;
    const char* type;
  };
  const Case cases[] = {{"IPhonePlayer", "iOS"}, {"Android", "Android"}, {"Mac", "Mac"},  {"Windows", "Windows"},
                        {"Unknown", "Unknown"},  {"Linux", "Unknown"},   {"", "Unknown"}, {"android", "Unknown"}};
  for (const auto& c : cases) EXPECT_EQ(api::DeviceTypeName(c.platform), c.type) << c.platform;
}

}  // namespace
}  // namespace zf
