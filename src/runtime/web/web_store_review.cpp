/*
 * Opens the store page as soon as a review is requested and queues the answers of both steps until
 * Poll; a successful request issues a token that one launch can use, since the launch clears it.
 */
#include "runtime/web/web_store_review.h"

#include "platform/device.h"
#include "platform/settings.h"

namespace zf {

WebStoreReview::WebStoreReview(ISettingsStore& settings, IDeviceInfo& device) : settings_(settings), device_(device) {}

void WebStoreReview::RequestReviewFlow(std::function<void(const std::string&, const std::string&)> done) {
  const std::string url = settings_.GetString(DesktopStoreReview::STORE_URL_KEY);
  if (url.empty()) {
    due_.push_back([done] { done("", "NoStorePage"); });
    return;
  }
  device_.OpenURL(url);
  issuedToken_ = "web-review";
  due_.push_back([done, token = issuedToken_] { done(token, ""); });
}

void WebStoreReview::LaunchReviewFlow(const std::string& token, std::function<void(const std::string&)> done) {
  const bool issued = !token.empty() && token == issuedToken_;
  issuedToken_.clear();
  due_.push_back([done, issued] { done(issued ? "" : "InvalidRequest"); });
}

void WebStoreReview::Poll() {
  // Moved out before running, so a callback that launches the flow queues its answer for the next
  // Poll instead of growing the list being walked.
  auto due = std::move(due_);
  due_.clear();
  for (auto& step : due) step();
}

}  // namespace zf
