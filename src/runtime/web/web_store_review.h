#pragma once
// The store review in a browser: there is no in-app review sheet, and the player has just said
// yes with the five stars and the Rate button. The flow opens the store page set in the
// settings (`StoreURL`, as on the desktop) in a new tab as it is requested, which is inside
// the Rate tap's own turn (the page runs it in the tap's handler: pop-up blockers let a page
// open a tab only in answer to a gesture); the launch then completes it. Without a page set
// the request fails with "NoStorePage". Answers are delivered from Poll, as on a phone.

#include <functional>
#include <string>
#include <vector>

#include "runtime/desktop/desktop_store_review.h"

namespace zf {

class IDeviceInfo;
class ISettingsStore;

class WebStoreReview final : public PolledStoreReview {
 public:
  WebStoreReview(ISettingsStore& settings, IDeviceInfo& device);

  void RequestReviewFlow(std::function<void(const std::string& token, const std::string& error)> done) override;
  void LaunchReviewFlow(const std::string& token, std::function<void(const std::string& error)> done) override;
  void Poll() override;

 private:
  ISettingsStore& settings_;
  IDeviceInfo& device_;
  std::string issuedToken_;
  std::vector<std::function<void()>> due_;
};

}  // namespace zf
