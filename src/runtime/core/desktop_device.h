#pragma once
// Device information on a desktop.

#include <functional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/settings.h"

namespace zf {

/// The game's version: the project's own (CMakeLists.txt), the same in every build.
std::string GameVersion();

class DesktopDeviceInfo : public IDeviceInfo {
 public:
  /// Takes the device identifier from the store, creating and storing one the first time.
  explicit DesktopDeviceInfo(ISettingsStore& store, std::string appVersion = GameVersion());
  std::string deviceUniqueIdentifier() const override { return id_; }
  std::string deviceModel() const override;
  std::string platform() const override;
  std::string systemLanguage() const override;
  std::string appVersion() const override { return version_; }
  bool isMobile() const override { return false; }
  void OpenURL(const std::string& url) override;
  void SetKeepScreenOn(bool) override {}
  bool Share(const std::string& text) override;
  void OnDeepLink(std::function<void(const std::string&)> handler) override { deepLink_ = std::move(handler); }

  /// Delivers a deep link (from the command line) to the registered handler.
  void DeliverDeepLink(const std::string& url);
  /// URLs asked to be opened (tests read them; the desktop opens them with xdg-open).
  const std::vector<std::string>& openedUrls() const { return opened_; }
  /// When false, OpenURL only records (tests, headless).
  bool launchBrowser = false;
  /// Where shared texts go (the desktop puts them on the clipboard); true when it took the
  /// text. Without one nothing is shared.
  std::function<bool(const std::string&)> shareSink;
  /// Texts asked to be shared, in order.
  const std::vector<std::string>& sharedTexts() const { return shared_; }

  static constexpr const char* kDeviceIdKey = "DeviceUniqueIdentifier";

 private:
  std::string id_;
  std::string version_;
  std::vector<std::string> opened_;
  std::vector<std::string> shared_;
  std::function<void(const std::string&)> deepLink_;
};

/// The English name of a POSIX locale's language ("de_DE.UTF-8" gives "German"); "English"
/// when it is unknown.
std::string LanguageNameFromLocale(const std::string& locale);

}  // namespace zf
