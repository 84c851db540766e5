// Popup pages in a common frame: titles, the delayed close control, coming back to a page, and
// the analytics events.

#include <gtest/gtest.h>

#include "match/game_mode_controller.h"
#include "match/match_scene.h"
#include "ui/popup_manager.h"

namespace zf::test {
namespace {

// The rule looks only at capital letters and position. "FAQ" becomes "F A Q" because the second
// and third letters each get a space, "Update2Now" gets one after the digit, and "leaderboard" has
// no capital and comes back unchanged, as does the empty name.
TEST(PopupTitles, ASpaceBeforeEveryCapitalButTheFirstCharacter) {
  const struct {
    const char* name;
    const char* title;
  } cases[] = {{"ChangeUsername", "Change Username"},
               {"JoinWithCode", "Join With Code"},
               {"FAQ", "F A Q"},
               {"", ""},
               {"Rating", "Rating"},
               {"leaderboard", "leaderboard"},
               {"Update2Now", "Update2 Now"}};
  for (const auto& c : cases) EXPECT_EQ(PopupManager::ModifyName(c.name), c.title) << c.name;
}

// Builds a hidden frame with a title, a close control and four pages under one holder, then wires
// them into a PopupManager. The pointers refer to objects created through `tw`, so they are usable
// only as long as it lives. The final step runs before the first Show, with the frame already
// inactive.
class Popups : public ::testing::Test {
 protected:
  Popups() {
    GameObject& system = tw.Create("Popups");
    frame = &tw.Create("Frame");
    title = &tw.Create("Title", frame).AddComponent<Text>();
    holder = &tw.Create("Pages", frame);
    close = &tw.Create("Close", frame);
    for (const char* name : {"Rating", "Feedback", "ChangeUsername", "JoinWithCode"})
      pages.push_back(&tw.Create(name, holder));
    popups = &system.AddComponent<PopupManager>();
    popups->popupView = frame;
    popups->popupTitle = title;
    popups->popupHolder = holder;
    popups->closeButton = close;
    frame->SetActive(false);
    tw.Step();
  }

  GameObject* Page(const std::string& name) {
    for (GameObject* p : pages)
      if (p->name == name) return p;
    return nullptr;
  }
  // Reads each page's own active flag, which says nothing about the frame around it. A test that
  // expects a closed popup therefore checks the frame as well. Names come out in creation order.
  std::vector<std::string> ShownPages() const {
    std::vector<std::string> out;
    for (GameObject* p : pages)
      if (p->activeSelf()) out.push_back(p->name);
    return out;
  }

  TestWorld tw;
  RecordingAnalytics analytics;
  GameObject* frame = nullptr;
  Text* title = nullptr;
  GameObject* holder = nullptr;
  GameObject* close = nullptr;
  std::vector<GameObject*> pages;
  PopupManager* popups = nullptr;
};

TEST_F(Popups, ShowOpensOnePageWithASpacedTitleAndTheCloseControlAfterOneSecond) {
  popups->Show("JoinWithCode");
  // The fixture never fills `views`; the manager has collected the four pages under the holder by
  // itself.
  EXPECT_EQ(popups->views.size(), 4u);
  EXPECT_TRUE(frame->activeSelf());
  EXPECT_EQ(ShownPages(), std::vector<std::string>{"JoinWithCode"});
  EXPECT_EQ(title->text, "Join With Code");
  EXPECT_EQ(popups->activePopup, "JoinWithCode");
  EXPECT_TRUE(popups->isActive);
  EXPECT_FALSE(close->activeSelf());
  // The event carries the page's identifier in lower case, not the spaced title.
  EXPECT_EQ(analytics.events, std::vector<std::string>{"popup:joinwithcode"});

  // The two runs add up to 1.1 seconds and so fall on either side of the one-second delay: still
  // hidden at 0.9, shown at 1.1.
  tw.RunFor(0.9);
  EXPECT_FALSE(close->activeSelf());
  tw.RunFor(0.2);
  EXPECT_TRUE(close->activeSelf());
}

TEST_F(Popups, ShowWithCodeTitlesThePageInWordsAndOnlyAClosablePageGetsItsCloseControl) {
  popups->ShowWithCode("ChangeUsername", false);
  EXPECT_EQ(title->text, "Change Username") << "a title in words, not the page's identifier";
  EXPECT_EQ(ShownPages(), std::vector<std::string>{"ChangeUsername"});
  EXPECT_FALSE(popups->isActive) << "ShowWithCode leaves the flag alone";
  EXPECT_EQ(popups->activePopup, "");
  // Three seconds is well past the one-second delay, so the control is absent because the page is
  // not closable and not because it is still pending.
  tw.RunFor(3.0);
  EXPECT_FALSE(close->activeSelf());

  popups->ShowWithCode("Feedback", true);
  tw.RunFor(1.1);
  EXPECT_TRUE(close->activeSelf());
  EXPECT_EQ(analytics.events, (std::vector<std::string>{"popup:changeusername", "popup:feedback"}));
}

TEST_F(Popups, ANonClosablePageOpenedRightAfterAClosableOneNeverShowsTheCloseControl) {
  popups->Show("Rating");
  // Rating's close control is due 0.5 seconds after this point, inside the two seconds run below.
  // Opening the second page has to cancel that pending reveal, or the control would appear on a
  // page that may not be closed.
  tw.RunFor(0.5);
  popups->ShowWithCode("ChangeUsername", false);
  tw.RunFor(2.0);
  EXPECT_FALSE(close->activeSelf());
  EXPECT_EQ(ShownPages(), std::vector<std::string>{"ChangeUsername"});
}

TEST_F(Popups, ShowAndComeBackReturnsToThePageShownBeforeThenASecondHideCloses) {
  // Both passes use the same manager, so the second relies on the first having closed everything.
  // ShowWithCode does not set `activePopup`, which is why the way back is checked for each way of
  // opening Rating.
  for (bool ratingByCode : {false, true}) {
    SCOPED_TRACE(ratingByCode ? "rating opened by ShowWithCode" : "rating opened by Show");
    if (ratingByCode) {
      popups->ShowWithCode("Rating", true);
    } else {
      popups->Show("Rating");
    }
    popups->ShowAndComeBack("Feedback");
    EXPECT_EQ(ShownPages(), std::vector<std::string>{"Feedback"});
    EXPECT_EQ(title->text, "Feedback");
    EXPECT_EQ(popups->goBackOnClose, "Rating");

    // The first Hide uses up the remembered page: it reopens Rating, restores its title and
    // empties `goBackOnClose`. With nothing left to return to, the next Hide closes the frame.
    popups->Hide();
    EXPECT_EQ(ShownPages(), std::vector<std::string>{"Rating"});
    EXPECT_EQ(title->text, "Rating");
    EXPECT_TRUE(frame->activeSelf());
    EXPECT_FALSE(popups->isActive);
    EXPECT_EQ(popups->goBackOnClose, "");

    popups->Hide();
    EXPECT_TRUE(ShownPages().empty());
    EXPECT_FALSE(frame->activeSelf());
  }
}

TEST_F(Popups, AnUnknownPageOpensTheEmptyFrameWithItsTitle) {
  // Title and event are made from the requested name alone, so they need no matching page.
  popups->Show("NoSuchPage");
  EXPECT_TRUE(frame->activeSelf());
  EXPECT_TRUE(ShownPages().empty());
  EXPECT_EQ(title->text, "No Such Page");
  EXPECT_EQ(analytics.events, std::vector<std::string>{"popup:nosuchpage"});
}

TEST_F(Popups, TheCloseControlLeavesAnyRoom) {
  LogCapture log;
  popups->OnCloseClicked();  // no room session known: nothing to do
  EXPECT_FALSE(log.Contains("Destroying room..."));

  GameModeController& regions = tw.Create("Regions").AddComponent<GameModeController>();
  NetworkManager& network = tw.Create("Network").AddComponent<NetworkManager>();
  // The manager reaches the network through the game mode controller's `matchAuthority`, so both
  // links must be set before a click can leave the room.
  regions.matchAuthority = &network;
  popups->gameModeController = &regions;
  popups->OnCloseClicked();
  EXPECT_TRUE(log.Contains("Destroying room..."));
  EXPECT_FALSE(network.isConnected);
}

// A paused match stops game time: the settings opened from the pause page still get their
// close control, at once.
TEST_F(Popups, WhileGameTimeStandsStillTheCloseControlShowsAtOnce) {
  // At time scale zero a wait counted in game time would never end, so the control cannot depend
  // on the usual delay here.
  tw.world.time().SetTimeScale(0.0f);
  // The fixture has no page of this name. The close control still appears, since it does not
  // depend on a page being found.
  popups->Show("Settings");
  EXPECT_TRUE(close->activeSelf());
  popups->Hide();
  popups->ShowWithCode("ChangeUsername", false);
  EXPECT_FALSE(close->activeSelf()) << "a page that may not be closed still has none";
  tw.world.time().SetTimeScale(1.0f);
}

}  // namespace
}  // namespace zf::test
