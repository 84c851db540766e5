/*
 * Runs the star rating, the feedback box, the store review and the update notice. The star count
 * picks the path: below the maximum it goes to Feedback, at the maximum to StoreReviewManager,
 * whose routine asks the platform for a token and then launches the review with it. Both paths
 * meet in the stored REVIEW_REQUEST_KEY: opening the feedback box or finishing a review sets it to
 * 1, and RequestReview then refuses. Button listeners are added once, guarded by eventsSet_, since
 * adding them at each showing would make one press act several times.
 */
#include "backend/rating.h"

#include "backend/api_service.h"
#include "engine/ui.h"
#include "platform/device.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "ui/popup_manager.h"

namespace zf {

namespace {
std::string DeviceIdOf(const World& world) {
  IDeviceInfo* device = world.services().device;
  return device ? device->deviceUniqueIdentifier() : std::string();
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Rate
// ---------------------------------------------------------------------------------------------

void Rate::Awake() {
  // With no button set the flag stays false, so the listener is not marked as registered.
  if (eventsSet_ || !rateButton) return;
  eventsSet_ = true;
  rateButton->onClick.AddListener([self = Ref<Rate>(this)] {
    if (self) self->RateButtonPressed();
  });
}

void Rate::SetStars(int starsCount) {
  for (size_t i = 0; i < stars.size(); ++i) {
    // An unset image is skipped but keeps its place: with a count of 3, indexes 0 to 2 are filled
    // and the rest outlined.
    if (!stars[i]) continue;
    const StarPicture& picture = static_cast<int>(i) < starsCount ? starFill : starOutline;
    // All four fields are copied together, since a picture may be a resource path or raw pixels; a
    // partial copy would mix the old star with the new.
    stars[i]->sprite = picture.sprite;
    stars[i]->pixels = picture.pixels;
    stars[i]->pixelWidth = picture.width;
    stars[i]->pixelHeight = picture.height;
  }
  selectedStars = starsCount;
  // A count of 0, which each showing starts with, hides the button, so it can be pressed only
  // after a star is chosen.
  if (rateButton) rateButton->gameObject().SetActive(selectedStars > 0);
}

void Rate::OnRated() {
  // Carries only the device id; the star count travels with the feedback, if any is sent.
  APIService::Instance(world()).MakeRequest(
      api::RATING_SENT, [](std::optional<RatingData>, const std::string&) {}, api::RatingSentBody(DeviceIdOf(world())));
}

void Rate::RateButtonPressed() {
  OnRated();
  // With a maximum of 5, ratings of 1 to 4 open the feedback box and leave hiding the popup to
  // that path.
  if (selectedStars < MAX_STARS) {
    if (feedback) feedback->OpenFeedback(selectedStars);
    return;
  }
  // The review runs on the manager's own object, so hiding this popup right afterwards does not
  // end it.
  StoreReviewManager::Instance(world()).RequestReview();
  if (popupManager) popupManager->Hide();
}

// ---------------------------------------------------------------------------------------------
// Feedback
// ---------------------------------------------------------------------------------------------

void Feedback::OnEnable() {
  // Tried at each showing until a send button is present, then never again. The device id is
  // cached in the same step.
  if (!eventsSet_ && sendButton) {
    eventsSet_ = true;
    deviceId_ = DeviceIdOf(world());
    sendButton->onClick.AddListener([self = Ref<Feedback>(this)] {
      if (self) self->SendFeedback();
    });
  }
  // Whoever reaches the feedback box is not sent to the store review afterwards.
  if (ISettingsStore* store = world().services().settings) {
    // Written when the box opens, not when feedback is sent, so closing it without sending also
    // rules out the review.
    store->SetInt(REVIEW_REQUEST_KEY, 1);
    store->Save();
  }
}

void Feedback::OpenFeedback(int stars) {
  if (popupManager) popupManager->ShowWithCode(std::string(FEEDBACK_POPUP), true);
  if (feedbackText) feedbackText->SetText("");
  // Kept until SendFeedback, which puts it in the request beside the text.
  feedbackStars = stars;
}

void Feedback::SendFeedback() {
  const std::string text = feedbackText ? feedbackText->text : std::string();
  // Falls back to asking for the device id when OnEnable has not cached one.
  APIService::Instance(world()).MakeRequest(
      api::FEEDBACK,
      [self = Ref<Feedback>(this)](std::optional<FeedbackResponse> data, const std::string& error) {
        if (self) self->OnFeedbackResponse(data, error);
      },
      api::FeedbackBody(deviceId_.empty() ? DeviceIdOf(world()) : deviceId_, feedbackStars, text));
}

void Feedback::OnFeedbackResponse(const std::optional<FeedbackResponse>& data, const std::string&) {
  // Only an explicit success closes the popup; a missing answer and a refusal are treated alike,
  // and the typed text stays in the box.
  if (data && data->success) {
    if (popupManager) popupManager->Hide();
    return;
  }
  Log::Error("Failed to send feedback.");
}

// ---------------------------------------------------------------------------------------------
// StoreReviewManager
// ---------------------------------------------------------------------------------------------

namespace {
// A plain record of the current manager, not an owner: its game object holds the component, and
// both teardown paths below clear this pointer.
StoreReviewManager* liveReviewManager = nullptr;
}

// The record is reused only if it belongs to this world and is not destroyed. Otherwise a new
// manager is made and takes its place, so a second world gets its own.
StoreReviewManager& StoreReviewManager::Instance(World& world) {
  if (liveReviewManager && &liveReviewManager->world() == &world && !liveReviewManager->isDestroyed())
    return *liveReviewManager;
  GameObject& obj = world.CreateObject(std::string(OBJECT_NAME));
  liveReviewManager = &obj.AddComponent<StoreReviewManager>();
  return *liveReviewManager;
}

void StoreReviewManager::OnDestroy() {
  // Compared first, because a newer manager may already have replaced this one and its record must
  // survive.
  if (liveReviewManager == this) liveReviewManager = nullptr;
}

// However the manager goes (destroyed, or with its whole world), the record goes with it.
StoreReviewManager::~StoreReviewManager() {
  if (liveReviewManager == this) liveReviewManager = nullptr;
}

void StoreReviewManager::RequestReview() {
  ISettingsStore* store = world().services().settings;
  // A missing key reads as 0, meaning not asked yet. Without a settings store there is nothing to
  // check and the flow goes ahead.
  if (store && store->GetInt(REVIEW_REQUEST_KEY, 0) == 1) {
    Log::Info("Review already requested.");
    return;
  }
  if (requesting_) return;  // one flow at a time
  StartRoutine(ReviewFlow());
}

Routine StoreReviewManager::ReviewFlow() {
  IStoreReview* review = world().services().storeReview;
  // Leaves before requesting_ is set, so a later request can try again.
  if (!review) {
    Log::Warning("Failed to request review flow: no store review service");
    co_return;
  }
  // Every exit below must clear this again, or RequestReview would refuse for as long as the
  // manager lives.
  requesting_ = true;
  // The answers land in this shared state; the routine may be dropped before they arrive.
  struct Answer {
    bool done = false;
    std::string token;
    std::string error;
  };
  // The callback holds its own share, so a late answer still has somewhere to write after the
  // routine is gone.
  auto requested = std::make_shared<Answer>();
  review->RequestReviewFlow([requested](const std::string& token, const std::string& error) {
    requested->token = token;
    requested->error = error;
    // Set last, since the wait below tests only this and then reads the other two.
    requested->done = true;
  });
  // The plain pointer is enough here: the routine's own share keeps the answer alive while it
  // waits.
  auto flowAnswered = WaitUntil([a = requested.get()] { return a->done; });
  co_await flowAnswered;
  // An empty token without an error is a failure too, as the launch needs one. The stored setting
  // stays unset, so a later rating may ask again.
  if (!requested->error.empty() || requested->token.empty()) {
    Log::Warning("Failed to request review flow: " +
                 (requested->error.empty() ? std::string("no token") : requested->error));
    requesting_ = false;
    co_return;
  }
  reviewToken_ = requested->token;
  auto launched = std::make_shared<Answer>();
  review->LaunchReviewFlow(reviewToken_, [launched](const std::string& error) {
    launched->error = error;
    launched->done = true;
  });
  auto launchAnswered = WaitUntil([a = launched.get()] { return a->done; });
  co_await launchAnswered;
  // The token serves one launch and is dropped whether that launch succeeded or not.
  reviewToken_.clear();
  requesting_ = false;
  if (!launched->error.empty()) {
    Log::Warning("Failed to launch review flow: " + launched->error);
    co_return;
  }
  // Recorded only after a launch without error. From then on RequestReview stops at its first
  // check, in later runs as well.
  if (ISettingsStore* store = world().services().settings) {
    store->SetInt(REVIEW_REQUEST_KEY, 1);
    store->Save();
  }
  Log::Info("In-app review flow completed.");
}

// ---------------------------------------------------------------------------------------------
// UpdateUI
// ---------------------------------------------------------------------------------------------

void UpdateUI::LoadUI() {
  // The listener is added once, but the version request below goes out at every showing.
  if (!eventsSet_ && updateButton) {
    eventsSet_ = true;
    updateButton->onClick.AddListener([self = Ref<UpdateUI>(this)] {
      if (self) self->OpenStorePage();
    });
  }
  APIService::Instance(world()).MakeRequest(
      api::GET_VERSION,
      [self = Ref<UpdateUI>(this)](std::optional<VersionData> data, const std::string& error) {
        if (self) self->OnVersionDataLoaded(data, error);
      },
      api::GetVersionBody());
}

void UpdateUI::OnVersionDataLoaded(const std::optional<VersionData>& data, const std::string& error) {
  // A failed answer leaves both labels alone, including the installed version, which is written
  // only together with the latest one.
  if (!error.empty() || !data || !data->success) return;
  IDeviceInfo* device = world().services().device;
  if (yourVersionText) yourVersionText->text = "YOUR VERSION " + (device ? device->appVersion() : std::string());
  if (latestVersionText) latestVersionText->text = "NEW VERSION " + data->current_version;
}

void UpdateUI::OpenStorePage() {
  IDeviceInfo* device = world().services().device;
  ISettingsStore* store = world().services().settings;
  if (!device || !store) return;
  // A phone's store; a phone's browser says which one serves it.
  const std::string platform = device->storePlatform();
  // Stays empty on any other platform, and the press then does nothing.
  std::string_view key;
  if (platform == "IPhonePlayer") key = APP_STORE_URL_KEY;
  if (platform == "Android") key = GOOGLE_PLAY_URL_KEY;
  if (key.empty()) return;
  const std::string url = store->GetString(key);
  // The address comes from the stored settings, so an unset one is logged and nothing is opened.
  if (url.empty()) {
    Log::Warning("No store page is set under " + std::string(key));
    return;
  }
  device->OpenURL(url);
}

}  // namespace zf
