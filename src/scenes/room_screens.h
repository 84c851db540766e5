#pragma once
// The online pages of the menu's popups (create or join, the created room, the join page, the
// joined room), the menu's Online control, and the deep-link controller.

#include "engine/engine.h"

namespace zf {
class OverlayMenu;
class PopupManager;
class ViewController;
}  // namespace zf

namespace zf::scenes {

/// The menu's Online control: opens the create-or-join page.
void OnlineButton(World& world, GameObject& menuCanvas, PopupManager& popups);

/// Adds the online pages under the popups' page holder and the deep-link controller to `app`.
void BuildRoomScreens(World& world, GameObject& app, GameObject& pages, PopupManager& popups, ViewController& views,
                      OverlayMenu& overlay);

}  // namespace zf::scenes
