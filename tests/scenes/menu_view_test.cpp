// The menu as the app builds it: the settings page stores what the user picks.
#include <gtest/gtest.h>

#include "match/settings.h"
#include "platform/settings.h"
#include "engine/ui.h"
#include "scenes/views.h"
#include "support/test_world.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

Button* ButtonNamed(World& w, const char* name) {
  GameObject* o = w.Find(name, true);
  return o ? o->GetComponent<Button>() : nullptr;
}

TEST(MenuView, TheSettingsPageStoresThePerspectiveAndTheSensitivity) {
  Settings::ResetToDefaults();
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  ASSERT_TRUE(t.RunUntil([&] { return t.world.FindObjectOfType<ViewController>()->isGameViewLoaded(); }, 5.0));

  ASSERT_NE(ButtonNamed(t.world, "SettingsButton"), nullptr);
  ButtonNamed(t.world, "SettingsButton")->Click();
  t.Step();
  GameObject* page = t.world.Find("Settings", true);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->activeInHierarchy());
  EXPECT_EQ(t.world.FindObjectOfType<PopupManager>()->popupTitle->text, "Settings");

  ButtonNamed(t.world, "PlayerOption")->Click();
  EXPECT_EQ(Settings::CameraPerspective, "Player");
  EXPECT_EQ(t.services.settings->GetString("CameraPerspective"), "Player");

  auto* slider = t.world.Find("SensitivitySlider", true)->GetComponent<Slider>();
  slider->SetValue(40.0f);
  t.Step();
  EXPECT_EQ(Settings::Sensitivity, 40);
  EXPECT_EQ(t.services.settings->GetInt("Sensitivity"), 40);
  EXPECT_EQ(t.world.Find("SensitivityValue", true)->GetComponent<Text>()->text, "40");
  Settings::ResetToDefaults();
}

TEST(MenuView, UnavailableFeaturesAreShownButTakeNoPress) {
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  t.RunFor(0.2);
  for (const char* name : {"OnlineButton", "ClosetButton", "LeaderboardButton"}) {
    Button* b = ButtonNamed(t.world, name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_FALSE(b->interactable) << name;
  }
}

}  // namespace
}  // namespace zf
