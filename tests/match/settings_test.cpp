// Stored preferences, the region choice and the bot-match entry of the menu.

#include <gtest/gtest.h>

#include <filesystem>

#include "match/game_mode_controller.h"
#include "match/game_modes.h"
#include "platform/http.h"
#include "rules/game_settings.h"
#include "rules/settings.h"
#include "rules/shared_storage.h"
#include "runtime/core/settings_store.h"
#include "support/test_world.h"
#include "ui/view_controller.h"

namespace zf::test {
namespace {

// Gives each test its own settings file and clean static state. Settings and SharedStorage keep
// their values in statics that outlive a world, so they are reset both before and after a test,
// and no test sees the values of another.
class StoredSettings : public ::testing::Test {
 protected:
  StoredSettings() {
    dir = std::filesystem::temp_directory_path() /
          ("zf_settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears whatever an interrupted earlier run left behind, because a stale settings file would
    // be read as stored preferences.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Settings::ResetToDefaults();
    SharedStorage::regionIndex = 0;
  }
  ~StoredSettings() override {
    Settings::ResetToDefaults();
    SharedStorage::regionIndex = 0;
    std::filesystem::remove_all(dir);
  }
  /// A world whose settings live in the file of this test, as after a fresh app start.
  std::unique_ptr<TestWorld> Launch() {
    // Assigning a new store destroys the previous one, to which the earlier world holds a plain
    // pointer. That world must therefore be gone before Launch is called again, which is why the
    // tests keep their first world in an inner block.
    store = std::make_unique<FileSettingsStore>(dir / "settings.json");
    auto tw = std::make_unique<TestWorld>();
    tw->world.services().settings = store.get();
    return tw;
  }

  std::filesystem::path dir;
  // Owned here and not by the world, so a test can still inspect the saved keys and the number of
  // saves.
  std::unique_ptr<FileSettingsStore> store;
};

TEST_F(StoredSettings, PreferencesRoundTripAndSurviveARestart) {
  {
    auto tw = Launch();
    Settings::Initialize(tw->world);
    EXPECT_EQ(Settings::GetVariable("CameraPerspective"), "Center");
    EXPECT_EQ(Settings::GetVariable("Sensitivity"), "0");

    // Each preference takes only one of the two values passed. Sensitivity uses the number and
    // ignores the text, while CameraPerspective below uses the text and ignores the 99.
    Settings::SetVariable(tw->world, "Sensitivity", "ignored", -35);
    EXPECT_EQ(Settings::GetVariable("Sensitivity"), "-35");
    EXPECT_EQ(store->saveCount(), 1) << "each change is flushed";
    Settings::SetVariable(tw->world, "CameraPerspective", "Player", 99);
    EXPECT_EQ(Settings::GetVariable("CameraPerspective"), "Player");
    EXPECT_EQ(store->saveCount(), 2);

    Settings::SetVariable(tw->world, "Volume", "loud", 7);
    EXPECT_EQ(Settings::GetVariable("Volume"), std::nullopt);
    EXPECT_FALSE(store->HasKey("Volume"));
    EXPECT_EQ(store->saveCount(), 3) << "an unknown key is ignored but the store is still flushed";
  }
  // The statics would otherwise still hold -35 and Player. After this reset the values can only
  // come back from the file.
  Settings::ResetToDefaults();
  auto tw = Launch();
  Settings::Initialize(tw->world);
  EXPECT_EQ(Settings::Sensitivity, -35);
  EXPECT_EQ(Settings::CameraPerspective, "Player");
}

TEST_F(StoredSettings, WithoutAStoreThePreferencesKeepTheirDefaultsAndChangesLastTheRun) {
  TestWorld tw;
  // Initialize and SetVariable must both cope with a null store. The value then lives only in the
  // statics, which the fixture resets.
  tw.world.services().settings = nullptr;
  Settings::Initialize(tw.world);
  EXPECT_EQ(Settings::GetVariable("Sensitivity"), "0");
  Settings::SetVariable(tw.world, "Sensitivity", "", 12);
  EXPECT_EQ(Settings::GetVariable("Sensitivity"), "12");
}

TEST_F(StoredSettings, TheBackendsRegionAppliesOnlyUntilTheUserHasChosen) {
  {
    auto tw = Launch();
    GameModeController& regions = tw->Create("Regions").AddComponent<GameModeController>();
    tw->Step();
    EXPECT_EQ(SharedStorage::regionIndex, 0) << "first launch: EU";
    // A suggestion takes effect but is not written, so a later one could still replace it.
    // SetRegionIndex stores its value, and from then on the suggested 3 leaves the chosen 2
    // untouched.
    regions.OverrideRegionIndex(1);
    EXPECT_EQ(SharedStorage::regions[SharedStorage::regionIndex], "US");
    EXPECT_FALSE(store->HasKey("RegionIndex")) << "a suggestion is not stored";

    regions.SetRegionIndex(2);
    EXPECT_EQ(SharedStorage::regions[SharedStorage::regionIndex], "SA");
    regions.OverrideRegionIndex(3);
    EXPECT_EQ(SharedStorage::regionIndex, 2);
  }
  // The index is static and would survive the end of the first world, so it is put back to 0 by
  // hand to imitate a new process.
  SharedStorage::regionIndex = 0;
  auto tw = Launch();
  GameModeController& regions = tw->Create("Regions").AddComponent<GameModeController>();
  tw->Step();
  EXPECT_EQ(SharedStorage::regionIndex, 2) << "the choice survives a restart";
  regions.OverrideRegionIndex(1);
  EXPECT_EQ(SharedStorage::regionIndex, 2) << "and the backend's suggestion is ignored for good";
}

TEST(GameSettingsTest, AutoStartIsClearedAtStart) {
  TestWorld tw;
  GameSettings& settings = tw.Create("Settings").AddComponent<GameSettings>();
  // Set before the first step, because the component clears the flag when it starts.
  settings.autoStart = true;
  tw.Step();
  EXPECT_FALSE(settings.autoStart);
  EXPECT_EQ(settings.gameTime, 240);
  EXPECT_EQ(settings.setup.name, "5v5");
  EXPECT_EQ(settings.gameMode, "Normal");
}

TEST(GameModesTest, TheBotMatchEntrySwitchesBackToOfflineAndShowsTheGameView) {
  TestWorld tw;
  GameModes& entry = tw.Create("GameModes").AddComponent<GameModes>();
  ViewController& views = tw.Create("Views").AddComponent<ViewController>();
  GameObject& game = tw.Create("GameGroup");
  game.tag = "GameSceneObject";
  entry.viewController = &views;
  tw.Step();  // the menu starts before the game view exists
  tw.Step();
  ASSERT_TRUE(views.isGameViewLoaded());
  ASSERT_FALSE(game.activeSelf());

  // The game view appears later, left in online mode by the last room match.
  GameObject& gameView = tw.Create("GameView");
  // The settings sit on a switched-off object that was created after the entry had started, and
  // nothing hands them to the entry. StartBotMatch has to find them at the moment it is called,
  // inactive objects included.
  gameView.SetActive(false);
  GameSettings& settings = gameView.AddComponent<GameSettings>();
  // Each of the four values differs from what the bot match needs, so the checks below pass only
  // if StartBotMatch writes them all.
  settings.isMultiplayer = true;
  settings.setup = *OfflineMatchSetupNamed("3v3");
  settings.gameTime = 60;
  settings.gameMode = "Ranked";

  entry.StartBotMatch();
  EXPECT_FALSE(settings.isMultiplayer);
  EXPECT_EQ(settings.setup.name, "5v5") << "the entry's chosen match replaces another";
  EXPECT_EQ(settings.setup.playersPerSide, 5);
  EXPECT_EQ(settings.gameTime, 240) << "with its clock";
  EXPECT_EQ(settings.gameMode, "Normal");
  EXPECT_EQ(views.currentView, "Game");
  EXPECT_TRUE(game.activeSelf());
}

}  // namespace
}  // namespace zf::test
