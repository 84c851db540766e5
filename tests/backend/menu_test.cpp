// The menu's account panel: the prompt it shows when it comes back, the rank-change badge, the
// games of the day and the dialog that renames a guest account.
#include <gtest/gtest.h>

#include "backend/account_views_fixture.h"
#include "player/overlay_menu.h"

namespace zf {
namespace {

using test::AccountViewsTest;

// Plays the backend for the account views: a test answers or fails a request by its endpoint name,
// steps the world, then reads the page on show, the texts and badge of the panel and the number of
// requests sent. Two tables drive the menu's prompt and the rank badge, and a fixture that opens
// the dialog and types a name serves the renaming tests. State lives in the menu, account and
// popup objects of the world, which the tests also set directly. A view change or a click needs a
// step before its effect is checked, and request counts are mostly compared with one taken earlier
// in the same test.
struct PromptCase {
  const char* name;
  const char* isGuest;
  int gamesThisSession;
  // The value the storage search answers with; true means the rating prompt was recorded on an
  // earlier occasion.
  bool seenRating;
  const char* popup;  // the page shown 1.2 s after the menu comes back ("" for none)
  // Whether the return to the menu sends exactly one rating_seen; false demands none at all.
  bool ratingSeenSent;
};

class MenuPrompt : public AccountViewsTest, public ::testing::WithParamInterface<PromptCase> {};

// The rename goes before the rating. GuestWhoPlayed has one game and an unseen rating, yet gets
// ChangeUsername and sends no rating_seen, while NamedWhoPlayed with the same unseen rating gets
// Rating and one rating_seen. With no game played neither kind of account is prompted.
TEST_P(MenuPrompt, TheMenuPromptsAsTheAccountAndTheRunSay) {
  const PromptCase& c = GetParam();
  WaitForViews();
  Answer("account_storage_search",
         std::string(R"({"success":true,"value":)") + (c.seenRating ? "true" : "false") + "}");
  Answer("create_or_get_account", Profile(c.isGuest));
  TheMenu().gamesThisSession = c.gamesThisSession;
  // Showing the views while they load may already have sent this request, so only the difference
  // from here on is judged.
  const int seenBefore = Sent("rating_seen");
  // The menu is left for another view first, so that the next SetView is a real return to it.
  Views().SetView("Closet");
  t.Step();
  Views().SetView("Menu");
  t.Step();
  EXPECT_EQ(Sent("rating_seen") - seenBefore, c.ratingSeenSent ? 1 : 0) << "told at once, before the popup";
  t.RunFor(1.2);
  EXPECT_EQ(Popups().shownPage(), c.popup);
  // Wrapped in a string because comparing two character pointers would compare addresses, not the
  // words.
  if (std::string(c.popup) == "ChangeUsername") {
    // This makes 2.7 s since the return to the menu, so a close button that comes up with a delay
    // would still be noticed.
    t.RunFor(1.5);
    EXPECT_FALSE(Popups().closeButton->activeSelf()) << "a guest cannot dismiss the rename";
    EXPECT_TRUE(Account().mustChangeUsername);
    EXPECT_EQ(TextOf("Alert"), "Please change your username to continue playing!");
  }
}

// The row names become part of the test names, where googletest allows only letters, digits and
// underscores, hence no spaces in them.
INSTANTIATE_TEST_SUITE_P(Cases, MenuPrompt,
                         ::testing::Values(PromptCase{"NoMatchYetGuest", "1", 0, false, "", false},
                                           PromptCase{"NoMatchYetNamed", "0", 0, false, "", false},
                                           PromptCase{"GuestWhoPlayed", "1", 1, false, "ChangeUsername", false},
                                           PromptCase{"NamedWhoPlayed", "0", 2, false, "Rating", true},
                                           PromptCase{"NamedWhoSawTheRating", "0", 1, true, "", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Three showings of the menu: the first request fails and leaves the flag false, the second goes
// out again and is recorded, the third sends nothing.
TEST_F(AccountViewsTest, TheRatingIsAskedForAgainOnlyWhenTheBackendDidNotRecordIt) {
  WaitForViews();
  Answer("create_or_get_account", Profile("0"));
  TheMenu().gamesThisSession = 1;
  Views().SetView("Menu");
  t.Step();
  Fail("rating_seen");
  EXPECT_FALSE(TheMenu().seenRating);
  Views().SetView("Menu");
  t.Step();
  Answer("rating_seen", R"({"success":true})");
  EXPECT_TRUE(TheMenu().seenRating);
  // Taken after the recorded answer, so an equal count below proves that the last showing stayed
  // silent.
  const int sent = Sent("rating_seen");
  Views().SetView("Menu");
  t.Step();
  EXPECT_EQ(Sent("rating_seen"), sent);
}

// A slow answer about the rating prompt must not pop the rating over a guest's forced rename
// (nor count it as seen): the guest is asked for a rating once renamed, at the next menu.
TEST_F(AccountViewsTest, ALateRatingAnswerWaitsForTheRenameAndTheMenu) {
  WaitForViews();
  Answer("create_or_get_account", Profile("1"));
  TheMenu().gamesThisSession = 1;
  Views().SetView("Closet");
  t.Step();
  Views().SetView("Menu");
  t.Step();
  // Long enough for the rename to be up while the storage search is still unanswered, which is the
  // order of events this test is about.
  t.RunFor(0.2);
  ASSERT_EQ(Popups().shownPage(), "ChangeUsername");
  const int seenBefore = Sent("rating_seen");
  Answer("account_storage_search", R"({"success":true,"value":false})");  // arrives only now
  // Longer than the 1.2 s after which a rating would be on show, so a late popup could not slip
  // past the checks.
  t.RunFor(1.5);
  EXPECT_EQ(Popups().shownPage(), "ChangeUsername") << "the rename stays in front";
  EXPECT_EQ(Sent("rating_seen"), seenBefore) << "nothing was seen yet";
  EXPECT_FALSE(TheMenu().seenRating);

  // Renamed, back in the menu: now the rating is asked for.
  Account().is_guest = "0";  // as the reload after an accepted name leaves it
  // No change_username answer is given in this test, so the flag that an accepted name clears is
  // cleared by hand, as is the guest mark above.
  Account().mustChangeUsername = false;
  Popups().Hide();
  Views().SetView("Closet");
  t.Step();
  Views().SetView("Menu");
  t.Step();
  t.RunFor(1.2);
  EXPECT_EQ(Popups().shownPage(), "Rating");
}

struct BadgeCase {
  const char* name;
  const char* rankChange;
  // In the table, 0 goes with a recoloured badge, 1 with a badge whose colours stay, and 2 with a
  // hidden one.
  int reason;
  bool shown;
  const char* text;
  // Not read for rows that are hidden or untouched, which is why those leave it empty.
  Color color;      // of text and triangle, when they change
  bool pointsDown;  // the triangle turned by 180 degrees
  bool untouched;   // colours and triangle stay as they were
};

class RankBadge : public AccountViewsTest, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(RankBadge, TheBadgeShowsTheChangeInItsColour) {
  const BadgeCase& c = GetParam();
  // A colour set by the test itself, so that a badge left alone can be told from one that was
  // painted.
  const Color before{0.3f, 0.3f, 0.3f, 1.0f};
  TheMenu().rankTriangleObject->color = before;
  TheMenu().rankTextObject->color = before;
  Answer("check_rank_change", std::string(R"({"success":true,"rankChange":")") + c.rankChange + R"(","reason":)" +
                                  std::to_string(c.reason) + "}");
  EXPECT_EQ(Shown("RankBadge"), c.shown);
  // A hidden badge promises nothing about its text, colour or triangle, so the row ends here.
  if (!c.shown) return;
  EXPECT_EQ(TheMenu().rankTextObject->text, c.text);
  const Color expected = c.untouched ? before : c.color;
  EXPECT_EQ(TheMenu().rankTextObject->color, expected);
  EXPECT_EQ(TheMenu().rankTriangleObject->color, expected);
  // The turn is read as the local z angle in degrees: about 180 for the "-3" row, about 0 for
  // "+2", and 0 for the "-7" of FirstCheck, whose sign alone must not flip it.
  const float turn = math::EulerAngles(TheMenu().rankTriangleObject->transform().localRotation).z;
  EXPECT_NEAR(turn, c.pointsDown ? 180.0f : 0.0f, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RankBadge,
                         ::testing::Values(BadgeCase{"Worse", "-3", 0, true, "-3", RANK_WORSE_COLOR, true, false},
                                           BadgeCase{"Better", "+2", 0, true, "+2", RANK_BETTER_COLOR, false, false},
                                           BadgeCase{"NoChange", "0", 2, false, "", {}, false, false},
                                           BadgeCase{"FirstCheck", "-7", 1, true, "-7", {}, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AccountViewsTest, UnsuccessfulMenuAnswersChangeNothing) {
  // Both refused answers carry complete data, so the success flag is the only reason for the panel
  // to ignore them.
  Answer("check_rank_change", R"({"success":false,"rankChange":"-3","reason":0})");
  Answer("get_menu", R"({"success":false,"games_played":"9"})");
  EXPECT_FALSE(Shown("RankBadge"));
  EXPECT_EQ(TextOf("GamesToday"), "0 games today");
  Views().SetView("Menu");  // each showing asks again
  t.Step();
  Answer("get_menu", R"({"success":true,"games_played":"4"})");
  EXPECT_EQ(TextOf("GamesToday"), "4 games today");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with "v ".
  EXPECT_EQ(TextOf("Version").rfind("v ", 0), 0u);
}

TEST_F(AccountViewsTest, TheLeaderboardButtonHidesTheBadgeAndOpensTheLeaderboard) {
  Answer("check_rank_change", R"({"success":true,"rankChange":"+1","reason":0})");
  ASSERT_TRUE(Shown("RankBadge"));
  ButtonNamed("LeaderboardButton").Click();
  t.Step();
  EXPECT_FALSE(Shown("RankBadge"));
  EXPECT_EQ(Popups().shownPage(), "Leaderboard");
  EXPECT_EQ(Sent("get_goals_leaderboard_alltime_v2"), 1);
}

TEST_F(AccountViewsTest, AnOpenPopupTakesThePressesMeantForTheViewsBehindIt) {
  WaitForViews();
  GameObject& closet = *t.world.Find("ClosetButton");
  // One fixed screen point is probed before, during and after the popup, so only what lies in
  // front of it changes.
  const Vector2 point = closet.GetComponent<RectTransform>()->GetScreenRect().center();
  EventSystem* events = EventSystem::Current(t.world);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->Raycast(point), &closet);
  Popups().ShowWithCode("ChangeUsername", false);
  t.Step();
  t.Step();
  // The press has to land on something else; a ray that hit nothing would also differ from the
  // closet button and pass the next check for the wrong reason.
  ASSERT_NE(events->Raycast(point), nullptr);
  EXPECT_NE(events->Raycast(point), &closet) << "a guest cannot walk round the rename";
  Popups().Hide();
  t.Step();
  t.Step();
  EXPECT_EQ(events->Raycast(point), &closet);
}

class Rename : public AccountViewsTest {
 protected:
  // An ASSERT that fails in here leaves only this helper, not the test that called it, so later
  // failures in that test can be mere consequences.
  void OpenDialogAndType(const std::string& name) {
    Answer("create_or_get_account", Profile("1"));
    ButtonNamed("EditNameButton").Click();
    t.Step();
    ASSERT_EQ(Popups().shownPage(), "ChangeUsername");
    EXPECT_FALSE(Shown("Alert")) << "no warning when renaming by choice";
    // The click gives the field the focus; the typed keys go through the shared input, not
    // straight into the field.
    t.world.Find("UsernameInput", true)->GetComponent<InputField>()->OnPointerClick({});
    t.services.input.Type(name);
    t.Step();
    ButtonNamed("ConfirmUsernameButton").Click();
    t.Step();
  }
  std::string Message() { return The<OverlayMenu>().messageText->text; }
};

TEST_F(Rename, AnAcceptedNameIsShownAndTheAccountReloaded) {
  OpenDialogAndType("Zoë \"Ace\"");
  const std::string body = LastBody("change_username");
  // The quotes in the name must arrive escaped and the ë unchanged, or the backend would get
  // broken JSON or another name.
  EXPECT_EQ(body, R"({"session":"sess-1","username":"Zoë \"Ace\""})");
  // The dialog was opened by choice, so the flag is raised by hand to make its clearing by the
  // answer visible.
  Account().mustChangeUsername = true;
  const int loads = Sent("create_or_get_account");
  Answer("change_username", R"({"success":true,"new_username":"Zoë \"Ace\"","message":"Name changed"})");
  EXPECT_EQ(Account().username, "Zoë \"Ace\"");
  EXPECT_FALSE(Account().mustChangeUsername);
  EXPECT_EQ(Popups().shownPage(), "");
  EXPECT_EQ(Sent("create_or_get_account"), loads + 1);
  EXPECT_EQ(Message(), "Name changed");
  EXPECT_EQ(TextOf("Username"), "Zoë \"Ace\"");
}

// The refusal comes from the scripted answer, not from the length of "x". The reason appears both
// as a message and in the dialog, and the account keeps its old name.
TEST_F(Rename, ARefusedNameKeepsTheDialogAndSaysWhy) {
  OpenDialogAndType("x");
  LogCapture log;
  Answer("change_username", R"({"success":false,"message":"A name has 3 to 16 letters"})");
  EXPECT_TRUE(log.Contains("Failed to change username."));
  EXPECT_EQ(Popups().shownPage(), "ChangeUsername");
  EXPECT_EQ(Message(), "A name has 3 to 16 letters");
  EXPECT_EQ(TextOf("Alert"), "A name has 3 to 16 letters");
  EXPECT_EQ(Account().username, "Guest4711");
}

// Without any answer there is no text to show, so the failure is only logged and the dialog stays
// open.
TEST_F(Rename, ALostRequestIsLoggedAndShowsNothing) {
  OpenDialogAndType("Someone");
  LogCapture log;
  Fail("change_username");
  EXPECT_TRUE(log.ContainsPrefix("Failed to change username."));
  EXPECT_EQ(Popups().shownPage(), "ChangeUsername");
  EXPECT_FALSE(The<OverlayMenu>().messageEntity->activeSelf());
}

// A named user renames as often as they like, typing and pressing Enter; the field takes no
// more than the 16 characters a name may have.
TEST_F(Rename, ANamedUserRenamesAgainWithTheKeysAndTheFieldStopsAtSixteen) {
  Answer("create_or_get_account", Profile("0"));
  // The first name has 21 characters and must be cut to "FirstNameTooLong"; the second has 6 and
  // passes whole.
  for (const char* name : {"FirstNameTooLongForIt", "Second"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Shown("EditNameButton")) << "the rename stays open to a named user";
    ButtonNamed("EditNameButton").Click();
    t.Step();
    ASSERT_EQ(Popups().shownPage(), "ChangeUsername");
    auto* field = t.world.Find("UsernameInput", true)->GetComponent<InputField>();
    EXPECT_TRUE(field->isFocused) << "the keys type into the name at once";
    // Emptied first, so the typed keys are not added to a name already in the field.
    field->SetText("");
    t.services.input.Type(name);
    t.Step();
    EXPECT_LE(field->text.size(), 16u);
    t.services.input.TapKey(Key::Return);
    t.Step();
    const std::string typed = std::string(name).substr(0, 16);
    EXPECT_EQ(LastBody("change_username"), R"({"session":"sess-1","username":")" + typed + R"("})");
    Answer("change_username", R"({"success":true,"new_username":")" + typed + R"(","message":"Name changed"})");
    // An accepted name makes the account reload, and that request is answered here before the next
    // round opens the dialog again.
    Answer("create_or_get_account", Profile("0"));
    t.Step();
    EXPECT_EQ(Popups().shownPage(), "");
  }
}

// Only "1" takes the singular; zero counts as a plural.
TEST(GamesToday, OneGameIsSingular) {
  EXPECT_EQ(GamesTodayText("1"), "1 game today");
  EXPECT_EQ(GamesTodayText("0"), "0 games today");
  EXPECT_EQ(GamesTodayText("3"), "3 games today");
}

}  // namespace
}  // namespace zf
