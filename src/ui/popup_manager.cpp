#include "ui/popup_manager.h"

#include <cctype>

#include "analytics/analytics.h"
#include "engine/ui.h"
#include "match/game_mode_controller.h"
#include "rules/match_authority.h"

namespace zf {

std::string ToLowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string PopupManager::ModifyName(const std::string& name) {
  std::string out;
  out.reserve(name.size() * 2);
  for (size_t i = 0; i < name.size(); ++i) {
    if (i > 0 && std::isupper(static_cast<unsigned char>(name[i]))) out += ' ';
    out += name[i];
  }
  return out;
}

void PopupManager::Start() { CollectViews(); }

void PopupManager::CollectViews() {
  views.clear();
  if (GameObject* holder = popupHolder.get())
    for (GameObject* page : holder->children()) views.emplace_back(page);
}

GameObject* PopupManager::FindPage(const std::string& name) {
  if (views.empty()) CollectViews();
  for (const ObjectRef& page : views)
    if (page && page->name == name) return page.get();
  return nullptr;
}

void PopupManager::OpenPage(const std::string& name, const std::string& title) {
  // One page at a time: a page brought back by the Hide() before this one is put away too.
  for (const ObjectRef& page : views)
    if (page) page->SetActive(false);
  if (GameObject* page = FindPage(name)) page->SetActive(true);
  shownPage_ = name;
  if (popupTitle) popupTitle->text = title;
  if (popupView) popupView->SetActive(true);
  if (closeButton) closeButton->SetActive(false);
}

void PopupManager::SendPopupEvent(const std::string& name) {
  Analytics::SendEvent(*this, "popup:" + ToLowerAscii(name));
}

void PopupManager::Show(const std::string& name) {
  Hide();
  activePopup = name;
  isActive = true;
  OpenPage(name, ModifyName(name));
  ScheduleCloseButton();
  SendPopupEvent(name);
}

void PopupManager::ScheduleCloseButton() {
  // A paused match stops game time, and with it the delay: the close control shows at once.
  if (world().time().timeScale() <= 0.0f) {
    ShowCloseButton();
    return;
  }
  Invoke("ShowCloseButton", CLOSE_BUTTON_DELAY, [this] { ShowCloseButton(); });
}

void PopupManager::ShowWithCode(const std::string& name, bool canClose) {
  Hide();
  // The title is the page's name in words ("ChangeUsername" reads "Change Username").
  OpenPage(name, ModifyName(name));
  if (canClose) ScheduleCloseButton();
  SendPopupEvent(name);
}

void PopupManager::ShowAndComeBack(const std::string& name) {
  // The page shown now, however it was opened (a page opened by ShowWithCode leaves
  // `activePopup` unchanged, so that name may belong to a page closed long ago).
  const std::string current = shownPage_;
  Show(name);
  goBackOnClose = current;
}

void PopupManager::Hide() {
  // A close control still waiting from the previous page must not show on the next one.
  CancelInvoke("ShowCloseButton");
  isActive = false;
  if (views.empty()) CollectViews();
  for (const ObjectRef& page : views)
    if (page) page->SetActive(false);
  if (goBackOnClose.empty()) {
    if (popupView) popupView->SetActive(false);
    shownPage_.clear();
    return;
  }
  if (GameObject* page = FindPage(goBackOnClose)) page->SetActive(true);
  if (popupTitle) popupTitle->text = ModifyName(goBackOnClose);
  shownPage_ = goBackOnClose;
  goBackOnClose.clear();
}

void PopupManager::ShowCloseButton() {
  if (closeButton) closeButton->SetActive(true);
}

void PopupManager::OnCloseClicked() {
  if (gameModeController && gameModeController->matchAuthority) gameModeController->matchAuthority->DestroyRoom();
}

}  // namespace zf
