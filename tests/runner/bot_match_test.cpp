// Whole bot matches through the real views, as `zanfara --headless` plays them: the match
// must look like football (both sides score, a sane number of goals, the ball never left
// alone, keepers save, possession shared, the announced counts nest) and be the same for the
// same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/log.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "rules/team_player.h"
#include "runner/headless_app.h"

namespace zf {
namespace {

// Plays bot matches inside the test process and judges them by the report they return, or steps
// the app frame by frame where a test has to look at the world in mid-match. Play builds a fresh
// app per call, so two matches share no world and can be compared by seed, length and drawing
// alone. Equality is tested on the text from FormatReport, not on the report's fields. The tests
// that start a match by hand boot the app, click BotMatchButton and run some frames before they
// count players or read spawn points.
MatchReport Play(uint64_t seed, int gameTime = 0, bool screenShown = true) {
  HeadlessOptions o;
  o.seed = seed;
  o.network = false;
  o.gameTime = gameTime;
  o.screenShown = screenShown;
  HeadlessApp app(o);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
  // compile in a function that returns a report.
  EXPECT_TRUE(app.Boot());
  return app.PlayBotMatch();
}

TEST(HeadlessBotMatch, ASeedPlaysTheSameMatchEveryTime) {
  const MatchReport a = Play(11, 60);
  const MatchReport b = Play(11, 60);
  EXPECT_EQ(FormatReport(a, true), FormatReport(b, true));
  // The counter-check: a report that ignored the seed would pass the equality above and fail here.
  EXPECT_NE(FormatReport(a, true), FormatReport(Play(12, 60), true)) << "another seed, another match";
}

TEST(HeadlessBotMatch, AMatchNobodyDrawsIsTheSameMatchWithoutPlacingTheMarkers) {
  EXPECT_EQ(FormatReport(Play(11, 60, true), true), FormatReport(Play(11, 60, false), true));

  // The drawn pass proves that these frames do move the markers; without it, markers that stay put
  // in the undrawn pass would prove nothing.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "drawn" : "not drawn");
    HeadlessOptions o;
    o.seed = 4;
    o.network = false;
    o.screenShown = shown;
    HeadlessApp app(o);
    ASSERT_TRUE(app.Boot());
    // Gives null both for a missing object and for one without a RectTransform, so the assertions
    // below cover either case.
    auto marker = [&app](const char* name) {
      GameObject* obj = app.world().Find(name, true);
      return obj ? obj->GetComponent<RectTransform>() : nullptr;
    };
    RectTransform* ballMarker = marker("BallTarget");
    RectTransform* crosshair = marker("KickCrosshair");
    ASSERT_NE(ballMarker, nullptr);
    ASSERT_NE(crosshair, nullptr);
    // These are copies taken before the match starts, so the later comparisons measure movement
    // since the menu.
    const Vector2 ballAt = ballMarker->anchoredPosition, crosshairAt = crosshair->anchoredPosition;
    GameObject* ground = app.world().Find("BallGround", true);
    ASSERT_NE(ground, nullptr);
    const Vector3 groundAt = ground->transform().position();
    app.world().Find("BotMatchButton")->GetComponent<Button>()->Click();
    // 600 frames are ten seconds at 60 frames per second, enough for the ball and both markers to
    // leave their starting places.
    for (int i = 0; i < 600; ++i) app.Frame();
    // Comparing with shown states both rules in one line: the marker must have moved when drawn
    // and must be exactly where it was when not. Exact comparison works because a position nobody
    // writes keeps its bits.
    EXPECT_EQ(ballMarker->anchoredPosition != ballAt, shown);
    EXPECT_EQ(crosshair->anchoredPosition != crosshairAt, shown);
    EXPECT_EQ(ground->transform().position() != groundAt, shown) << "the mark on the ground under the ball";
    EXPECT_TRUE(ballMarker->gameObject().activeSelf()) << "shown with the play either way";
  }
}

TEST(HeadlessBotMatch, GoesFromTheMenuThroughTheResultBackToTheMenu) {
  const MatchReport r = Play(3, 20);
  EXPECT_TRUE(r.reachedResult);
  EXPECT_TRUE(r.returnedToMenu);
  // The report ends with the score line, its sides in a fixed order.
  const std::string text = FormatReport(r, false);
  // With redScore 2 and blueScore 1 this is "Red 2 - 1 Blue" and a line break, which has to be the
  // very end of the report.
  const std::string last = "Red " + std::to_string(r.redScore) + " - " + std::to_string(r.blueScore) + " Blue\n";
  // The sizes are unsigned: for a shorter text the subtraction below would wrap to a huge offset
  // and substr would throw.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  // 20 s of clock plus the countdown and the way to the result, at 60 frames per second.
  EXPECT_GT(r.gameSeconds, 20.0);
  EXPECT_LT(r.gameSeconds, 40.0);
}

TEST(HeadlessBotMatch, SeveralMatchesLookLikeFootball) {
  // Summed over the matches, because a single match may end with one side scoreless or one keeper
  // without a save. Just the totals must be above zero.
  int redGoals = 0, blueGoals = 0, redSaves = 0, blueSaves = 0;
  constexpr int kMatches = 4;
  for (int m = 0; m < kMatches; ++m) {
    SCOPED_TRACE("seed " + std::to_string(100 + m));
    const MatchReport r = Play(100 + static_cast<uint64_t>(m));
    ASSERT_TRUE(r.reachedResult);
    const int goals = r.redScore + r.blueScore;
    EXPECT_GE(goals, 1);
    EXPECT_LE(goals, 16);
    EXPECT_LT(r.longestUntouchedSeconds, 15.0) << "a free ball nobody touches";
    EXPECT_GT(r.PossessionPercent(Side::Red), 20.0);
    EXPECT_GT(r.PossessionPercent(Side::Blue), 20.0);
    redGoals += r.redScore;
    blueGoals += r.blueScore;
    redSaves += r.red.keeperSaves;
    blueSaves += r.blue.keeperSaves;
    // A 3 - 2 result needs five entries, own goals included, since those raise a score too.
    EXPECT_EQ(static_cast<int>(r.goals.size()), goals) << "every goal is listed";
    // The counts come from the match's announcements, so they nest: a save stops a shot on
    // target of the other side, a completed pass was attempted.
    for (const auto& [mine, theirs] : {std::pair{&r.red, &r.blue}, std::pair{&r.blue, &r.red}}) {
      // Stricter than the goals and saves: both sides must shoot in every one of the matches, not
      // merely once over the whole series.
      EXPECT_GT(mine->shots, 0);
      EXPECT_LE(mine->shotsOnTarget, mine->shots);
      EXPECT_LE(mine->passesCompleted, mine->passAttempts);
      EXPECT_LE(mine->keeperSaves, theirs->shotsOnTarget);
    }
    EXPECT_GT(r.red.passAttempts + r.blue.passAttempts, 0) << "the bots pass";
  }
  EXPECT_GT(redGoals, 0);
  EXPECT_GT(blueGoals, 0);
  // The cast keeps the fraction: 7 goals in 4 matches give 1.75 and fail the lower bound. Over
  // four matches the bounds allow 8 to 48 goals in total, a tighter band than the 1 to 16 allowed
  // for one match.
  const double perMatch = static_cast<double>(redGoals + blueGoals) / kMatches;
  EXPECT_GE(perMatch, 2.0);
  EXPECT_LE(perMatch, 12.0);
  EXPECT_GT(redSaves, 0) << "the keepers make saves";
  EXPECT_GT(blueSaves, 0);
}

TEST(HeadlessBotMatch, TheUserSideOptionPutsTheAvatarAndTheSmallerRosterOnRed) {
  HeadlessOptions o;
  o.seed = 5;
  o.network = false;
  o.gameTime = 30;
  // The side is part of the options, so it has to be set before an app is built from them; both
  // apps below use it.
  o.view.SetUserSide(Side::Red);
  {
    // The enclosing block destroys this app before the whole match builds its own from the same
    // options.
    HeadlessApp app(o);
    ASSERT_TRUE(app.Boot());
    GameObject* button = app.world().Find("BotMatchButton");
    ASSERT_NE(button, nullptr);
    button->GetComponent<Button>()->Click();
    // Half a second of frames lets the match come up before its players are counted.
    for (int i = 0; i < 30; ++i) app.Frame();
    auto* gc = app.world().FindObjectOfType<GameController>(true);
    ASSERT_NE(gc, nullptr);
    ASSERT_TRUE(gc->playerEntity);
    EXPECT_EQ(gc->playerEntity->team, Side::Red);
    int red = 0, blue = 0;
    // The conditional yields the counter itself, so += raises the chosen one. A player not on Red
    // counts as Blue.
    for (TeamPlayer* p : gc->GetPlayersAllPlayers()) (p->team == Side::Red ? red : blue) += 1;
    EXPECT_EQ(red, 5) << "keeper, three field bots and the avatar";
    EXPECT_EQ(blue, 5) << "keeper and four field bots";
  }
  // A whole match: the avatar's own goals count for "Red".
  HeadlessApp app(o);
  ASSERT_TRUE(app.Boot());
  const MatchReport r = app.PlayBotMatch();
  EXPECT_TRUE(r.reachedResult);
  for (const GoalRecord& g : r.goals) {
    if (g.scorerTeam == Side::Red) {
      // The side of a goal is the one credited with it: a Red scorer's own goal must be listed for
      // Blue, his other goals for Red.
      EXPECT_EQ(g.side, g.ownGoal ? Side::Blue : Side::Red) << g.scorer;
    }
  }
}

/// Avatars per side of the match now on the pitch.
std::pair<int, int> PlayersPerSide(World& w) {
  // Without a controller the result is {0, 0}, so a caller's comparison fails with readable
  // numbers instead of crashing.
  auto* gc = w.FindObjectOfType<GameController>(true);
  int red = 0, blue = 0;
  if (gc)
    for (TeamPlayer* p : gc->GetPlayersAllPlayers()) (p->team == Side::Red ? red : blue) += 1;
  return {red, blue};
}

TEST(HeadlessBotMatch, AThreeASideMatchPlaysToItsEndWithThreeASide) {
  HeadlessOptions o;
  o.seed = 3;
  o.network = false;
  o.gameTime = 120;
  // Asserted because a refused size would leave the options unchanged, and the match would then
  // test something else.
  ASSERT_TRUE(o.view.ChoosePlayersPerSide(3));
  {
    HeadlessApp app(o);
    ASSERT_TRUE(app.Boot());
    app.world().Find("BotMatchButton")->GetComponent<Button>()->Click();
    for (int i = 0; i < 30; ++i) app.Frame();
    EXPECT_EQ(PlayersPerSide(app.world()), std::make_pair(3, 3))
        << "a keeper and two field players a side, the user's avatar one of Blue's";
  }
  HeadlessApp app(o);
  ASSERT_TRUE(app.Boot());
  const MatchReport r = app.PlayBotMatch();
  ASSERT_TRUE(r.reachedResult);
  EXPECT_TRUE(r.returnedToMenu);
  const int goals = r.redScore + r.blueScore;
  EXPECT_EQ(static_cast<int>(r.goals.size()), goals);
  EXPECT_LE(goals, 12) << "two minutes of three a side";
  EXPECT_GT(r.red.shots + r.blue.shots, 0);
  EXPECT_LT(r.longestUntouchedSeconds, 15.0) << "a free ball nobody touches";
}

TEST(HeadlessBotMatch, TheMenusTeamSizeChoiceStartsThatMatchAndTheOtherOneBack) {
  HeadlessOptions o;
  o.seed = 4;
  o.network = false;
  o.gameTime = 30;
  HeadlessApp app(o);
  ASSERT_TRUE(app.Boot());
  const auto click = [&](const char* name) {
    GameObject* control = app.world().Find(name);
    ASSERT_NE(control, nullptr) << name;
    control->GetComponent<Button>()->Click();
  };
  // Three, five and three again change the size in both directions within one app, so a size left
  // over from the match before shows up as a wrong count.
  const struct {
    const char* choice;
    int perSide;
  } cases[] = {{"TeamSize3v3", 3}, {"TeamSize5v5", 5}, {"TeamSize3v3", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    click(c.choice);
    click("BotMatchButton");
    for (int i = 0; i < 30; ++i) app.Frame();
    EXPECT_EQ(PlayersPerSide(app.world()), std::make_pair(c.perSide, c.perSide));
    auto* gc = app.world().FindObjectOfType<GameController>(true);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->blueSpawnPositions.size(), static_cast<std::size_t>(c.perSide));
    // Counts both sides: 6 for three a side, 10 for five.
    EXPECT_EQ(gc->playerCount, 2 * c.perSide) << "the rematch counter's players";
    for (const ObjectRef& point : gc->redSpawnPositions) {
      ASSERT_TRUE(point);
      EXPECT_GT(point.transform()->position().x, 0.0f) << "Red's spawn points lie in Red's half";
    }
    // The next pass clicks the menu's controls again, so the match has to be left first and given
    // a few frames to close.
    gc->GoBackMenu();
    for (int i = 0; i < 5; ++i) app.Frame();
  }
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Matches across several processes give each seed the match it gets alone, reported in order.
TEST(HeadlessBotMatch, MatchesAcrossProcessesReportWhatTheyReportOneByOne) {
  HeadlessOptions o;
  o.seed = 11;
  o.matches = 3;
  o.gameTime = 20;
  o.network = false;
  o.json = true;
  std::string out[2];
  // The run with one job fills out[0] and the run with three fills out[1]; the other options stay
  // the same.
  for (int jobs : {1, 3}) {
    o.jobs = jobs;
    testing::internal::CaptureStdout();
    const int rc = RunHeadless(o);
    out[jobs == 1 ? 0 : 1] = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << jobs << " jobs";
  }
  // Two empty outputs would compare equal below, so the first must be shown to hold something.
  EXPECT_FALSE(out[0].empty());
  EXPECT_EQ(out[0], out[1]);
  // The report makes the round trip through its wire text and is then compared with a second
  // playing of the same seed, which relies on equal seeds giving equal matches.
  const auto report = ReportFromWire(ReportToWire(Play(5, 20)));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(FormatReport(*report, true), FormatReport(Play(5, 20), true)) << "the hand-over keeps every figure";
  EXPECT_FALSE(ReportFromWire("{\"seed\": 1}").has_value()) << "a broken hand-over is refused, not half-read";
}

// The result screen is worth reading: it shows the figures the headless report counts (the
// same announcements), who scored in which minute, labelled rewards, and Play again beside
// Continue.
TEST(HeadlessBotMatch, TheResultScreenShowsTheMatchsFiguresAndScorers) {
  HeadlessOptions o;
  o.seed = 3;
  o.network = false;
  HeadlessApp app(o);
  ASSERT_TRUE(app.Boot());
  const MatchReport r = app.PlayBotMatch();
  ASSERT_TRUE(r.reachedResult);
  World& w = app.world();
  // A missing label gives text such as "(no Figure0Red)", so the failed comparison names what was
  // not found.
  auto text = [&](const std::string& name) {
    GameObject* found = w.Find(name, true);
    const Text* t = found ? found->GetComponent<Text>() : nullptr;
    return t ? t->text : std::string("(no ") + name + ")";
  };
  for (const auto& [side, stats] : {std::pair{Side::Red, r.red}, {Side::Blue, r.blue}}) {
    SCOPED_TRACE(SideName(side));
    const std::string s = SideName(side);
    EXPECT_EQ(text("Figure0" + s), std::to_string(stats.shots));
    EXPECT_EQ(text("Figure1" + s), std::to_string(stats.shotsOnTarget));
    EXPECT_EQ(text("Figure2" + s), std::to_string(stats.passesCompleted) + " of " + std::to_string(stats.passAttempts));
    EXPECT_EQ(text("Figure3" + s), std::to_string(stats.tacklesWon));
    EXPECT_EQ(text("Figure4" + s), std::to_string(stats.keeperSaves));
    const std::string shown = text("Figure5" + s);
    // std::stod throws on empty text, so the test has to stop here first.
    ASSERT_FALSE(shown.empty());
    // std::stod reads the leading number and ignores what follows, so "54%" counts as 54. Three
    // points of difference are allowed between the screen and the report.
    EXPECT_NEAR(std::stod(shown), r.PossessionPercent(side), 3.0) << shown;
    // Every goal of the side, with its scorer and minute.
    std::string scorers = text(s + "Scorers");
    for (const GoalRecord& g : r.goals) {
      if (g.side != side) continue;
      // The minute is counted from one: 125.4 s is cut to 125, divided to 2 and shown as 3', while
      // a goal in the first 59 s shows as 1'.
      const std::string entry = g.scorer + " " + std::to_string(static_cast<int>(g.gameTime) / 60 + 1) + "'";
      EXPECT_NE(scorers.find(entry), std::string::npos) << entry << " in \"" << scorers << "\"";
    }
  }
  EXPECT_GT(r.red.shots + r.blue.shots, 0) << "a whole match has shots, so the figures are tested";
  EXPECT_EQ(text("Figure0Name"), "Shots");
  EXPECT_EQ(text("CoinCaption"), "Coins");
  EXPECT_EQ(text("XpCaption"), "Experience");
  GameObject* again = w.Find("PlayAgainButton", true);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(text("PlayAgainButton/Text").empty(), false);
}

// Play again goes from the result screen straight into a new bot match.
TEST(HeadlessBotMatch, PlayAgainStartsTheNextMatchAtOnce) {
  HeadlessOptions o;
  o.seed = 5;
  o.network = false;
  HeadlessApp app(o);
  ASSERT_TRUE(app.Boot());
  app.world().Find("BotMatchButton")->GetComponent<Button>()->Click();
  // The checks after Play again read this same controller, so the new match has to run on it.
  GameController* gc = app.world().FindObjectOfType<GameController>(true);
  ASSERT_NE(gc, nullptr);
  for (int i = 0; i < 300; ++i) app.Frame();
  // Moves the clock to its last second, so the result comes within the next loop without playing
  // the match out.
  gc->gameTime = 1;
  // Gives up after 1200 frames, twenty seconds of play, so a result that fails to appear ends in a
  // failed assertion and not in an endless loop.
  for (int i = 0; i < 60 * 20 && !(gc->resultEntity && gc->resultEntity->activeInHierarchy()); ++i) app.Frame();
  ASSERT_TRUE(gc->resultEntity->activeInHierarchy());
  GameObject* again = app.world().Find("PlayAgainButton");
  ASSERT_NE(again, nullptr) << "Play again shows beside Continue offline";
  again->GetComponent<Button>()->Click();
  // Waits up to two seconds for both flags to show a running match; the expectations below decide
  // if it got there.
  for (int i = 0; i < 120 && !(gc->isGameActive && !gc->isGameOver); ++i) app.Frame();
  EXPECT_TRUE(gc->gameObject().activeInHierarchy());
  EXPECT_FALSE(gc->isGameOver) << "a new match is under way";
  EXPECT_FALSE(gc->resultEntity->activeInHierarchy());
}

}  // namespace
}  // namespace zf
