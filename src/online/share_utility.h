#pragma once
// Sharing a text through the platform: the share sheet on phones, the clipboard on a desktop.

#include <string>

namespace zf {

class World;

class ShareUtility {
 public:
  /// Hands `textToShare` to the platform's share facility; false (and logged) when the
  /// platform has none.
  static bool ShareText(World& world, const std::string& textToShare);

  /// Where invite links point, up to the code: the browser's page sets its own
  /// "https://host/invite/"; empty (the default) shares the code alone.
  static void SetInviteLinkBase(std::string base);
  /// What sharing the room of `code` hands over: the link to it, or the code where there is none.
  static std::string InviteText(const std::string& code);
};

}  // namespace zf
