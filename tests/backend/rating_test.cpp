// The rating popup, the feedback box, the store review (asked at most once) and the update
// notice.
#include <gtest/gtest.h>

#include "backend/account_views_fixture.h"
#include "backend/rating.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "runtime/core/desktop_device.h"

namespace zf {
namespace {

using test::AccountViewsTest;

/// A review service that answers when the test says so.
class ScriptedReview final : public IStoreReview {
 public:
  // Holds the callback instead of calling it, so a test can look at the state while the request is
  // pending. It is later called with a token and an empty error, or with an empty token and an
  // error.
  void RequestReviewFlow(std::function<void(const std::string&, const std::string&)> done) override {
    ++requests;
    requestDone = std::move(done);
  }
  // Keeps the token it was given, which lets a test check that the one from the request step was
  // handed on; an empty string to the callback means success.
  void LaunchReviewFlow(const std::string& token, std::function<void(const std::string&)> done) override {
    launchedWith = token;
    launchDone = std::move(done);
  }
  int requests = 0;
  std::string launchedWith;
  std::function<void(const std::string&, const std::string&)> requestDone;
  std::function<void(const std::string&)> launchDone;
};

class RatingView : public AccountViewsTest {
 protected:
  RatingView() { t.world.services().storeReview = &review; }
  // The review object is a member here and is destroyed before the base fixture that holds the
  // world, so the world must not keep a pointer to it.
  ~RatingView() override { t.world.services().storeReview = nullptr; }
  void OpenRating() {
    WaitForViews();  // the view controller closes popups when the game view has loaded
    Popups().ShowWithCode("Rating", true);
    t.Step();
  }
  // Needs the rating page open. The star comes first because the rate button is hidden until one
  // is chosen.
  void Rate(int stars) {
    ButtonNamed("Star" + std::to_string(stars)).Click();
    ButtonNamed("RateButton").Click();
    t.Step();
  }
  ISettingsStore& Settings() { return *t.services.settings; }
  ScriptedReview review;
};

TEST_F(RatingView, StarsFillUpToTheChoiceAndTheRateButtonWaitsForOne) {
  OpenRating();
  auto& rate = The<zf::Rate>();
  EXPECT_FALSE(Shown("RateButton"));
  for (const auto& star : rate.stars) EXPECT_EQ(star->pixels, rate.starOutline.pixels);
  ButtonNamed("Star3").Click();
  EXPECT_TRUE(Shown("RateButton"));
  // If both pictures were the same, the loop below would pass whatever the stars showed.
  ASSERT_NE(rate.starFill.pixels, rate.starOutline.pixels) << "the two pictures differ";
  // Star3 fills indices 0, 1 and 2 and leaves the rest as outlines.
  for (size_t i = 0; i < rate.stars.size(); ++i)
    EXPECT_EQ(rate.stars[i]->pixels, i < 3 ? rate.starFill.pixels : rate.starOutline.pixels);
  Popups().Hide();
  OpenRating();
  EXPECT_EQ(rate.selectedStars, 0) << "each opening starts over";
  EXPECT_FALSE(Shown("RateButton"));
}

TEST_F(RatingView, FewerThanFiveStarsLeadToTheFeedbackBoxWhichSendsOnce) {
  OpenRating();
  Rate(4);
  EXPECT_EQ(Sent("rating_sent"), 1);
  EXPECT_EQ(Popups().shownPage(), "Feedback");
  EXPECT_EQ(The<Feedback>().feedbackStars, 4);
  // The same key that a completed store review sets, so a later five-star rating would find the
  // review already requested.
  EXPECT_EQ(Settings().GetInt(REVIEW_REQUEST_KEY), 1) << "a low rating is never sent to the store";
  // Opened again (and again) before sending: one press still sends one post.
  The<Feedback>().OpenFeedback(4);
  t.Step();
  The<Feedback>().OpenFeedback(4);
  t.Step();
  t.world.Find("FeedbackInput", true)->GetComponent<InputField>()->OnPointerClick({});
  // Quotes and a final backslash are the characters that break a JSON string when they are not
  // escaped.
  t.services.input.Type("More \"maps\", please\\");
  t.Step();
  ButtonNamed("SendFeedbackButton").Click();
  t.Step();
  EXPECT_EQ(Sent("feedback"), 1);
  const std::string body = LastBody("feedback");
  // Only the end of the body is compared, which leaves the fields before it open; the stars travel
  // as the string "4", not as a number.
  EXPECT_NE(body.find(R"("stars":"4","feedback":"More \"maps\", please\\"})"), std::string::npos) << body;
  LogCapture log;
  Answer("feedback", R"({"success":false,"message":"too long"})");
  EXPECT_TRUE(log.Contains("Failed to send feedback."));
  EXPECT_EQ(Popups().shownPage(), "Feedback") << "kept open to try again";
  // The refused post must not use up the button: the second press sends again, and only the
  // accepted answer closes the page.
  ButtonNamed("SendFeedbackButton").Click();
  t.Step();
  Answer("feedback", R"({"success":true,"message":"thanks"})");
  EXPECT_EQ(Popups().shownPage(), "");
}

// The review has two stages, each finished by a callback: the token from the request is passed to
// the launch, and the key is written only after the launch reports no error. A second five-star
// rating then makes no new request.
TEST_F(RatingView, FiveStarsRunTheStoreReviewOnceAndClose) {
  OpenRating();
  LogCapture log;
  Rate(5);
  EXPECT_EQ(Sent("rating_sent"), 1);
  EXPECT_EQ(Popups().shownPage(), "");
  ASSERT_EQ(review.requests, 1);
  review.requestDone("token-7", "");
  // The result of a callback is looked at one step after it was given.
  t.Step();
  EXPECT_EQ(review.launchedWith, "token-7");
  EXPECT_FALSE(Settings().HasKey(REVIEW_REQUEST_KEY)) << "not before the flow completed";
  review.launchDone("");
  t.Step();
  EXPECT_TRUE(log.Contains("In-app review flow completed."));
  EXPECT_EQ(Settings().GetInt(REVIEW_REQUEST_KEY), 1);

  OpenRating();
  Rate(5);
  EXPECT_EQ(review.requests, 1);
  EXPECT_TRUE(log.Contains("Review already requested."));
}

// Fails once in each stage: first no token is given, then the launch is cancelled. Neither writes
// the key, so the second call gets through and the request count reaches 2.
TEST_F(RatingView, AFailedReviewFlowIsAWarningAndMayBeTriedAgain) {
  LogCapture log;
  StoreReviewManager::Instance(t.world).RequestReview();
  review.requestDone("", "PlayStoreNotFound");
  t.Step();
  EXPECT_TRUE(log.Contains("Failed to request review flow: PlayStoreNotFound"));
  StoreReviewManager::Instance(t.world).RequestReview();
  review.requestDone("token", "");
  t.Step();
  review.launchDone("ReviewFlowCancelled");
  t.Step();
  EXPECT_TRUE(log.Contains("Failed to launch review flow: ReviewFlowCancelled"));
  EXPECT_FALSE(Settings().HasKey(REVIEW_REQUEST_KEY));
  EXPECT_EQ(review.requests, 2);
  // Repeated calls must give the same object for the world, or state kept between calls would be
  // lost.
  EXPECT_EQ(&StoreReviewManager::Instance(t.world), &StoreReviewManager::Instance(t.world));
}

TEST_F(RatingView, TheUpdateNoticeShowsBothVersions) {
  WaitForViews();
  // Three openings mean three version requests but still one click handler; a handler added per
  // opening would open the store page several times on one press.
  for (int i = 0; i < 3; ++i) {
    Popups().Hide();
    t.Step();
    Popups().ShowWithCode("Update", true);
    t.Step();
  }
  EXPECT_EQ(Sent("get_version"), 3);
  EXPECT_EQ(LastBody("get_version"), "");
  EXPECT_EQ(ButtonNamed("UpdateButton").onClick.size(), 1u) << "registered once however often it opens";
  // A lost answer leaves the line for the new version empty; the next opening asks again.
  Fail("get_version");
  EXPECT_EQ(TextOf("LatestVersion"), "");
  Popups().ShowWithCode("Update", true);
  t.Step();
  Answer("get_version", R"({"success":true,"current_version":"2.0.0"})");
  EXPECT_EQ(TextOf("YourVersion"), "YOUR VERSION " + t.services.device->appVersion());
  EXPECT_EQ(TextOf("LatestVersion"), "NEW VERSION 2.0.0");
  ButtonNamed("UpdateButton").Click();
  EXPECT_TRUE(t.services.device->openedUrls().empty()) << "a desktop has no store page to open";
}

/// A device served by a given app store, as a phone's browser is.
class StoreServedDevice final : public DesktopDeviceInfo {
 public:
  StoreServedDevice(ISettingsStore& store, std::string storePlatform)
      : DesktopDeviceInfo(store), store_(std::move(storePlatform)) {}
  // Differs from the store platform on purpose: the button has to choose by the store, since this
  // value is the same for each case.
  std::string platform() const override { return "Web"; }
  std::string storePlatform() const override { return store_; }

 private:
  std::string store_;
};

TEST_F(RatingView, TheUpdateButtonOpensTheStoreThatServesTheDevice) {
  // Both addresses are set for each case, so the choice between them rests on the device alone.
  Settings().SetString(APP_STORE_URL_KEY, "https://apps.example/zanfara");
  Settings().SetString(GOOGLE_PLAY_URL_KEY, "https://play.example/zanfara");
  WaitForViews();
  Popups().ShowWithCode("Update", true);
  t.Step();
  const struct {
    const char* storePlatform;
    const char* opened;
  } cases[] = {{"Android", "https://play.example/zanfara"},
               {"IPhonePlayer", "https://apps.example/zanfara"},
               {"Unknown", nullptr}};
  for (const auto& c : cases) {
    // A new device per case starts with an empty list of opened pages, so one case cannot leave
    // its page to the next.
    StoreServedDevice device(Settings(), c.storePlatform);
    t.world.services().device = &device;
    ButtonNamed("UpdateButton").Click();
    // The shared device goes back before the local one is destroyed at the end of this round;
    // otherwise the world would keep a dangling pointer.
    t.world.services().device = t.services.device.get();
    if (c.opened) {
      ASSERT_EQ(device.openedUrls().size(), 1u) << c.storePlatform;
      EXPECT_EQ(device.openedUrls()[0], c.opened) << c.storePlatform;
    } else {
      EXPECT_TRUE(device.openedUrls().empty()) << c.storePlatform;
    }
  }
}

}  // namespace
}  // namespace zf
