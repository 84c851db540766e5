#include "ui/pause_menu.h"

#include "engine/ui.h"
#include "match/game_controller.h"
#include "platform/input.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {

GameController* PauseMenu::Match() {
  if (!gameController) {
    if (GameController* found = world().FindObjectOfType<GameController>(true)) gameController = *found;
  }
  return gameController.get();
}

void PauseMenu::Open() {
  GameController* match = Match();
  if (!match || !popupManager || !match->SetPaused(true)) return;
  paused_ = true;
  popupManager->Show(std::string(PAUSE_PAGE));
}

void PauseMenu::Resume() {
  if (popupManager && popupManager->shownPage() == PAUSE_PAGE) popupManager->Hide();
  if (GameController* match = Match()) match->SetPaused(false);
  paused_ = false;
}

void PauseMenu::OpenSettings() {
  if (popupManager) popupManager->ShowAndComeBack("Settings");
}

void PauseMenu::OpenControls() {
  if (popupManager) popupManager->ShowAndComeBack(std::string(CONTROLS_PAGE));
}

void PauseMenu::LeaveMatch() {
  Resume();
  if (GameController* match = Match()) match->GoBackMenu();
}

void PauseMenu::Back() {
  PopupManager* popups = popupManager.get();
  if (popups && !popups->shownPage().empty()) {
    // While paused the frame's close control comes here too: it must not leave the match the
    // way a room page's close control leaves the room.
    if (paused_) {
      if (popups->shownPage() == PAUSE_PAGE) {
        Resume();
      } else {
        popups->Hide();  // back to the pause page
      }
      return;
    }
    // A page that may be closed closes as its close control would; one that may not stays.
    GameObject* close = popups->closeButton.get();
    Button* button = close && close->activeInHierarchy() ? close->GetComponent<Button>() : nullptr;
    if (button) button->Click();
    return;
  }
  const ViewController* views = viewController.get();
  if (!views) return;
  if (views->currentView == ViewController::GAME_VIEW) {
    GameController* match = Match();
    if (match && !match->isGameOver) {
      Open();
    } else if (match) {
      // On the result screen Back is its Continue (or, online, nothing the page does not offer).
      GameObject* next = match->continueButton.get();
      if (Button* b = next && next->activeInHierarchy() ? next->GetComponent<Button>() : nullptr) b->Click();
    }
  } else if (views->currentView != ViewController::MENU_VIEW) {
    viewController->SetView(std::string(ViewController::MENU_VIEW));
  }
}

void PauseMenu::Update() {
  if (const IInput* in = world().services().input; in && in->GetKeyDown(Key::Escape)) Back();
  // The pause page closed another way (its close control): the match goes on.
  if (paused_ && popupManager && popupManager->shownPage() != PAUSE_PAGE && popupManager->shownPage() != "Settings" &&
      popupManager->shownPage() != CONTROLS_PAGE)
    Resume();
}

}  // namespace zf
