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

/// A review service whose answers are delivered by Poll, once a frame (the desktop's, and the
/// browser's in runtime/web).
class PolledStoreReview : public IStoreReview {
 public:
  /// Delivers the answers that are due.
  virtual void Poll() = 0;
};

class DesktopStoreReview final : public PolledStoreReview {
 public:
  /// Stored setting with the page the review prompt opens.
  static constexpr std::string_view STORE_URL_KEY = "StoreURL";

  /// Shows the question in a dialog and answers whether the player agreed; tests replace it.
  using AskPlayer = std::function<bool(const std::string& question)>;

  DesktopStoreReview(ISettingsStore& settings, IDeviceInfo& device, AskPlayer ask = {});

  void RequestReviewFlow(std::function<void(const std::string& token, const std::string& error)> done) override;
  void LaunchReviewFlow(const std::string& token, std::function<void(const std::string& error)> done) override;
  void Poll() override;

 private:
  ISettingsStore& settings_;
  IDeviceInfo& device_;
  AskPlayer ask_;
  std::string issuedToken_;
  std::vector<std::function<void()>> due_;
};

}  // namespace zf
