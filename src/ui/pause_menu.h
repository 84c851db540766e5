#pragma once
// The pause page of an offline match and the Back key. Escape (a gamepad's Start or Back
// arrives as the same key) goes back one step wherever the player is: it closes a popup that
// may be closed, pauses a match in play (the pause page offers resume, settings and leaving the
// match), continues from the result screen, and returns from any other view to the menu.

#include <string>

#include "engine/engine.h"

namespace zf {

class GameController;
class PopupManager;
class ViewController;

class PauseMenu : public Component {
 public:
  /// The popup page that holds the pause controls.
  static constexpr std::string_view PAUSE_PAGE = "Pause";
  /// The popup page of the controls help.
  static constexpr std::string_view CONTROLS_PAGE = "Controls";

  Ref<PopupManager> popupManager;
  Ref<ViewController> viewController;
  /// The match controller of the game view (found when not set: the game view loads later).
  Ref<GameController> gameController;

  /// Pauses the match and shows the pause page (offline only; refused otherwise).
  void Open();
  /// Closes the pause page and resumes the match.
  void Resume();
  /// The pause page's settings control: the settings page, and back to the pause page after it.
  void OpenSettings();
  /// The pause page's controls help: the controls page, and back to the pause page after it.
  void OpenControls();
  /// The pause page's leave control: resumes and returns to the menu, as the result screen's
  /// continue control does.
  void LeaveMatch();
  /// What the Back key does now (see the file comment).
  void Back();

  /// True while the pause page (or the settings page opened from it) is up.
  bool isPaused() const { return paused_; }

  void Update() override;

 private:
  GameController* Match();
  bool paused_ = false;
};

}  // namespace zf
