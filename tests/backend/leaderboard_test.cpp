// The leaderboard popup: its two layouts, the row colours and flags, and the scroll to the
// user's row.
#include <gtest/gtest.h>

#include "backend/account_views_fixture.h"
#include "backend/leaderboard.h"
#include "runtime/headless/file_resources.h"

namespace zf {
namespace {

using test::AccountViewsTest;

/// A leaderboard answer of `rows` players, the user at `me` (-1: not listed).
std::string Board(int rows, int me, int myPosition, const std::string& country = "German") {
  std::string list;
  // The values follow from the index, so tests can compute what to expect: i = 3 gives P4 with 97
  // goals and 23 games. With me at -1 no index matches, so no row is marked as the user's. The
  // country is inserted unescaped and must not contain quotes.
  for (int i = 0; i < rows; ++i) {
    if (i) list += ",";
    list += R"({"username":"P)" + std::to_string(i + 1) + R"(","goals":)" + std::to_string(100 - i) +
            R"(,"games_played":)" + std::to_string(20 + i) + R"(,"is_me":)" + (i == me ? "true" : "false") +
            R"(,"country":")" + country + R"("})";
  }
  return R"({"success":true,"message":"","leaderboard":[)" + list + R"(],"my_position":)" + std::to_string(myPosition) +
         "}";
}

// Starts with an account named "Me" and the popup already opened, so the first leaderboard request
// is waiting when a test body begins.
class LeaderboardView : public AccountViewsTest {
 protected:
  LeaderboardView() {
    Answer("create_or_get_account", Profile("0", 4, 10, false, "Me"));
    ButtonNamed("LeaderboardButton").Click();
    t.Step();
  }
  // Hides the function of the same name inside this class, which is why the tests write
  // ::zf::Board for the answer text.
  Leaderboard& Board() { return The<Leaderboard>(); }
  // Index 0 is the layout for positions up to 100 and index 1 the one for positions beyond.
  std::vector<GameObject*> Rows(int layout) { return Board().contentHolder[layout]->children(); }
  static std::string RowText(GameObject& row, const char* child) {
    return row.FindChild(child)->GetComponent<Text>()->text;
  }
  static Color RowColor(GameObject& row) { return row.FindChild("Background")->GetComponent<Image>()->color; }
  float ScrollY(int layout) { return Board().scrollRect[layout]->normalizedPosition.y; }
};

TEST_F(LeaderboardView, TheTopHundredListsTheRowsInAlternatingColoursWithTheUsersOwn) {
  LogCapture log;
  Answer("get_goals_leaderboard_alltime_v2", ::zf::Board(5, 3, 4));
  EXPECT_TRUE(log.Contains("Received leaderboard data5"));
  EXPECT_TRUE(Shown("Top100"));
  EXPECT_FALSE(Shown("Beyond100"));
  EXPECT_FALSE(Shown("YourRank"));
  const auto rows = Rows(0);
  ASSERT_EQ(rows.size(), 5u);
  const Leaderboard& b = Board();
  // Colours alternate by rank, starting with odd for rank 1. The fourth row would be even, but it
  // is the user's, and that colour takes precedence.
  const Color expected[] = {b.oddItemColor, b.evenItemColor, b.oddItemColor, b.playerItemColor, b.oddItemColor};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RowColor(*rows[i]), expected[i]);
    EXPECT_EQ(RowText(*rows[i], "Rank"), std::to_string(i + 1));
    EXPECT_EQ(RowText(*rows[i], "Username"), "P" + std::to_string(i + 1));
    EXPECT_EQ(RowText(*rows[i], "Goals"), std::to_string(100 - i));
    EXPECT_EQ(RowText(*rows[i], "GamesPlayed"), std::to_string(20 + i));
    EXPECT_FLOAT_EQ(rows[i]->GetComponent<RectTransform>()->sizeDelta.y, Leaderboard::ROW_HEIGHT);
    auto* flag = rows[i]->FindChild("Country")->GetComponent<Image>();
    EXPECT_EQ(flag->pixelWidth, FileResources::FLAG_WIDTH);
    EXPECT_FALSE(flag->pixels.empty());
  }
}

TEST_F(LeaderboardView, BeyondTheHundredTheUsersRowComesFromTheAccount) {
  // Tests both sides of the limit, since 100 still belongs to the first layout. Going there and
  // back also shows that each layout is emptied when the other takes over.
  for (const int position : {100, 101, 100}) {
    SCOPED_TRACE(position);
    ButtonNamed("LeaderboardButton").Click();  // each opening asks again
    t.Step();
    Answer("get_goals_leaderboard_alltime_v2", ::zf::Board(3, -1, position, "Atlantis"));
    const bool beyond = position > 100;
    EXPECT_EQ(Shown("Beyond100"), beyond);
    EXPECT_EQ(Shown("Top100"), !beyond);
    EXPECT_EQ(Board().contentView, beyond ? 1 : 0);
    EXPECT_EQ(Rows(beyond ? 1 : 0).size(), 3u) << "the rows of the layout that was in use are removed";
    EXPECT_EQ(Rows(beyond ? 0 : 1).size(), 0u);
    EXPECT_TRUE(Rows(beyond ? 1 : 0)[0]->FindChild("Country")->GetComponent<Image>()->pixels.empty())
        << "no flag for an unknown country";
    if (beyond) {
      // Only the rank comes from the answer. The goals and games, 7 and 3, occur in none of its
      // rows, which have 98 to 100 goals and 20 to 22 games.
      GameObject& own = *t.world.Find("YourRank", true);
      EXPECT_TRUE(own.activeInHierarchy());
      EXPECT_EQ(RowText(own, "Rank"), "101");
      EXPECT_EQ(RowText(own, "Username"), "Me");
      EXPECT_EQ(RowText(own, "Goals"), "7");
      EXPECT_EQ(RowText(own, "GamesPlayed"), "3");
    }
  }
}

struct ScrollCase {
  const char* name;
  int rows;
  int me;
  float position;  // expected vertical position after the delay
};

class LeaderboardScroll : public LeaderboardView, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(LeaderboardScroll, TheListScrollsToTheRowAboveTheUserAfterTheDelay) {
  const ScrollCase& c = GetParam();
  // A starting value that differs from the other cases' results, so a scroll that comes too early
  // is noticed.
  Board().scrollRect[0]->normalizedPosition.y = 0.25f;
  Answer("get_goals_leaderboard_alltime_v2", ::zf::Board(c.rows, c.me, 5));
  EXPECT_FLOAT_EQ(ScrollY(0), 0.25f) << "not before the delay";
  t.RunFor(0.12);
  EXPECT_NEAR(ScrollY(0), c.position, 1e-5f);
}

// With the user at zero-based index me, the position is 1 - (me - 1) / rows: index 4 of 10 gives 1
// - 3/10 = 0.7. Index 0 gives 1 + 1/10 = 1.1, which is not clamped to 1. An absent user gets the
// top, 1.0, and an empty list keeps the 0.25 set beforehand.
INSTANTIATE_TEST_SUITE_P(Cases, LeaderboardScroll,
                         ::testing::Values(ScrollCase{"UserInTheMiddle", 10, 4, 0.7f},
                                           ScrollCase{"UserOnTop", 10, 0, 1.1f}, ScrollCase{"UserAbsent", 10, -1, 1.0f},
                                           ScrollCase{"EmptyList", 0, -1, 0.25f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LeaderboardView, FailuresAreLoggedAndKeepTheList) {
  Answer("get_goals_leaderboard_alltime_v2", ::zf::Board(4, 1, 2));
  ButtonNamed("LeaderboardButton").Click();
  t.Step();
  // One capture covers both failures. The refusal is checked before the second request fails,
  // because the later message begins with the same words and would satisfy that check too.
  LogCapture log;
  Answer("get_goals_leaderboard_alltime_v2", R"({"success":false,"message":"later"})");
  EXPECT_TRUE(log.Contains("Failed to get leaderboard data"));
  ButtonNamed("LeaderboardButton").Click();
  t.Step();
  Fail("get_goals_leaderboard_alltime_v2", "Timeout was reached");
  EXPECT_TRUE(log.Contains("Failed to get leaderboard data: Timeout was reached"));
  // Neither a refused nor a lost request clears the four rows of the earlier success.
  EXPECT_EQ(Rows(0).size(), 4u);
}

TEST(Flags, KnownNamesGetADrawnFlagAndOthersNone) {
  const Picture german = FileResources::DrawFlag("German");
  ASSERT_FALSE(german.empty());
  // Finds a pixel in row order from the top, four bytes each: pixel (5, 2) starts at (2 * width +
  // 5) * 4. The pointer refers to german's own data, so german must stay alive and unchanged.
  auto at = [&](int x, int y) { return &german.rgba[(static_cast<size_t>(y) * german.width + x) * 4]; };
  EXPECT_EQ(at(5, 2)[0], 0) << "black on top";
  EXPECT_GT(at(5, german.height - 2)[0], 200) << "gold at the bottom";
  EXPECT_EQ(FileResources::DrawFlag("Germany").rgba, german.rgba) << "country and language name agree";
  EXPECT_TRUE(FileResources::DrawFlag("").empty());
  // A name that looks like a path is treated like other unknown names and yields an empty picture.
  EXPECT_TRUE(FileResources::DrawFlag("../../etc/passwd").empty());
  FileResources files;
  EXPECT_EQ(files.LoadPicture("Textures/Flags/French").width, FileResources::FLAG_WIDTH);
}

}  // namespace
}  // namespace zf
