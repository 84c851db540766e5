#pragma once
// The store review on a desktop: there is no in-app review sheet, so the flow asks the player
// in a small dialog whether to rate the game and, if so, opens the store page set in the
// settings in the browser. Answers are delivered from Poll, on the main thread, as on a phone.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store.h"

namespace zf {

class IDeviceInfo;
class ISettingsStore;

class DesktopStoreReview final : public IStoreReview {
 public:
  /// Stored setting with the page the review prompt opens.
  static constexpr std::string_view STORE_URL_KEY = "StoreURL";

  /// Shows the question in a dialog and answers whether the player agreed; tests replace it.
  using AskPlayer = std::function<bool(const std::string& question)>;

  DesktopStoreReview(ISettingsStore& settings, IDeviceInfo& device, AskPlayer ask = {});

  void RequestReviewFlow(std::function<void(const std::string& token, const std::string& error)> done) override;
  void LaunchReviewFlow(const std::string& token, std::function<void(const std::string& error)> done) override;
  /// Delivers the answers that are due.
  void Poll();

 private:
  ISettingsStore& settings_;
  IDeviceInfo& device_;
  AskPlayer ask_;
  std::string issuedToken_;
  std::vector<std::function<void()>> due_;
};

}  // namespace zf
