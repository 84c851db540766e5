// Every backend route end to end: the game's request service posts over real HTTP to the
// running service, and the game's parser reads the answers.

#include <gmock/gmock.h>

#include <regex>
#include <set>

#include "backend.h"
#include "catalogue.h"
#include "scenes/avatar.h"
#include "service_test_base.h"

namespace zf::test {
namespace {

using ::testing::HasSubstr;

// The tests send requests to the running service through `client`, whose `Must` takes a body built
// by an `api` function and returns the parsed answer; some then read the database with `QueryDb`
// to see what was stored. Most routes identify the player by device name, while renaming, the
// leaderboard and the rank check take the session that `Account` returned. Steps within a test
// build on one another, because matches and renames change the account that later checks read.
// Counts over whole tables rely on each test starting with an empty database.
TEST_P(ServiceTest, NewDeviceGetsAGuestAccountAndAKnownOneGetsItBack) {
  const ProfileData first = Account("device-a");
  EXPECT_EQ(first.is_guest, "1");
  EXPECT_TRUE(server::UsernameProblem(first.username).empty())
      << "a guest name obeys the name rules: " << first.username;
  EXPECT_TRUE(std::regex_match(first.session, std::regex("[0-9a-f]{64}"))) << "256 random bits as hex";
  // The profile's level counts from zero, while the messages about locked items count from one.
  EXPECT_EQ(first.level, 0);
  EXPECT_EQ(first.coins, 0);
  EXPECT_EQ(first.experience_display, "0 / 100 XP");
  EXPECT_EQ(first.time_played, "0m");
  EXPECT_EQ(first.rank, 1);

  const ProfileData again = Account("device-a");
  EXPECT_EQ(again.session, first.session) << "a known device keeps its session";
  EXPECT_EQ(again.username, first.username);

  const ProfileData other = Account("device-b");
  EXPECT_NE(other.session, first.session);
  EXPECT_NE(other.username, first.username);
  // Three calls, two rows: asking again for device-a created nothing.
  EXPECT_EQ(QueryDb(url, "SELECT COUNT(*) FROM accounts").at(0).integer(0), 2);
}

TEST_P(ServiceTest, NeedsUpdateComparesVersionsAsNumbers) {
  struct Case {
    const char* version;
    bool needsUpdate;
  };
  // The minimum is 0.2.0; as text "0.10.0" would sort before it.
  const Case cases[] = {{"0.1.9", true},   {"0.1", true},    {"0.2.0", false}, {"0.2", false},
                        {"0.10.0", false}, {"1.0.0", false}, {"", true}};
  // One device is used throughout, so the answer has to follow the version sent with each call and
  // not the one the account was created with. Absent parts count as zero, so "0.2" meets the
  // minimum of 0.2.0 and "0.1" does not; an empty version asks for an update.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto p = client->Must(api::CREATE_OR_GET_ACCOUNT, AccountBody("dev-version", c.version));
    EXPECT_EQ(p.needs_update, c.needsUpdate);
  }
  const auto v = client->Must(api::GET_VERSION, api::GetVersionBody());
  EXPECT_TRUE(v.success);
  EXPECT_EQ(v.current_version, kCurrentVersion);
}

TEST_P(ServiceTest, BotMatchEarnsTheServiceRewardsOnceAndAddsUp) {
  Account("player");
  // The user plays for Blue: a 1-3 win with two goals of the user's.
  const MatchResult win = PlayMatch("player", 1, 3, 2);
  EXPECT_EQ(win.coins, server::MatchRewards::kWinCoins + 2 * server::MatchRewards::kGoalCoins);
  EXPECT_EQ(win.xp, server::MatchRewards::kWinXp + 2 * server::MatchRewards::kGoalXp);
  // The arguments are Red's score, Blue's score and the user's goals, so 4-0 is a defeat for the
  // user.
  const MatchResult loss = PlayMatch("player", 4, 0, 0);
  EXPECT_EQ(loss.coins, server::MatchRewards::kLossCoins);
  EXPECT_EQ(loss.xp, server::MatchRewards::kLossXp);

  const ProfileData p = Account("player");
  EXPECT_EQ(p.coins, win.coins + loss.coins);
  EXPECT_EQ(p.experience, win.xp + loss.xp);  // 150: level 1 (100) and 50 of 150 into it
  EXPECT_EQ(p.level, 1);
  EXPECT_EQ(p.experience_display, "50 / 150 XP");
  // Despite its name this is a fraction from 0 to 1: 50 of 150 gives about 0.333.
  EXPECT_NEAR(p.experience_percentage, 50.0f / 150.0f, 0.001f);
  EXPECT_EQ(p.goals, 2);
  EXPECT_EQ(p.games_played, 2);
  EXPECT_EQ(client->Must(api::GET_MENU, api::GetMenuBody("player")).games_played, "2") << "both were today";
}

TEST_P(ServiceTest, MatchRewardTable) {
  struct Case {
    const char* name;
    int red, blue, goals;
    int expectedGoals;  // what counts after the caps
    int baseCoins;
  };
  using R = server::MatchRewards;
  // The goals that count are the smallest of the number claimed, Blue's score and
  // kMaxGoalsPerMatch. In the second row the user claims 5 in a 0-1 match, so 1 counts and the
  // reward is the win plus one goal.
  const Case cases[] = {
      {"draw", 2, 2, 1, 1, R::kDrawCoins},
      {"more goals than Blue scored", 0, 1, 5, 1, R::kWinCoins},
      {"implausibly many goals", 0, 60, 60, R::kMaxGoalsPerMatch, R::kWinCoins},
      {"loss without goals", 1, 0, 0, 0, R::kLossCoins},
  };
  Account("table");
  int goals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MatchResult r = PlayMatch("table", c.red, c.blue, c.goals);
    EXPECT_EQ(r.coins, c.baseCoins + c.expectedGoals * R::kGoalCoins);
    // All rows are played on one account, so its total grows by the capped goals: 1, then 2, then
    // 2 plus the cap, and the loss leaves it there.
    goals += c.expectedGoals;
    EXPECT_EQ(Account("table").goals, goals);
  }
}

TEST_P(ServiceTest, MatchEndIsRefusedForARepeatAForeignOrAnUnregisteredMatch) {
  Account("owner");
  Account("stranger");
  const MatchSession session = client->Must(api::START_BOT_MATCH, api::StartBotMatchBody("owner"));
  EXPECT_EQ(session.success, "true");
  EXPECT_EQ(session.match_id.size(), 32u);

  // The foreign attempt comes before the owner's own, so the owner's success afterwards also shows
  // that a refused call leaves the match open.
  const auto foreign = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("stranger", session.match_id, 0, 5, 5));
  EXPECT_EQ(foreign.success, "false");
  EXPECT_EQ(foreign.coins, 0);
  const auto first = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("owner", session.match_id, 0, 1, 1));
  EXPECT_EQ(first.success, "true");
  // The repeat claims 9 goals where the first claimed 1, so a second booking would show in the
  // owner's total below.
  const auto repeat = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("owner", session.match_id, 0, 9, 9));
  EXPECT_EQ(repeat.success, "false");
  const auto unregistered = client->Must(api::END_BOT_MATCH, api::EndBotMatchBody("owner", "", 0, 1, 1));
  EXPECT_EQ(unregistered.success, "false");

  EXPECT_EQ(Account("owner").games_played, 1);
  EXPECT_EQ(Account("owner").goals, 1);
  EXPECT_EQ(Account("stranger").goals, 0);
}

TEST_P(ServiceTest, AMatchStartedBeforeTheFirstAccountCallCountsOnTheDevicesGuestAccount) {
  // There is no `Account` call before this on purpose: the match itself has to create the guest
  // account that is read next.
  const MatchResult r = PlayMatch("fresh-device", 0, 2, 1);
  EXPECT_EQ(r.success, "true");
  const ProfileData p = Account("fresh-device");
  EXPECT_EQ(p.is_guest, "1");
  EXPECT_EQ(p.games_played, 1);
  EXPECT_EQ(p.coins, r.coins);
  EXPECT_FALSE(client->Must(api::GET_MENU, api::GetMenuBody("never-seen")).success) << "reads create nothing";
  // Still one row after the menu request for "never-seen", which was refused instead of creating
  // an account.
  EXPECT_EQ(QueryDb(url, "SELECT COUNT(*) FROM accounts").at(0).integer(0), 1);
}

TEST_P(ServiceTest, RankChangeTellsTheMoveSinceTheLastCheck) {
  const std::string session = Account("me").session;
  Account("rival-1");
  Account("rival-2");
  PlayMatch("me", 0, 3, 3);  // me first with 3 goals

  // Each check compares the current rank with the one kept by the previous check and then replaces
  // it, so the number and order of these calls matter.
  auto check = [&] { return client->Must(api::CHECK_RANK_CHANGE, api::CheckRankChangeBody(session)); };
  const auto first = check();
  EXPECT_TRUE(first.success);
  // The reasons seen in this test are 1 for the first check, 2 for an unchanged rank and 0 for a
  // move.
  EXPECT_EQ(first.reason, 1) << "the first look";
  const auto same = check();
  EXPECT_EQ(same.rankChange, "0");
  EXPECT_EQ(same.reason, 2);

  PlayMatch("rival-1", 0, 5, 5);
  PlayMatch("rival-2", 0, 4, 4);
  const auto down = check();
  // A fall is negative: from place 1 to place 3 gives -2, because rivals with 5 and 4 goals passed
  // the 3 of this account.
  EXPECT_EQ(down.rankChange, "-2");
  EXPECT_EQ(down.reason, 0);
  EXPECT_EQ(Account("me").rank, 3);
  // The check has already stored the new rank, so the previous rank is 3 as well and no longer 1.
  EXPECT_EQ(Account("me").previous_rank, 3);

  PlayMatch("me", 0, 9, 9);
  const auto up = check();
  // Back from place 3 to place 1; gains carry an explicit plus sign.
  EXPECT_EQ(up.rankChange, "+2");
  EXPECT_EQ(up.reason, 0);
}

TEST_P(ServiceTest, LeaderboardListsTheTopHundredAndMyPositionBeyondIt) {
  // 102 scorers with 1..102 goals, and two without a goal who share place 103.
  constexpr int kCap = server::MatchRewards::kMaxGoalsPerMatch;
  for (int i = 1; i <= 102; ++i) {
    const std::string device = "scorer-" + std::to_string(i);
    Account(device, i % 2 ? "English" : "Spanish");
    // Goals beyond kCap in one match would not count, so larger totals are split over several
    // matches. Each is a win to nil in which the user scores all of Blue's goals, and scorer-i
    // ends with exactly i goals.
    for (int left = i; left > 0; left -= kCap) PlayMatch(device, 0, std::min(left, kCap), std::min(left, kCap));
  }
  const std::string zero = Account("zero-goals").session;

  const auto board = client->Must(api::GET_GOALS_LEADERBOARD, api::GoalsLeaderboardBody(zero));
  ASSERT_TRUE(board.success);
  ASSERT_EQ(board.leaderboard.size(), 100u);
  EXPECT_EQ(board.leaderboard[0].goals, 102);
  // Place 1 has 102 goals and each place below has one fewer, so place 100 has 102 - 99 = 3.
  EXPECT_EQ(board.leaderboard[99].goals, 3);
  EXPECT_EQ(board.leaderboard[0].country, "Spanish");
  EXPECT_EQ(board.leaderboard[1].country, "English");
  // The viewer has no goals and stands outside the hundred listed, so no row may be marked as
  // theirs.
  for (const auto& row : board.leaderboard) EXPECT_FALSE(row.is_me);
  EXPECT_EQ(board.my_position, 103);
  const std::string laterZero = Account("zero-goals-later").session;
  // A position is one more than the number of accounts with more goals. Both accounts without
  // goals have 102 ahead of them, so they share 103 whichever was created first.
  EXPECT_EQ(client->Must(api::GET_GOALS_LEADERBOARD, api::GoalsLeaderboardBody(laterZero)).my_position, 103);

  // scorer-94 to scorer-102 are nine accounts ahead, which makes this place 10 and row index 9.
  const std::string tenth = Account("scorer-93").session;
  const auto mine = client->Must(api::GET_GOALS_LEADERBOARD, api::GoalsLeaderboardBody(tenth));
  EXPECT_EQ(mine.my_position, 10);
  ASSERT_EQ(mine.leaderboard.size(), 100u);
  EXPECT_TRUE(mine.leaderboard[9].is_me);
  EXPECT_EQ(std::count_if(mine.leaderboard.begin(), mine.leaderboard.end(), [](auto& r) { return r.is_me; }), 1);

  const std::string hundredth = Account("scorer-3").session;
  EXPECT_EQ(client->Must(api::GET_GOALS_LEADERBOARD, api::GoalsLeaderboardBody(hundredth)).my_position, 100);
  // These two sit on either side of the cut: scorer-3 has 99 accounts ahead and is the last one
  // listed, scorer-2 has 100 ahead and still learns its position.
  const std::string hundredFirst = Account("scorer-2").session;
  EXPECT_EQ(client->Must(api::GET_GOALS_LEADERBOARD, api::GoalsLeaderboardBody(hundredFirst)).my_position, 101);
}

TEST_P(ServiceTest, AnUnknownSessionGetsAMessageAndNoOnesData) {
  Account("someone");
  PlayMatch("someone", 0, 2, 2);
  // The last value would match every row if it were pasted into the SQL text; bound as a parameter
  // it is just another unknown session.
  for (const std::string session : {"", "0123456789abcdef", "' OR '1'='1"}) {
    SCOPED_TRACE(session);
    const auto board = client->Must(api::GET_GOALS_LEADERBOARD, api::GoalsLeaderboardBody(session));
    EXPECT_FALSE(board.success);
    EXPECT_FALSE(board.message.empty());
    EXPECT_TRUE(board.leaderboard.empty());
    const auto rank = client->Must(api::CHECK_RANK_CHANGE, api::CheckRankChangeBody(session));
    EXPECT_FALSE(rank.success);
    const auto rename = client->Must(api::CHANGE_USERNAME, api::ChangeUsernameBody(session, "Hijacked"));
    EXPECT_FALSE(rename.success);
    EXPECT_FALSE(rename.message.empty());
  }
  // The answers alone would not show a rename that happened anyway, so the table is checked too.
  EXPECT_EQ(QueryDb(url, "SELECT COUNT(*) FROM accounts WHERE username = 'Hijacked'").at(0).integer(0), 0);
}

TEST_P(ServiceTest, CatalogueIsTheAvatarsVariantsAndNewAccountsWearTheFirstOfEachSlot) {
  Account("dresser");
  const auto equipped = client->Must(api::GET_EQUIPPED_ITEMS, api::GetEquippedItemsBody("dresser"));
  ASSERT_TRUE(equipped.success);
  ASSERT_EQ(equipped.equipped_items.size(), scenes::CosmeticSlots().size());
  for (size_t slot = 0; slot < scenes::CosmeticSlots().size(); ++slot) {
    const std::string& type = scenes::CosmeticSlots()[slot];
    SCOPED_TRACE(type);
    // Equipped items come back in the order of CosmeticSlots(), which is why they can be compared
    // by index.
    EXPECT_EQ(equipped.equipped_items[slot].type, type);
    EXPECT_EQ(equipped.equipped_items[slot].filename, scenes::CosmeticItems(type).at(0));

    const auto items = client->Must(api::GET_ITEMS, api::GetItemsBody("dresser", type));
    ASSERT_TRUE(items.success);
    std::set<std::string> listed;
    int wearing = 0;
    for (const auto& item : items.items) {
      EXPECT_EQ(item.type, type);
      listed.insert(item.filename);
      // Adds 1 for each item marked as equipped; a new account must end with exactly one per type.
      wearing += item.equipped;
    }
    const auto& variants = scenes::CosmeticItems(type);
    EXPECT_EQ(listed, std::set<std::string>(variants.begin(), variants.end())) << "one item per variant, no others";
    EXPECT_EQ(wearing, 1);
  }
}

TEST_P(ServiceTest, EquipFollowsTheLevelRuleAndRefusesUnknownItems) {
  Account("closet");
  auto equip = [&](int id) { return client->Must(api::EQUIP_ITEM, api::EquipItemBody("closet", id)); };
  // Long hair (id 3) is worn from level 2 (one-based); a new account is level 1.
  const auto locked = equip(3);
  EXPECT_FALSE(locked.success);
  EXPECT_THAT(locked.message, HasSubstr("level 2"));
  EXPECT_FALSE(equip(999).success);
  // A type that is not a slot is refused, not answered with an empty list.
  EXPECT_FALSE(client->Must(api::GET_ITEMS, api::GetItemsBody("closet", "Hats")).success);

  // The starter item is put on first so that the long hair later has something to replace.
  const auto bald = equip(2);  // a starter item
  EXPECT_TRUE(bald.success);
  EXPECT_TRUE(bald.equipped);
  // A 0-1 win without goals earns 100 experience, exactly the first threshold. That is level 1 in
  // the profile and level 2 as the item rule counts.
  PlayMatch("closet", 0, 1, 0);  // 100 + 0 experience: level 2
  EXPECT_TRUE(equip(3).success);

  const auto worn = client->Must(api::GET_EQUIPPED_ITEMS, api::GetEquippedItemsBody("closet"));
  ASSERT_FALSE(worn.equipped_items.empty());
  EXPECT_EQ(worn.equipped_items[0].filename, "Hair_Long");
  EXPECT_EQ(worn.equipped_items.size(), 6u) << "one item per type, replaced not added";
}

TEST_P(ServiceTest, UsernameRules) {
  const std::string session = Account("namer").session;
  const std::string other = Account("other").session;
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"ab", false},        {std::string(17, 'a'), false},
      {"9lives", false},    {"two words", false},
      {"Quote\"Me", false}, {"Back\\slash", false},
      {"Ünal", false},      {"", false},
      {"Striker_9", true},  {"STRIKER_9", true} /* own name in another case */,
  };
  // The order of the rows matters: "Striker_9" is taken first, so "STRIKER_9" then collides only
  // with the account's own name and must be allowed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = client->Must(api::CHANGE_USERNAME, api::ChangeUsernameBody(session, c.name));
    EXPECT_EQ(r.success, c.accepted) << r.message;
    EXPECT_FALSE(r.message.empty());
    if (c.accepted) {
      EXPECT_EQ(r.new_username, c.name);
    }
  }
  const ProfileData p = Account("namer");
  // The name keeps the spelling of the last accepted change, and the first real name ends the
  // guest status.
  EXPECT_EQ(p.username, "STRIKER_9");
  EXPECT_EQ(p.is_guest, "0");
  const auto taken = client->Must(api::CHANGE_USERNAME, api::ChangeUsernameBody(other, "striker_9"));
  EXPECT_FALSE(taken.success) << "names are unique without regard to case";
  EXPECT_THAT(taken.message, HasSubstr("taken"));
  // A refused rename leaves the account a guest.
  EXPECT_EQ(Account("other").is_guest, "1");
}

TEST_P(ServiceTest, RatingPromptFlagsAreKeptPerAccount) {
  Account("rater");
  Account("bystander");
  auto seen = [&](const std::string& d) {
    const auto r = client->Must(api::ACCOUNT_STORAGE_SEARCH, api::AccountStorageSearchBody(d));
    EXPECT_TRUE(r.success);
    return r.value;
  };
  EXPECT_FALSE(seen("rater"));
  EXPECT_TRUE(client->Must(api::RATING_SEEN, api::RatingSeenBody("rater")).success);
  EXPECT_TRUE(seen("rater"));
  // The flag set for "rater" must not leak to another account. This is read before "bystander"
  // sends a rating, which sets its flag too.
  EXPECT_FALSE(seen("bystander"));
  EXPECT_TRUE(client->Must(api::RATING_SENT, api::RatingSentBody("bystander")).success);
  EXPECT_TRUE(seen("bystander")) << "rating also marks the prompt as seen";
}

TEST_P(ServiceTest, FeedbackTakesOneToFiveStarsAndBoundedText) {
  Account("critic");
  struct Case {
    int stars;
    std::string text;
    bool accepted;
  };
  std::string longest;
  // Each of these characters takes two bytes in UTF-8, so the accepted text is 1000 characters but
  // 2000 bytes; adding one "x" makes 1001 characters and is refused.
  for (int i = 0; i < 1000; ++i) longest += "é";  // characters, not bytes, are counted
  const Case cases[] = {{0, "none", false}, {6, "too many", false},
                        {1, "", true},      {4, "Nice \"game\"\\ with\nlines", true},
                        {5, longest, true}, {3, longest + "x", false}};
  int stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stars);
    const auto r = client->Must(api::FEEDBACK, api::FeedbackBody("critic", c.stars, c.text));
    EXPECT_EQ(r.success, c.accepted) << r.message;
    // Counts the accepted rows, 3 in this table, so that a refused entry that was stored anyway
    // shows up as an extra row.
    stored += c.accepted;
  }
  const auto rows = QueryDb(url, "SELECT stars, text FROM feedback ORDER BY id");
  ASSERT_EQ(rows.size(), static_cast<size_t>(stored));
  // Only accepted entries have rows: index 0 is the one-star entry with empty text, 1 the quoted
  // text and 2 the longest. Quotes, backslash and newline must come back unchanged.
  EXPECT_EQ(rows[1].text(1), "Nice \"game\"\\ with\nlines");
  EXPECT_EQ(rows[2].text(1), longest);
}

TEST_P(ServiceTest, EventsAndEngagementAreStoredAndCounted) {
  const std::string backendRoot = "http://127.0.0.1:" + std::to_string(server->backendPort()) + "/";
  // The "&" in the id would split the form into extra fields if it were not encoded, so reading
  // "dev & co" back covers both encoding and decoding.
  EXPECT_EQ(client->PostForm(backendRoot + "?request=add_event&debug=true",
                             {{"event", "popup:leaderboard"}, {"device_id", "dev & co"}}),
            200);
  EXPECT_EQ(client->PostForm(server->collectorPrefix() + "add_event",
                             {{"game_id", "zanfara"}, {"event", "game:started"}, {"player_id", "dev & co"}}),
            200);
  for (const char* route : {"add_engagement_user", "add_engagement", "add_engagement", "add_engaged_user"})
    EXPECT_EQ(client->PostForm(server->collectorPrefix() + route, {{"version", "zanfara"}}), 200) << route;
  // On these routes the field named "version" carries the game's id, and a second game must be
  // counted apart.
  EXPECT_EQ(client->PostForm(server->collectorPrefix() + "add_engagement", {{"version", "other-game"}}), 200);

  const auto events = QueryDb(url, "SELECT source, game_id, event, player_id FROM events ORDER BY id");
  ASSERT_EQ(events.size(), 2u);
  // The backend route sends "device_id" and no game, the collector "player_id" and a game; both
  // ids end up in the player_id column, and the absent game is stored as empty text.
  EXPECT_EQ(events[0].columns, (std::vector<std::string>{"backend", "", "popup:leaderboard", "dev & co"}));
  EXPECT_EQ(events[1].columns, (std::vector<std::string>{"collector", "zanfara", "game:started", "dev & co"}));
  // Counts are kept per hour, so two pings on either side of a full hour would be two rows; the
  // sum is 2 either way.
  const auto counts =
      QueryDb(url, "SELECT game_id, kind, SUM(count) FROM engagement GROUP BY game_id, kind ORDER BY 1, 2");
  std::vector<std::string> got;
  for (const auto& r : counts) got.push_back(r.text(0) + " " + r.text(1) + " " + r.text(2));
  EXPECT_EQ(got,
            (std::vector<std::string>{"other-game ping 1", "zanfara engaged 1", "zanfara ping 2", "zanfara user 1"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, ServiceTest, ::testing::Values("sqlite", "postgres"), DatabaseName);

}  // namespace
}  // namespace zf::test
