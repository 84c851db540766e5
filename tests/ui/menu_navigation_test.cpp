// The arrow keys move a visible focus over the menu's buttons and Enter presses the focused one;
// Quit asks the desktop app to close.
#include "ui/menu_navigation.h"

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "platform/device.h"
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

TEST_F(MenuNavigationTest, ArrowsMoveTheFocusBetweenNeighboursAndEnterPresses) {
  ASSERT_NE(nav, nullptr);
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));
  Tap(Key::Down);
  EXPECT_EQ(Focused(), "QuitButton") << "the first arrow puts the focus on the first button in reading order";
  EXPECT_TRUE(nav->focused()->hasFocus);
  // From Play vs Bots, down goes to a button lower on the screen and up to one higher.
  auto centreY = [](const Button* b) {
    const ScreenRect r = b->gameObject().GetComponent<RectTransform>()->GetScreenRect();
    return (r.min.y + r.max.y) * 0.5f;
  };
  Button* bots = t.world.Find("BotMatchButton", true)->GetComponent<Button>();
  // The name is kept because Focused() gives another answer as soon as the focus moves to the bots
  // button.
  const std::string quit = Focused();
  nav->Focus(bots);
  EXPECT_FALSE(t.world.Find(quit, true)->GetComponent<Button>()->hasFocus) << "one focus ring at a time";
  Tap(Key::Down);
  ASSERT_NE(nav->focused(), nullptr);
  // Screen y grows upwards here, so a smaller centre means a lower button.
  EXPECT_LT(centreY(nav->focused()), centreY(bots)) << Focused();
  // The focus is put back so that Up starts from the same button as Down did.
  nav->Focus(bots);
  Tap(Key::Up);
  ASSERT_NE(nav->focused(), nullptr);
  EXPECT_GT(centreY(nav->focused()), centreY(bots)) << Focused();
  nav->Focus(bots);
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
