/*
 * Keeps the account panel, profile page and rename dialog in step with the AccountController, and
 * turns backend answers into labels and prompts. Showing the menu sends the rank and daily-games
 * requests, then either forces a guest's rename or tries the rating prompt; after that the account
 * labels are copied again every frame. Requests return at once and their answers arrive in the
 * On... handlers, through a Ref that is tested first, so an answer for a destroyed component is
 * dropped. The rename dialog reads the mustChangeUsername flag that the menu sets, and on success
 * refreshes the account and the menu.
 */
#include "backend/menu.h"

#include "platform/input.h"

#include "backend/account_controller.h"
#include "backend/api_service.h"
#include "engine/ui.h"
#include "platform/device.h"
#include "player/overlay_menu.h"
#include "rules/shared_storage.h"
#include "ui/popup_manager.h"

namespace zf {

// The count stays text and is compared as text: "1" takes the singular, while "0" gives "0 games
// today".
std::string GamesTodayText(const std::string& gamesPlayed) {
  return gamesPlayed + (gamesPlayed == "1" ? " game today" : " games today");
}

namespace {
// Labels are optional references, so a view that leaves one unset just goes without that figure.
void SetText(const Ref<Text>& label, const std::string& text) {
  if (label) label->text = text;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Menu
// ---------------------------------------------------------------------------------------------

std::string Menu::DeviceId() const {
  // Without a device service the id is empty, and the requests that use it are still sent.
  IDeviceInfo* device = world().services().device;
  return device ? device->deviceUniqueIdentifier() : std::string();
}

// The flag is asked for here and not in OnEnable; later showings rely on the value held in
// seenRating.
void Menu::Awake() { LoadHasSeenRating(); }

void Menu::OnEnable() {
  LoadRankChangeData();
  LoadMenuData();
  // A guest is made to choose a name only after a match in this run. Until the account is there
  // the other branch runs, and with no games played ShowRating returns at once.
  if (accountController && accountController->is_guest == "1" && gamesThisSession > 0) {
    // Set before the popup is shown, because ChangeUsername::OnEnable reads it to choose the
    // warning line, and OnHasSeenRating reads it to hold back the rating prompt.
    accountController->mustChangeUsername = true;
    if (popupManager) popupManager->ShowWithCode(std::string(CHANGE_USERNAME_POPUP), false);
  } else {
    ShowRating();
  }
  IDeviceInfo* device = world().services().device;
  SetText(versionText, "v " + (device ? device->appVersion() : std::string()));
}

// Copying every frame lets account answers show up without the controller having to notify the
// menu.
void Menu::Update() { SetProfileData(); }

void Menu::SetProfileData() {
  if (AccountController* account = accountController.get()) {
    // Levels count from zero in the account: a stored 0 is shown as 1.
    SetText(levelText, std::to_string(account->level + 1));
    SetText(usernameText, account->username);
    SetText(xpDisplayText, account->experience_display);
    // Set without notifying, so this per-frame refresh is not taken for a change made by the user.
    if (xpSlider) xpSlider->SetValueWithoutNotify(account->experience_percentage);
    SetText(coinsText, std::to_string(account->coins) + " coins");
    // Anyone may rename: a named user as well as a guest (the name is the backend's to judge).
    if (editButton) editButton->SetActive(true);
  }
  // An index outside the list leaves the label as it was: with three regions, 0 to 2 are written,
  // -1 and 3 are not. The size is cast to int so that the comparison stays signed.
  const int region = SharedStorage::regionIndex;
  if (region >= 0 && region < static_cast<int>(SharedStorage::regions.size()))
    SetText(regionText, SharedStorage::regions[region]);
}

// Reached from OnEnable and from the late answer in OnHasSeenRating, so both conditions are tested
// here and not by the callers.
void Menu::ShowRating() {
  if (gamesThisSession <= 0 || seenRating) return;
  Invoke("OpenRatingPopup", RATING_POPUP_DELAY, [self = Ref<Menu>(this)] {
    if (self) self->OpenRatingPopup();
  });
  // Reported when the prompt is scheduled, not when it opens. seenRating itself changes only in
  // OnRatingSeen.
  RatingSeen();
}

void Menu::OpenRatingPopup() {
  if (popupManager) popupManager->ShowWithCode(std::string(RATING_POPUP), true);
}

void Menu::RatingSeen() {
  APIService::Instance(world()).MakeRequest(
      api::RATING_SEEN,
      [self = Ref<Menu>(this)](std::optional<RatingData> data, const std::string& error) {
        if (self) self->OnRatingSeen(data, error);
      },
      api::RatingSeenBody(DeviceId()));
}

void Menu::OnRatingSeen(const std::optional<RatingData>& data, const std::string& error) {
  // Only ever raises the flag. After a failed answer it keeps its value, so a later showing may
  // prompt again.
  if (error.empty() && data && data->success) seenRating = true;
}

void Menu::LoadHasSeenRating() {
  APIService::Instance(world()).MakeRequest(
      api::ACCOUNT_STORAGE_SEARCH,
      [self = Ref<Menu>(this)](std::optional<MenuData> data, const std::string& error) {
        if (self) self->OnHasSeenRating(data, error);
      },
      api::AccountStorageSearchBody(DeviceId()));
}

void Menu::OnHasSeenRating(const std::optional<MenuData>& data, const std::string& error) {
  if (!error.empty() || !data || !data->success) return;
  // Taken over before the checks below, so the answer is remembered even when the menu is hidden
  // or a rename is due.
  seenRating = data->value;
  // A late answer only prompts where the menu itself would: while the menu is shown, and never
  // over a guest's forced rename (it once popped the rating over the username dialog after the
  // first match, and then counted as seen).
  if (!gameObject().activeInHierarchy()) return;
  if (accountController && (accountController->is_guest == "1" || accountController->mustChangeUsername)) return;
  ShowRating();
}

void Menu::LoadRankChangeData() {
  // The first showing at start runs before the profile has arrived: an empty session then.
  const std::string session = accountController ? accountController->session : std::string();
  APIService::Instance(world()).MakeRequest(
      api::CHECK_RANK_CHANGE,
      [self = Ref<Menu>(this)](std::optional<RankDataResult> data, const std::string& error) {
        if (self) self->OnRankChangeData(data, error);
      },
      api::CheckRankChangeBody(session));
}

// Reason 1 shows the text alone, leaving triangle and colours as they are. Otherwise the sign
// decides: "-3" gives a red triangle pointing down, "2" a green one pointing up.
void Menu::OnRankChangeData(const std::optional<RankDataResult>& data, const std::string& error) {
  if (!error.empty() || !data || !data->success) return;
  if (data->reason == 1) {
    SetText(rankTextObject, data->rankChange);
    if (rankObject) rankObject->SetActive(true);
    return;
  }
  // An unchanged rank with reason 2 is no news, so the badge is not raised; "0" with another
  // reason still shows, in the better colour.
  if (data->rankChange == "0" && data->reason == 2) return;
  if (rankObject) rankObject->SetActive(true);
  SetText(rankTextObject, data->rankChange);
  const bool worse = data->rankChange.find('-') != std::string::npos;
  const Color color = worse ? RANK_WORSE_COLOR : RANK_BETTER_COLOR;
  // The rotation is written in both cases, so a triangle turned down by an earlier answer stands
  // upright again after a better one.
  if (rankTriangleObject) {
    // Turned about the axis out of the screen, the triangle points down.
    rankTriangleObject->transform().localRotation = worse ? math::Euler(0.0f, 0.0f, 180.0f) : Quaternion(1, 0, 0, 0);
    rankTriangleObject->color = color;
  }
  if (rankTextObject) rankTextObject->color = color;
}

// Identified by the device and not by the session, so it does not depend on the profile having
// arrived.
void Menu::LoadMenuData() {
  APIService::Instance(world()).MakeRequest(
      api::GET_MENU,
      [self = Ref<Menu>(this)](std::optional<MenuData> data, const std::string& error) {
        if (self) self->OnMenuDataLoaded(data, error);
      },
      api::GetMenuBody(DeviceId()));
}

void Menu::OnMenuDataLoaded(const std::optional<MenuData>& data, const std::string& error) {
  if (!error.empty() || !data || !data->success) return;
  SetText(gamesPlayedText, GamesTodayText(data->games_played));
}

void Menu::OpenLeaderboard() {
  // Opening the leaderboard dismisses the badge until a later rank answer raises it again.
  if (rankObject) rankObject->SetActive(false);
  if (popupManager) popupManager->ShowWithCode(std::string(LEADERBOARD_POPUP), true);
}

void Menu::ShowUpdatePopup() {
  if (popupManager) popupManager->ShowWithCode(std::string(UPDATE_POPUP), true);
}

// ---------------------------------------------------------------------------------------------
// Profile
// ---------------------------------------------------------------------------------------------

void Profile::SetProfileData() {
  // Runs when the page is created or shown, not every frame as in the menu. Without an account the
  // page keeps what it had.
  AccountController* account = accountController.get();
  if (!account) return;
  SetText(levelText, std::to_string(account->level + 1));
  SetText(usernameText, account->username);
  SetText(goalsText, std::to_string(account->goals));
  SetText(gameTimeText, account->time_played);
  SetText(gamesPlayedText, std::to_string(account->games_played));
  SetText(tokenText, std::to_string(account->coins));
  if (changeUsernameButton) changeUsernameButton->SetActive(true);
  // The rank the leaderboard gives (the account's own, or the last list's position).
  SetText(rankText, account->rank > 0 ? "#" + std::to_string(account->rank) : std::string("-"));
}

// ---------------------------------------------------------------------------------------------
// ChangeUsername
// ---------------------------------------------------------------------------------------------

void ChangeUsername::OnEnable() {
  // Without an account controller the dialog counts as a voluntary rename and shows no warning.
  const bool must = accountController && accountController->mustChangeUsername;
  if (must) {
    SetText(alertText, std::string(MUST_CHANGE_WARNING));
  } else {
    // Clears the reason that an earlier refusal may have left in the line.
    SetText(alertText, "");
  }
  if (alertTextObject) alertTextObject->SetActive(must);
  // The keys type into the name at once.
  if (usernameInput) usernameInput->isFocused = true;
}

void ChangeUsername::Update() {
  const IInput* in = world().services().input;
  // Enter counts only while the name field has the focus.
  if (!in || !usernameInput || !usernameInput->isFocused || !in->GetKeyDown(Key::Return)) return;
  // Enter on a focused control of the page presses that control instead.
  if (const Button* focused = confirmButton.get(); focused && focused->hasFocus) return;
  ChangeUsernameButtonClick();
}

// The text goes out as typed, and the backend's answer decides whether it is accepted. The button
// and the Enter key both end here.
void ChangeUsername::ChangeUsernameButtonClick() {
  const std::string session = accountController ? accountController->session : std::string();
  const std::string typed = usernameInput ? usernameInput->text : std::string();
  APIService::Instance(world()).MakeRequest(
      api::CHANGE_USERNAME,
      [self = Ref<ChangeUsername>(this)](std::optional<ChangeUsernameResponse> data, const std::string& error) {
        if (self) self->OnChangeUsernameResponse(data, error);
      },
      api::ChangeUsernameBody(session, typed));
}

// There are three outcomes: no data is logged and ends here without a message, success renames and
// closes, refusal keeps the dialog open.
void ChangeUsername::OnChangeUsernameResponse(const std::optional<ChangeUsernameResponse>& data,
                                              const std::string& /*error*/) {
  if (!data) {
    // The request service has logged the reason already.
    Log::Error(std::string(FAILED_LOG));
    return;
  }
  if (data->success) {
    // Uses the name from the answer, not the typed text, so the account shows what the backend
    // stored. The reload that follows fetches the rest.
    if (accountController) accountController->ChangeUsername(data->new_username);
    if (popupManager) popupManager->Hide();
    if (accountController) accountController->LoadAccountData();
    // Updates the labels at once, without waiting for the menu's next Update.
    if (menu) menu->SetProfileData();
  } else {
    Log::Error(std::string(FAILED_LOG));
    // The dialog stays over the message box, so its own warning line repeats the reason.
    SetText(alertText, data->message);
    // A refusal without a message hides the line rather than showing it blank.
    if (alertTextObject) alertTextObject->SetActive(!data->message.empty());
  }
  if (overlay) overlay->ShowMessage(data->message);
}

}  // namespace zf
