#pragma once
// Device information and the platform's small services: a stable device identifier, model,
// platform name, system language, app version, opening a web address, deep-link activation
// and the share sheet.

#include <functional>
#include <string>

namespace zf {

class IDeviceInfo {
 public:
  virtual ~IDeviceInfo() = default;
  /// A unique identifier of this device that stays the same across runs.
  virtual std::string deviceUniqueIdentifier() const = 0;
  virtual std::string deviceModel() const = 0;
  /// "Android", "IPhonePlayer", "Windows", "Mac" or "Unknown".
  virtual std::string platform() const = 0;
  /// The platform whose app store serves this device: the platform itself, or for a browser the
  /// system it runs on ("Android" in a phone's browser).
  virtual std::string storePlatform() const { return platform(); }
  /// The system language's English name, e.g. "English".
  virtual std::string systemLanguage() const = 0;
  virtual std::string appVersion() const = 0;
  /// True on phone builds (Android and iOS).
  virtual bool isMobile() const = 0;
  /// Asks the platform to open `url` in the browser.
  virtual void OpenURL(const std::string& url) = 0;
  /// Keeps the screen awake (phones) or lets it sleep.
  virtual void SetKeepScreenOn(bool on) = 0;
  /// Shares `text` through the platform's share sheet; false when there is none.
  virtual bool Share(const std::string& text) = 0;
  /// Registers the handler of deep-link activations ("zanfara://...").
  virtual void OnDeepLink(std::function<void(const std::string& url)> handler) = 0;
  /// Asks the app to close at the end of this frame (a desktop's Quit control; phones close
  /// their apps themselves, so there it does nothing).
  virtual void RequestQuit() { quitRequested_ = true; }
  /// A quit was asked for.
  bool quitRequested() const { return quitRequested_; }

 private:
  bool quitRequested_ = false;
};

}  // namespace zf
