/*
 * Takes the links the device reports, picks out invite codes and opens the join page with the code
 * filled in. A valid code that arrives while another view is open is kept in `waiting_`, and
 * Update retries it each frame until the menu is back or the user has entered a room.
 */
#include "online/deep_link_controller.h"

#include <vector>

#include "engine/ui.h"
#include "online/network_manager.h"
#include "online/room_failures.h"
#include "platform/device.h"
#include "player/overlay_menu.h"
#include "rules/game_settings.h"
#include "rules/shared_storage.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {

// Splits the link at slashes after removing the prefix: "invite/AB12/x" gives the code "AB12" and
// ignores the rest. "invite/" still counts as an invite, with an empty code left for
// ParseInviteCode to judge.
DeepLink ParseDeepLink(const std::string& url) {
  DeepLink link;
  std::string rest = url;
  const std::string prefix = DeepLinkController::SCHEME_PREFIX;
  if (rest.rfind(prefix, 0) == 0) {
    // Once the link starts with the prefix, every occurrence is removed, not just the leading one.
    for (size_t at = rest.find(prefix); at != std::string::npos; at = rest.find(prefix)) rest.erase(at, prefix.size());
  }
  link.rest = rest;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = rest.find('/', start);
    parts.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() >= 2 && parts[0] == "invite") {
    link.isInvite = true;
    link.code = parts[1];
  }
  return link;
}

void DeepLinkController::Awake() {
  IDeviceInfo* device = world().services().device;
  if (!device) return;
  // The handler holds a Ref and tests it on each call, because the device may call it after this
  // component is gone.
  Ref<DeepLinkController> self = *this;
  // The link the app was opened with arrives through the same handler once the views are up.
  device->OnDeepLink([self](const std::string& url) {
    if (self) self->OnDeepLinkActivated(url);
  });
}

// With no view controller in the world, the menu is taken to be open.
bool DeepLinkController::MayJoinNow() {
  if (networkManager && networkManager->isConnected) return false;
  const auto* views = world().FindObjectOfType<ViewController>(true);
  return !views || views->currentView == ViewSwitch::MENU_VIEW;
}

// Taken by value because Update passes `waiting_` itself, which the first line empties. Both
// callers check the code field and popup manager beforehand; they are used here unchecked.
void DeepLinkController::Join(std::string code) {
  waiting_.clear();
  // As the join page does it: online play, the code in the field, the joined-room page.
  for (GameSettings* settings : world().FindObjectsOfType<GameSettings>(true)) settings->isMultiplayer = true;
  Log::Info("Joining the room of the invite link: " + code);
  inviteCodeField->SetText(code);
  popupManager->Show(JOIN_PAGE);
}

void DeepLinkController::Update() {
  if (waiting_.empty() || !inviteCodeField || !popupManager) return;
  if (networkManager && networkManager->isConnected) {
    waiting_.clear();  // the user went into a room meanwhile
    return;
  }
  if (MayJoinNow()) Join(waiting_);
}

void DeepLinkController::OnDeepLinkActivated(const std::string& url) {
  deeplinkURL = url;
  Log::Info("Received deep link: " + url);
  const DeepLink link = ParseDeepLink(url);
  if (link.isInvite) {
    const std::string text = "Invite code: " + link.code;
    Log::Info(text);
    if (!networkManager) {
      if (auto* found = world().FindObjectOfType<NetworkManager>(true)) networkManager = *found;
    }
    std::string why;
    const auto code = ParseInviteCode(link.code, static_cast<int>(SharedStorage::regions.size()), &why);
    if (!code) {
      Log::Warning("Invite link with no room's code: \"" + link.code + "\": " + why);
      if (overlay) overlay->ShowMessage("Invalid invite code!");
      return;
    }
    const bool inRoom = networkManager && networkManager->isConnected;
    // Inside a room the invite is only shown, not kept for later.
    if (inRoom || !inviteCodeField || !popupManager) {
      if (overlay) overlay->ShowMessage(text);
      return;
    }
    if (!MayJoinNow()) {
      // A newer link overwrites the one waiting, so the last invite wins.
      waiting_ = link.code;  // joined when the menu is back
      if (overlay) overlay->ShowMessage(text);
      return;
    }
    Join(link.code);
  } else {
    if (overlay) overlay->ShowMessage("Invalid deep link format");
    Log::Warning("Invalid deep link format: " + link.rest);
  }
}

}  // namespace zf
