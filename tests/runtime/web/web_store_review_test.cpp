// The browser's store review: the store page from the settings, opened as the flow is asked
// for (in the Rate tap's own turn), the launch then completing it.
#include <gtest/gtest.h>

#include "runtime/core/desktop_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/web/web_store_review.h"

namespace zf {
namespace {

TEST(WebStoreReview, OpensTheStorePageAsTheFlowIsAskedForAndCompletesOnLaunch) {
  MemorySettingsStore settings;
  DesktopDeviceInfo device(settings);
  WebStoreReview review(settings, device);
  std::string token = "?", error = "?";
  const auto request = [&] {
    review.RequestReviewFlow([&](const std::string& tk, const std::string& e) {
      token = tk;
      error = e;
    });
  };
  request();
  EXPECT_EQ(token, "?") << "answers come from Poll";
  review.Poll();
  EXPECT_EQ(error, "NoStorePage");
  EXPECT_TRUE(device.openedUrls().empty());

  settings.SetString(DesktopStoreReview::STORE_URL_KEY, "https://store.example/zanfara");
  request();
  ASSERT_EQ(device.openedUrls().size(), 1u) << "opened at once, inside the tap's turn";
  EXPECT_EQ(device.openedUrls()[0], "https://store.example/zanfara");
  review.Poll();
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(error, "");
  std::string launched = "?";
  review.LaunchReviewFlow("forged", [&](const std::string& e) { launched = e; });
  review.Poll();
  EXPECT_EQ(launched, "InvalidRequest");
  request();
  review.Poll();
  review.LaunchReviewFlow(token, [&](const std::string& e) { launched = e; });
  review.Poll();
  EXPECT_EQ(launched, "");
  EXPECT_EQ(device.openedUrls().size(), 2u) << "the launch opens nothing more";
}

}  // namespace
}  // namespace zf
