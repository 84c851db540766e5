#pragma once
// The menu's last dialogs: the star rating ("Rating" popup), the feedback box ("Feedback"
// popup), the platform's in-app store review (asked at most once per installation) and the
// update notice ("Update" popup) with the installed and the latest version.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace zf {

struct RatingData;
struct FeedbackResponse;
struct VersionData;
class Button;
class Feedback;
class Image;
class InputField;
class PopupManager;
class Text;

/// Stored setting: 1 once no store review is to be requested any more.
inline constexpr std::string_view REVIEW_REQUEST_KEY = "reviewRequest";
/// Stored settings with the app's store pages (the update button opens the platform's one).
inline constexpr std::string_view APP_STORE_URL_KEY = "AppStoreURL";
inline constexpr std::string_view GOOGLE_PLAY_URL_KEY = "GooglePlayURL";

/// A picture for an image: a resource path, or pixels made by the game (RGBA8, rows from the top).
struct StarPicture {
  std::string sprite;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};

class Rate : public Component {
 public:
  static constexpr int MAX_STARS = 5;
  Ref<PopupManager> popupManager;
  Ref<Feedback> feedback;
  /// The star buttons' images, in order (star k sets k stars).
  std::vector<Ref<Image>> stars;
  /// The two star pictures.
  StarPicture starOutline{"StarOutline", {}, 0, 0};
  StarPicture starFill{"StarFill", {}, 0, 0};
  Ref<Button> rateButton;
  int selectedStars = 0;

  /// Fills the first `starsCount` stars and shows the rate button when any is chosen.
  void SetStars(int starsCount);
  /// Sends "rating_sent"; its answer changes nothing.
  void OnRated();
  /// The rate button: fewer than five stars open the feedback box, five the store review.
  void RateButtonPressed();

 protected:
  void Awake() override;
  void OnEnable() override { SetStars(0); }

 private:
  bool eventsSet_ = false;
};

class Feedback : public Component {
 public:
  static constexpr std::string_view FEEDBACK_POPUP = "Feedback";
  Ref<PopupManager> popupManager;
  Ref<InputField> feedbackText;
  Ref<Button> sendButton;
  int feedbackStars = 0;

  /// Opens the "Feedback" popup with an empty box for a rating of `stars`.
  void OpenFeedback(int stars);
  /// Sends the box's text with the star count.
  void SendFeedback();
  /// Closes the popup when the backend took the feedback; otherwise logs and keeps it open.
  void OnFeedbackResponse(const std::optional<FeedbackResponse>& data, const std::string& error);

 protected:
  void OnEnable() override;

 private:
  bool eventsSet_ = false;
  std::string deviceId_;
};

class StoreReviewManager : public Component {
 public:
  ~StoreReviewManager() override;
  static constexpr std::string_view OBJECT_NAME = "StoreReviewManager";
  /// The live manager; created on first use on a root object that outlives every view.
  static StoreReviewManager& Instance(World& world);
  /// Runs the platform's review flow unless a review is no longer to be asked for.
  void RequestReview();
  /// True while a review flow is running.
  bool isRequesting() const { return requesting_; }

 protected:
  void OnDestroy() override;

 private:
  Routine ReviewFlow();
  bool requesting_ = false;
  std::string reviewToken_;
};

class UpdateUI : public Component {
 public:
  Ref<Text> yourVersionText;
  Ref<Text> latestVersionText;
  Ref<Button> updateButton;

  /// Registers the update button (once) and asks the backend for the latest version.
  void LoadUI();
  /// Writes both version labels from a successful answer.
  void OnVersionDataLoaded(const std::optional<VersionData>& data, const std::string& error);
  /// Opens the platform's store page (iOS and Android, also in their browsers; nothing elsewhere).
  void OpenStorePage();

 protected:
  void OnEnable() override { LoadUI(); }

 private:
  bool eventsSet_ = false;
};

}  // namespace zf
