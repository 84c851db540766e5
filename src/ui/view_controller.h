#pragma once
// Starts the app and switches between the three views "Menu", "Game" and "Closet": at start it
// sets the frame rate, keeps a phone's screen awake, loads the game view next to the menu,
// collects the game view's objects and shows the menu. A view is shown by activating its group
// of objects and deactivating the others; activating the game group starts a match and
// deactivating it ends one.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "rules/screens.h"

namespace zf {

class PopupManager;
class GameModeController;

class ViewController : public ViewSwitch {
 public:
  // The view names (MENU_VIEW, GAME_VIEW, CLOSET_VIEW) come with ViewSwitch.
  /// The scene loaded next to the menu, and the tag of its objects that make up the game group.
  static constexpr std::string_view GAME_SCENE = "Game";
  static constexpr std::string_view GAME_OBJECT_TAG = "GameSceneObject";
  static constexpr int TARGET_FRAME_RATE = 60;

  Ref<PopupManager> popupManager;
  Ref<GameModeController> gameModeController;
  /// Shown until the game view has loaded.
  ObjectRef loadingScreen;
  /// The groups of each view: the first two from the menu view, the game group collected at
  /// start-up (every object tagged "GameSceneObject").
  std::vector<ObjectRef> menuObjects;
  std::vector<ObjectRef> closetObjects;
  std::vector<ObjectRef> gameObjects;
  std::string currentView{MENU_VIEW};

  /// Shows `view`: closes any popup, deactivates every group, then activates the group of
  /// "Menu", "Game" or "Closet". Any other name leaves all three deactivated (and logs it).
  void SetView(const std::string& view) override;
  /// True once the game view has loaded and its objects are collected.
  bool isGameViewLoaded() const { return gameViewLoaded_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void OnGameViewLoaded();
  std::shared_ptr<SceneLoad> gameLoad_;
  bool gameViewLoaded_ = false;
};

}  // namespace zf
