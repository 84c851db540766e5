#pragma once
// The main menu's account panel and its prompts, the profile page, and the dialog that
// renames a guest account. All figures come from the account controller and from the three
// menu routes of the backend; the menu decides each time it is shown whether to prompt: a
// guest who has just played must choose a name, anyone else who has played in this run and has
// never seen the rating prompt gets it once.

#include <optional>
#include <string>

#include "engine/engine.h"

namespace zf {

/// The menu's line of today's games: "1 game today", "3 games today".
std::string GamesTodayText(const std::string& gamesPlayed);

struct MenuData;
struct RankDataResult;
struct RatingData;
struct ChangeUsernameResponse;
class AccountController;
class Image;
class Button;
class InputField;
class OverlayMenu;
class PopupManager;
class Slider;
class Text;

/// The colour of a rank that got worse, and of one that got better (0..1 channels, full).
inline const Color RANK_WORSE_COLOR{1.0f, 0.0f, 0.0f, 1.0f};
inline const Color RANK_BETTER_COLOR{0.0f, 1.0f, 0.0f, 1.0f};

class Menu : public Component {
 public:
  /// Popup names the menu opens.
  static constexpr std::string_view CHANGE_USERNAME_POPUP = "ChangeUsername";
  static constexpr std::string_view RATING_POPUP = "Rating";
  static constexpr std::string_view LEADERBOARD_POPUP = "Leaderboard";
  static constexpr std::string_view UPDATE_POPUP = "Update";
  /// Delay of the rating prompt after the menu shows, in seconds of game time.
  static constexpr double RATING_POPUP_DELAY = 1.0;

  // --- Labels and controls (menu view) ---
  Ref<Text> usernameText;
  Ref<Text> levelText;
  Ref<Text> coinsText;
  Ref<Text> xpDisplayText;
  Ref<Text> versionText;
  Ref<Text> gamesPlayedText;
  Ref<Text> regionText;
  Ref<Text> rankTextObject;
  Ref<Slider> xpSlider;
  /// The edit-name button, shown for guests only.
  ObjectRef editButton;
  /// The rank-change badge and its triangle.
  ObjectRef rankObject;
  Ref<Image> rankTriangleObject;
  Ref<AccountController> accountController;
  Ref<PopupManager> popupManager;

  /// Bot matches started since launch (the bot-match control counts them); never reset.
  int gamesThisSession = 0;
  /// The user has been shown the rating prompt (kept on the backend as "seen_rating").
  bool seenRating = false;

  /// Copies the account's figures into the labels, then the region label.
  void SetProfileData();
  /// Schedules the rating prompt when the user has played in this run and never saw it.
  void ShowRating();
  /// Opens the "Rating" popup (closable).
  void OpenRatingPopup();
  /// Tells the backend the prompt was shown; an unsuccessful answer leaves `seenRating` false.
  void RatingSeen();
  /// Asks the backend whether the user has seen the rating prompt (at creation).
  void LoadHasSeenRating();
  /// Sends "check_rank_change" with the account's session (empty before the profile).
  void LoadRankChangeData();
  /// Sends "get_menu".
  void LoadMenuData();
  /// The backend's "seen_rating": on success takes the flag and may schedule the prompt.
  void OnHasSeenRating(const std::optional<MenuData>& data, const std::string& error);
  /// The rank-change badge from "check_rank_change"; unsuccessful answers change nothing.
  void OnRankChangeData(const std::optional<RankDataResult>& data, const std::string& error);
  /// Today's games from "get_menu".
  void OnMenuDataLoaded(const std::optional<MenuData>& data, const std::string& error);
  /// The prompt counts as seen once the backend has recorded it.
  void OnRatingSeen(const std::optional<RatingData>& data, const std::string& error);
  /// Hides the rank badge and opens the leaderboard (bound to the leaderboard button).
  void OpenLeaderboard();
  /// Opens the update notice.
  void ShowUpdatePopup();

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  std::string DeviceId() const;
};

class Profile : public Component {
 public:
  Ref<Text> levelText;
  Ref<Text> usernameText;
  Ref<Text> goalsText;
  Ref<Text> assistsText;
  Ref<Text> gameTimeText;
  Ref<Text> gamesPlayedText;
  Ref<Text> gamesWonText;
  Ref<Text> rankText;
  Ref<Text> tokenText;
  ObjectRef changeUsernameButton;
  Ref<AccountController> accountController;

  /// Copies the account's figures into the page.
  void SetProfileData();

 protected:
  void Awake() override { SetProfileData(); }
  void OnEnable() override { SetProfileData(); }
};

class ChangeUsername : public Component {
 public:
  /// The longest name the backend takes: the input takes no more.
  static constexpr int MAX_NAME_LENGTH = 16;
  static constexpr std::string_view MUST_CHANGE_WARNING = "Please change your username to continue playing!";
  static constexpr std::string_view FAILED_LOG = "Failed to change username.";

  Ref<PopupManager> popupManager;
  Ref<AccountController> accountController;
  Ref<Menu> menu;
  Ref<InputField> usernameInput;
  ObjectRef alertTextObject;
  Ref<Text> alertText;
  Ref<OverlayMenu> overlay;
  /// The Save control (Enter presses it itself while it has the keys' focus).
  Ref<Button> confirmButton;

  /// Sends the typed name to the backend (bound to the dialog's confirm button).
  void ChangeUsernameButtonClick();
  /// Accepted: rename, close, reload the account; refused: log and say why. Both show `message`.
  void OnChangeUsernameResponse(const std::optional<ChangeUsernameResponse>& data, const std::string& error);

 protected:
  void OnEnable() override;
  /// Enter in the name field sends the name, as the Save control does.
  void Update() override;
};

}  // namespace zf
