#pragma once
// Device information in a browser: the platform "Web", the game's version as on the desktop, the
// browser's language and user agent (which also tells the phone's app store), links opened in a
// new tab, texts shared through the page (the share sheet, else the clipboard).

#include "runtime/core/desktop_device.h"

namespace zf {

class WebDeviceInfo final : public DesktopDeviceInfo {
 public:
  explicit WebDeviceInfo(ISettingsStore& store, std::string appVersion = GameVersion());
  std::string deviceModel() const override;
  std::string platform() const override { return "Web"; }
  /// The phone's system from the browser's user agent ("Android", "IPhonePlayer"), else "Unknown".
  std::string storePlatform() const override;
  std::string systemLanguage() const override;
  /// Records the URL and opens it in a new tab.
  void OpenURL(const std::string& url) override;
};

}  // namespace zf
