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
};

}  // namespace zf
