#pragma once
// The account's part of the menu view: the profile card with the rank badge, the popups of the
// account (profile page, username dialog, rating, feedback, update notice, leaderboard) and
// the closet view, wired to the account controller.

#include "engine/engine.h"

namespace zf {
class Button;
class GameModeController;
class OverlayMenu;
class PopupManager;
class ViewController;
}  // namespace zf

namespace zf::scenes {

/// What the menu view has already built and the account's views hook into.
struct AccountViewContext {
  GameObject* app = nullptr;  // root of the app's controllers
  PopupManager* popups = nullptr;
  GameObject* popupPages = nullptr;  // parent of the popup pages
  GameObject* menuCanvas = nullptr;
  OverlayMenu* overlay = nullptr;  // the menu's message box
  GameModeController* regions = nullptr;
  ViewController* views = nullptr;
  GameObject* stage = nullptr;  // the menu's 3D stage
  GameObject* turntable = nullptr;
  GameObject* character = nullptr;  // the menu character's model
  GameObject* menuCamera = nullptr;
  Button* botMatchButton = nullptr;
};

/// Builds the account controller, the profile card, the account's popups, the closet view and
/// the menu's Closet, Leaderboard and Profile buttons.
void BuildAccountViews(World& world, const AccountViewContext& context);

}  // namespace zf::scenes
