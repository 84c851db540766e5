// The desktop's store review: a question to the player and the store page from the settings.
#include <gtest/gtest.h>

#include "runtime/core/desktop_device.h"
#include "runtime/core/settings_store.h"
#include "runtime/desktop/desktop_store_review.h"

namespace zf {
namespace {

TEST(DesktopStoreReview, AsksThePlayerAndOpensTheStorePageFromTheSettings) {
  MemorySettingsStore settings;
  DesktopDeviceInfo device(settings);
  std::vector<std::string> asked;
  bool agree = true;
  DesktopStoreReview review(settings, device, [&](const std::string& q) {
    asked.push_back(q);
    return agree;
  });
  // The "?" marks a callback that has not run yet, since an empty string is itself a meaningful
  // answer: no token, or no error.
  std::string token = "?", error = "?";
  review.RequestReviewFlow([&](const std::string& tk, const std::string& e) {
    token = tk;
    error = e;
  });
  EXPECT_EQ(token, "?") << "answers come from Poll";
  review.Poll();
  EXPECT_EQ(token, "");
  EXPECT_EQ(error, "NoStorePage");

  // The address is stored after the review object was built, so it has to be looked up when a flow
  // is requested or polled, not in the constructor.
  settings.SetString(DesktopStoreReview::STORE_URL_KEY, "https://store.example/zanfara");
  review.RequestReviewFlow([&](const std::string& tk, const std::string& e) {
    token = tk;
    error = e;
  });
  review.Poll();
  ASSERT_FALSE(token.empty());
  std::string launched = "?";
  // A token that was not handed out is refused before the player is asked anything, and the real
  // token still works afterwards.
  review.LaunchReviewFlow("forged", [&](const std::string& e) { launched = e; });
  review.Poll();
  EXPECT_EQ(launched, "InvalidRequest");
  EXPECT_TRUE(asked.empty());
  review.LaunchReviewFlow(token, [&](const std::string& e) { launched = e; });
  review.Poll();
  // An empty error means success: the player was asked once, agreed, and the stored address was
  // opened once.
  EXPECT_EQ(launched, "");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(device.openedUrls().size(), 1u);
  EXPECT_EQ(device.openedUrls()[0], "https://store.example/zanfara");
}

}  // namespace
}  // namespace zf
