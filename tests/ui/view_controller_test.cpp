// Start-up with the game view loaded beside the menu, view switching, and the way from the
// menu into a bot match and back.

#include <gtest/gtest.h>

#include "match/game_modes.h"
#include "match/match_scene.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf::test {
namespace {

/// The two views of the app: a menu with the view controller and the bot-match entry, and the
/// match scene as the game view, tagged as the game group and active while it loads.
class TwoViews : public ::testing::Test {
 protected:
  // Both builders capture `this` and fill the fixture's pointers when they run, so a test must
  // call StartApp before it touches any of them.
  TwoViews() {
    tw.world.RegisterScene("Menu", [this](World& w) {
      GameObject& menuRoot = w.CreateObject("MenuRoot");
      menu = &menuRoot;
      GameObject& closetRoot = w.CreateObject("ClosetRoot");
      closet = &closetRoot;
      GameObject& system = w.CreateObject("System");
      views = &system.AddComponent<ViewController>();
      views->menuObjects = {&menuRoot};
      views->closetObjects = {&closetRoot};
      GameObject& loading = w.CreateObject("Loading");
      loadingScreen = &loading;
      views->loadingScreen = &loading;
      popups = &system.AddComponent<PopupManager>();
      views->popupManager = popups;
      entry = &menuRoot.AddComponent<GameModes>();
      entry->viewController = views;
    });
    tw.world.RegisterScene("Game", [this](World& w) {
      game = std::make_unique<MatchScene>(w);
      // The Menu builder fills menuObjects and closetObjects by hand but never gameObjects. The
      // start-up test expects the controller to hold exactly this root there.
      game->root->tag = "GameSceneObject";
      // Left active on purpose: the start-up test can then tell that loading switched the view
      // off, not that it was never on.
      game->root->SetActive(true);
    });
  }

  // Returns void because ASSERT_TRUE can only be used in a void function.
  void StartApp() {
    tw.world.LoadScene("Menu");
    // Loading "Menu" is not enough, since the tests also use `game`; the world runs on until the
    // controller reports the game view as loaded, for at most 1.0.
    ASSERT_TRUE(tw.RunUntil([&] { return views->isGameViewLoaded(); }, 1.0));
  }

  TestWorld tw;
  RecordingAnalytics analytics;
  GameObject* menu = nullptr;
  GameObject* closet = nullptr;
  GameObject* loadingScreen = nullptr;
  ViewController* views = nullptr;
  PopupManager* popups = nullptr;
  GameModes* entry = nullptr;
  // Declared after `tw`, so it is destroyed first, while the world it was built from still exists.
  std::unique_ptr<MatchScene> game;
};

TEST_F(TwoViews, StartUpShowsTheMenuWithTheGameViewLoadedButInactiveAndNoMatch) {
  StartApp();
  EXPECT_EQ(tw.world.time().targetFrameRate(), 60);
  EXPECT_EQ(tw.world.time().vSyncCount(), 0);
  ASSERT_EQ(views->gameObjects.size(), 1u);
  EXPECT_EQ(views->gameObjects[0].get(), game->root);
  EXPECT_EQ(views->currentView, "Menu");
  EXPECT_TRUE(menu->activeSelf());
  EXPECT_FALSE(closet->activeSelf());
  EXPECT_FALSE(game->root->activeSelf());
  EXPECT_FALSE(loadingScreen->activeSelf());
  EXPECT_EQ(analytics.Count("game:started"), 0);
  EXPECT_TRUE(game->Bots().empty());
  tw.RunFor(2.0);
  EXPECT_EQ(game->controller->gameTime, 30) << "no clock runs in the menu";
}

TEST_F(TwoViews, SetViewShowsOneGroupAndAnUnknownNameShowsNone) {
  StartApp();
  // The rows run in order, each from the state the last one left. "Shop" follows "Game", so an
  // unknown name must switch the open group off, yet it still becomes currentView. "menu" shows
  // that case matters, and the final "Menu" that a group comes back after none was shown.
  const struct {
    const char* view;
    bool menuOn, closetOn, gameOn;
  } cases[] = {{"Closet", false, true, false}, {"Game", false, false, true},  {"Menu", true, false, false},
               {"Shop", false, false, false},  {"menu", false, false, false}, {"Menu", true, false, false}};
  for (const auto& c : cases) {
    views->SetView(c.view);
    EXPECT_EQ(views->currentView, c.view);
    EXPECT_EQ(menu->activeSelf(), c.menuOn) << c.view;
    EXPECT_EQ(closet->activeSelf(), c.closetOn) << c.view;
    EXPECT_EQ(game->root->activeSelf(), c.gameOn) << c.view;
  }
}

TEST_F(TwoViews, OfflineRematchReturnsToTheMenuAndTheNextMatchStartsAfreshFromNilNil) {
  StartApp();
  entry->StartBotMatch();
  // Taken once and used for both matches: the second match runs on the same controller in the same
  // loaded scene.
  GameController& gc = *game->controller;
  ASSERT_EQ(analytics.Count("game:started"), 1);
  const auto firstBots = game->Bots();
  // Nine bots and the player make ten, which fits the five players expected in the red team at the
  // end.
  ASSERT_EQ(firstBots.size(), 9u);
  // Tests as false once its object is gone, so the removal can be checked after the bot itself can
  // no longer be used.
  const ObjectRef oldBot(firstBots.front());
  // None of these values is zero, so the zeros after the second start can only come from a reset.
  gc.redScore = 2;
  gc.blueScore = 3;
  game->you->goals = 1;
  game->you->score = 12;
  tw.RunFor(1.5);

  gc.Rematch();
  EXPECT_EQ(views->currentView, "Menu");
  EXPECT_TRUE(menu->activeSelf());
  EXPECT_FALSE(game->root->activeSelf());
  // The view changes within Rematch itself, but the removal of the bots is checked only after a
  // step.
  tw.Step();
  EXPECT_FALSE(oldBot) << "the bots are removed with the game view";

  entry->StartBotMatch();
  tw.Step();
  // The count runs across both matches, one event for each start.
  EXPECT_EQ(analytics.Count("game:started"), 2);
  EXPECT_EQ(gc.redScore, 0);
  EXPECT_EQ(gc.blueScore, 0);
  EXPECT_EQ(game->you->goals, 0);
  EXPECT_EQ(game->you->score, 0);
  EXPECT_EQ(game->redScoreText->text, "0 - 0");
  // Read one step after the start, so the clock and the countdown must still show their full
  // values.
  EXPECT_EQ(gc.gameTime, 240);
  EXPECT_EQ(gc.countDown, 3);
  EXPECT_EQ(game->Bots().size(), 9u);
  EXPECT_EQ(game->redManager->players.size(), 5u);
}

TEST_F(TwoViews, SwitchingViewsClosesAnOpenPopup) {
  StartApp();
  GameObject& frame = tw.Create("Frame");
  popups->popupView = &frame;
  popups->Show("Leaderboard");
  // Without this check the test would also pass if the popup had never opened.
  ASSERT_TRUE(popups->isActive);
  views->SetView("Closet");
  EXPECT_FALSE(popups->isActive);
  EXPECT_FALSE(frame.activeSelf());
}

}  // namespace
}  // namespace zf::test
