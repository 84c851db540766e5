#pragma once
// Deep links into the game: "zanfara://invite/CODE" joins the room of CODE as typing the code on
// the join page and pressing Join does (the same page, the same messages). Links arrive from the
// platform: the one the app was opened with (delivered once the menu is up) and those opened
// while it runs (a second start hands its link over). While the user is in a room the link only
// shows its code, so that a click elsewhere never ends a match; during a bot match (or in the
// closet) it shows the code and joins when the menu is back.

#include <string>

#include "engine/engine.h"

namespace zf {

class InputField;
class NetworkManager;
class OverlayMenu;
class PopupManager;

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
  /// The join page's code field and the popups that show the joined-room page ("PrivateRoom");
  /// without them a link only shows its code.
  Ref<InputField> inviteCodeField;
  Ref<PopupManager> popupManager;
  /// Found when absent.
  Ref<NetworkManager> networkManager;
  /// The page that joins the code in the field when it is shown.
  static constexpr const char* JOIN_PAGE = "PrivateRoom";

  /// Joins the room of an invite link (or shows its code while in a room); says what is wrong
  /// with any other link.
  void OnDeepLinkActivated(const std::string& url);

 protected:
  void Awake() override;
  void Update() override;

 private:
  /// True when the menu is shown and no room is joined: a link may join now.
  bool MayJoinNow();
  void Join(std::string code);
  /// A valid code that arrived while the menu was not shown.
  std::string waiting_;
};

}  // namespace zf
