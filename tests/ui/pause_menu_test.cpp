// Escape goes back one step: it pauses an offline match (the match stands still meanwhile),
// resumes it, closes a closable page, and the pause page can leave the match.
#include "ui/pause_menu.h"

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "match/game_controller.h"
#include "scenes/views.h"
#include "support/test_world.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

// Walks through pausing, resuming and leaving a bot match the way a player would, with button
// clicks and the Escape key in the loaded Menu scene. The fixture keeps the view controller and
// the popup manager, and the tests compare what these two report with the pause flag and clock of
// the game controller. Boot() has to succeed before a button is pressed, and a match has to be
// started before its game controller is looked up. Time moves only when a helper or a test steps
// the world.
class PauseTest : public ::testing::Test {
 protected:
  PauseTest() {
    scenes::RegisterViews(t.world);
    t.world.LoadScene("Menu");
    views = t.world.FindObjectOfType<ViewController>();
    popups = t.world.FindObjectOfType<PopupManager>(true);
  }
  bool Boot() {
    return t.RunUntil([&] { return views->isGameViewLoaded(); }, 5.0);
  }
  // The assertion ends only this helper, not the test that called it, so after a missing button
  // the test runs on with its failure recorded.
  void Press(const char* name) {
    GameObject* o = t.world.Find(name, true);
    ASSERT_NE(o, nullptr) << name;
    o->GetComponent<Button>()->Click();
    t.Step();
  }
  // The second frame lets the page and the pause flag settle before the caller checks them.
  void Escape() {
    t.services.input.TapKey(Key::Escape);
    t.Step();
    t.Step();
  }
  test::TestWorld t;
  ViewController* views = nullptr;
  PopupManager* popups = nullptr;
};

TEST_F(PauseTest, EscapeInAMatchPausesEverythingAndEscapeAgainResumes) {
  ASSERT_TRUE(Boot());
  Press("BotMatchButton");
  ASSERT_EQ(views->currentView, "Game");
  GameController* gc = t.world.FindObjectOfType<GameController>();
  ASSERT_NE(gc, nullptr);
  t.RunFor(6.0);  // past the countdown, the clock runs
  Escape();
  ASSERT_TRUE(gc->isPaused);
  EXPECT_EQ(popups->shownPage(), "Pause");
  const int clock = gc->gameTime;
  // Game time is compared as well because the match clock is a whole number and could hide a drift
  // of less than one unit.
  const double gameTime = t.world.time().gameTime();
  t.RunFor(3.0);
  EXPECT_EQ(gc->gameTime, clock) << "the match clock stands still";
  EXPECT_DOUBLE_EQ(t.world.time().gameTime(), gameTime) << "and so does game time";

  Escape();
  EXPECT_FALSE(gc->isPaused);
  EXPECT_EQ(popups->shownPage(), "");
  t.RunFor(2.5);
  // The match clock counts down, so running again means a smaller value than the one kept at the
  // pause.
  EXPECT_LT(gc->gameTime, clock) << "the clock runs again";
}

TEST_F(PauseTest, ThePausePageOpensTheSettingsAndLeavesTheMatch) {
  ASSERT_TRUE(Boot());
  Press("BotMatchButton");
  GameController* gc = t.world.FindObjectOfType<GameController>();
  t.RunFor(5.0);
  Escape();
  ASSERT_TRUE(gc->isPaused);
  Press("PauseSettingsButton");
  EXPECT_EQ(popups->shownPage(), "Settings");
  EXPECT_TRUE(gc->isPaused) << "still paused on the settings page";
  // The settings were opened from the pause page, so this Escape goes back one page and must not
  // resume the match.
  Escape();
  EXPECT_EQ(popups->shownPage(), "Pause") << "back to the pause page";
  Press("LeaveMatchButton");
  t.RunFor(0.5);
  EXPECT_EQ(views->currentView, "Menu");
  EXPECT_EQ(popups->shownPage(), "");
  EXPECT_FALSE(gc->isPaused);
  EXPECT_EQ(t.world.time().timeScale(), 1.0f) << "the next match starts at full speed";
}

TEST_F(PauseTest, EscapeInTheMenuClosesAClosablePageOnly) {
  ASSERT_TRUE(Boot());
  Press("SettingsButton");
  ASSERT_EQ(popups->shownPage(), "Settings");
  t.RunFor(1.2);  // the close control shows after a second
  Escape();
  EXPECT_EQ(popups->shownPage(), "");
  // The same page is opened again with the closable flag off, so the flag is the only difference
  // from the first half.
  popups->ShowWithCode("Settings", false);
  t.Step();
  // This is longer than the one second delay, so the page stays because of its flag and not
  // because the close control is still on its way.
  t.RunFor(1.5);
  Escape();
  EXPECT_EQ(popups->shownPage(), "Settings") << "a page without a close control stays";
}

}  // namespace
}  // namespace zf
