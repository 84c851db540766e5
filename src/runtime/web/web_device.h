#pragma once
// Device information in a browser: the platform "Web", the browser's language and user agent,
// links opened in a new tab, texts shared through the page (the share sheet, else the clipboard).

#include "runtime/core/desktop_device.h"

namespace zf {

class WebDeviceInfo final : public DesktopDeviceInfo {
 public:
  explicit WebDeviceInfo(ISettingsStore& store, std::string appVersion = "0.1.0");
  std::string deviceModel() const override;
  std::string platform() const override { return "Web"; }
  std::string systemLanguage() const override;
  /// Records the URL and opens it in a new tab.
  void OpenURL(const std::string& url) override;
};

}  // namespace zf
