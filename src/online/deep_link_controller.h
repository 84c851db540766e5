#pragma once
// Deep links into the game: "zanfara://invite/CODE" shows the invite code in the menu's message
// box, for the user to type on the join page. Links arrive from the platform: the one the app
// was opened with, and those opened while it runs.

#include <string>

#include "engine/engine.h"

namespace zf {

class OverlayMenu;

/// What a deep link says.
struct DeepLink {
  /// The link is of the invite form.
  bool isInvite = false;
  /// The invite code (the second part; may be empty).
  std::string code;
  /// The link without its scheme prefix.
  std::string rest;
};

/// Reads a link: every "zanfara://" is removed, the rest split at "/"; an invite has at least
/// two parts, the first "invite".
DeepLink ParseDeepLink(const std::string& url);

class DeepLinkController : public Component {
 public:
  static constexpr const char* SCHEME_PREFIX = "zanfara://";
  /// The last link received; "[none]" when the app was not opened by one.
  std::string deeplinkURL = "[none]";
  Ref<OverlayMenu> overlay;

  /// Shows the invite code of `url`, or "Invalid deep link format".
  void OnDeepLinkActivated(const std::string& url);

 protected:
  void Awake() override;
};

}  // namespace zf
