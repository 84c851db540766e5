/*
 * Splits an incoming link into its parts and tells the user, through the overlay and the log,
 * either the invite code or that the form is wrong.
 */
#include "online/deep_link_controller.h"

#include <vector>

#include "platform/device.h"
#include "player/overlay_menu.h"

namespace zf {

DeepLink ParseDeepLink(const std::string& url) {
  DeepLink link;
  std::string rest = url;
  const std::string prefix = DeepLinkController::SCHEME_PREFIX;
  if (rest.rfind(prefix, 0) == 0) {
    // Searches from the start after each removal, so a prefix formed by the joined remains goes
    // too.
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
  // "invite/ABC/x" gives the code ABC, "invite/" an empty code, and "invite" alone is no invite.
  if (parts.size() >= 2 && parts[0] == "invite") {
    link.isInvite = true;
    link.code = parts[1];
  }
  return link;
}

void DeepLinkController::Awake() {
  IDeviceInfo* device = world().services().device;
  if (!device) return;
  // The handler tests this reference before use, so a link that comes after the controller is gone
  // is ignored.
  Ref<DeepLinkController> self = *this;
  // The link the app was opened with arrives through the same handler once the views are up.
  device->OnDeepLink([self](const std::string& url) {
    if (self) self->OnDeepLinkActivated(url);
  });
}

void DeepLinkController::OnDeepLinkActivated(const std::string& url) {
  deeplinkURL = url;
  Log::Info("Received deep link: " + url);
  const DeepLink link = ParseDeepLink(url);
  if (link.isInvite) {
    const std::string text = "Invite code: " + link.code;
    if (overlay) overlay->ShowMessage(text);
    Log::Info(text);
  } else {
    if (overlay) overlay->ShowMessage("Invalid deep link format");
    Log::Warning("Invalid deep link format: " + link.rest);
  }
}

}  // namespace zf
