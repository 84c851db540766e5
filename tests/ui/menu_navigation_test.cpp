// The arrow keys move a visible focus over the menu's buttons and Enter presses the focused one;
// Quit asks the desktop app to close.
#include "ui/menu_navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "match/game_controller.h"
#include "platform/device.h"
#include "rules/match_setup.h"
#include "rules/settings.h"
#include "scenes/views.h"
#include "support/test_world.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

// Drives the menu's keyboard focus through the real Menu scene. Input goes into the test world's
// input service, the world is stepped, and the result is read back from the navigation component
// or from the focus flags of the buttons. The constructor looks up nav once, after the scene is
// loaded, and the helpers share that pointer. A test must first run the world until the game view
// is loaded, within five seconds, before it sends keys or touches.
class MenuNavigationTest : public ::testing::Test {
 protected:
  MenuNavigationTest() {
    scenes::RegisterViews(t.world);
    t.world.LoadScene("Menu");
    nav = t.world.FindObjectOfType<MenuNavigation>();
  }
  // Each tap is followed by two frames, so a check after it sees the state one full frame after
  // the key was handled.
  void Tap(Key key) {
    t.services.input.TapKey(key);
    t.Step();
    t.Step();
  }
  // An empty name stands both for no navigation component and for no focused button, so a test
  // that relies on it should first make sure that nav is set.
  std::string Focused() const {
    const Button* b = nav ? nav->focused() : nullptr;
    return b ? b->gameObject().name : std::string();
  }
  test::TestWorld t;
  MenuNavigation* nav = nullptr;
};

TEST_F(MenuNavigationTest, TheMenuIsWalkedInItsLayoutOrderFromPlayVsBots) {
  ASSERT_NE(nav, nullptr);
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  Tap(Key::Down);
  EXPECT_EQ(Focused(), "BotMatchButton") << "the first key press lands on the main action";
  EXPECT_TRUE(nav->focused()->hasFocus);
  // Down walks the play controls from the top, then the account's card, then Quit, and wraps.
  std::vector<std::string> walked{Focused()};
  for (int i = 0; i < 20; ++i) {
    Tap(Key::Down);
    if (Focused() == walked.front()) break;
    walked.push_back(Focused());
  }
  // Play vs Bots, its choice of match (one control per offline setup), then the other play
  // controls.
  std::vector<std::string> start{"BotMatchButton"};
  for (const MatchSetup& setup : OfflineMatchSetups()) start.push_back("TeamSize" + setup.name);
  start.insert(start.end(), {"OnlineButton", "ClosetButton", "LeaderboardButton", "SettingsButton"});
  ASSERT_GE(walked.size(), start.size() + 1);
  EXPECT_EQ(std::vector<std::string>(walked.begin(), walked.begin() + start.size()), start);
  EXPECT_EQ(walked.back(), "QuitButton") << "Quit is last, and Down from it wraps to Play vs Bots";
  Tap(Key::Up);
  EXPECT_EQ(Focused(), "QuitButton") << "Up from the first goes to the last";
  nav->Focus(t.world.Find("BotMatchButton", true)->GetComponent<Button>());
  Tap(Key::Return);
  EXPECT_EQ(t.world.FindObjectOfType<ViewController>()->currentView, "Game") << "Enter pressed Play vs Bots";
  EXPECT_EQ(Focused(), "") << "no focus in the match: the arrows turn the camera there";
}

TEST_F(MenuNavigationTest, ATouchPutsTheFocusAwayAndQuitAsksTheAppToClose) {
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  Tap(Key::Down);
  ASSERT_FALSE(Focused().empty());
  t.services.input.TouchDown(0, {5.0f, 5.0f});
  t.Step();
  t.services.input.TouchUp(0);
  t.Step();
  EXPECT_EQ(Focused(), "");

  GameObject* quit = t.world.Find("QuitButton", true);
  ASSERT_NE(quit, nullptr) << "a desktop menu has a Quit control";
  EXPECT_FALSE(t.services.device->quitRequested());
  // The button is clicked directly, without the focus, and the flag is read just before, so the
  // change can only come from this click.
  quit->GetComponent<Button>()->Click();
  EXPECT_TRUE(t.services.device->quitRequested());
}

}  // namespace
}  // namespace zf

namespace zf {
namespace {

// Every page by keys alone: the menu, the settings (a bar moved by left and right), the
// closet, the leaderboard and the profile, a match paused and left, and the result screen.
class KeysAlone : public MenuNavigationTest {
 protected:
  /// Presses Down until `name` has the focus (at most `presses` times).
  bool WalkTo(const std::string& name, int presses = 30) {
    for (int i = 0; i < presses; ++i) {
      if (Focused() == name) return true;
      Tap(Key::Down);
    }
    return Focused() == name;
  }
  std::string Shown() { return t.world.FindObjectOfType<PopupManager>()->shownPage(); }
  std::string View() { return t.world.FindObjectOfType<ViewController>()->currentView; }
};

TEST_F(KeysAlone, EveryPageIsReachedUsedAndLeftByKeys) {
  Settings::ResetToDefaults();
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));

  // The settings: every control is on the walk, a bar moves with left and right, Escape closes.
  ASSERT_TRUE(WalkTo("SettingsButton"));
  Tap(Key::Return);
  ASSERT_EQ(Shown(), "Settings");
  std::vector<std::string> reached;
  for (int i = 0; i < 20; ++i) {
    Tap(Key::Down);
    reached.push_back(Focused());
  }
  for (const char* control : {"CenterOption", "FollowOffOption", "SensitivitySlider", "NightSky", "MusicVolumeSlider",
                              "EffectsVolumeSlider", "FullscreenOnOption"})
    EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end()) << control;
  ASSERT_TRUE(WalkTo("MusicVolumeSlider"));
  Tap(Key::Left);
  EXPECT_EQ(Settings::MusicVolume, 65) << "left moves the bar down a step";
  ASSERT_TRUE(WalkTo("NightSky"));
  Tap(Key::Return);
  EXPECT_EQ(Settings::Sky, "Night");
  Tap(Key::Escape);
  t.RunFor(1.2);  // the close control shows after its delay
  Tap(Key::Escape);
  EXPECT_EQ(Shown(), "") << "Escape closes the settings";

  // The leaderboard and the profile open with Enter and close with Escape.
  for (const char* button : {"LeaderboardButton", "ProfileButton"}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(WalkTo(button));
    Tap(Key::Return);
    EXPECT_FALSE(Shown().empty());
    t.RunFor(1.2);
    Tap(Key::Escape);
    EXPECT_EQ(Shown(), "");
  }

  // The closet: its tabs are on the walk; Escape goes back to the menu.
  ASSERT_TRUE(WalkTo("ClosetButton"));
  Tap(Key::Return);
  ASSERT_EQ(View(), "Closet");
  EXPECT_TRUE(WalkTo("Beard", 20)) << "the tabs take the keys";
  Tap(Key::Return);
  EXPECT_FALSE(t.world.Find("Beard", true)->GetComponent<Button>()->interactable) << "Enter chose the tab";
  Tap(Key::Escape);
  ASSERT_EQ(View(), "Menu");

  // A match: Escape pauses, the pause page is walked to "Leave the match", Enter leaves.
  ASSERT_TRUE(WalkTo("BotMatchButton"));
  Tap(Key::Return);
  ASSERT_EQ(View(), "Game");
  t.RunFor(1.0);
  Tap(Key::Escape);
  ASSERT_EQ(Shown(), "Pause");
  // An arrow held turns the match camera with a finger of its own: the focus stays.
  t.services.input.KeyDown(Key::Down);
  t.services.input.TouchDown(7, {1500.0f, 500.0f});
  t.Step();
  t.services.input.KeyUp(Key::Down);
  t.services.input.TouchUp(7);
  t.Step();
  EXPECT_FALSE(Focused().empty()) << "the arrow's own finger does not put the focus away";
  ASSERT_TRUE(WalkTo("PauseSettingsButton"));
  Tap(Key::Return);
  ASSERT_EQ(Shown(), "Settings");
  EXPECT_TRUE(t.world.FindObjectOfType<PopupManager>()->closeButton->activeSelf())
      << "the settings opened from the paused match can be closed";
  Tap(Key::Escape);
  ASSERT_EQ(Shown(), "Pause");
  ASSERT_TRUE(WalkTo("LeaveMatchButton"));
  Tap(Key::Return);
  EXPECT_EQ(View(), "Menu");

  // The result screen: Down focuses Continue, Play again sits beside it, Enter continues.
  ASSERT_TRUE(WalkTo("BotMatchButton"));
  Tap(Key::Return);
  auto* gc = t.world.FindObjectOfType<GameController>(true);
  ASSERT_NE(gc, nullptr);
  t.RunFor(5.0);
  gc->gameTime = 1;
  ASSERT_TRUE(t.RunUntil([&] { return gc->resultEntity->activeInHierarchy(); }, 10.0));
  t.RunFor(0.5);
  Tap(Key::Down);
  EXPECT_EQ(Focused(), "ContinueButton");
  Tap(Key::Down);
  EXPECT_EQ(Focused(), "PlayAgainButton");
  Tap(Key::Up);
  Tap(Key::Return);
  EXPECT_TRUE(t.RunUntil([&] { return View() == "Menu"; }, 3.0)) << "Enter on Continue goes back to the menu";
  Settings::ResetToDefaults();
}

}  // namespace
}  // namespace zf
