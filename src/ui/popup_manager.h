#pragma once
// One popup page at a time over any view, inside a common frame with a title and a close
// control. Pages are the direct children of `popupHolder`, found by object name.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/screens.h"

namespace zf {

class GameModeController;
class Text;

class PopupManager : public PopupHost {
 public:
  /// Delay before the close control of a closable page shows, in seconds.
  static constexpr double CLOSE_BUTTON_DELAY = 1.0;

  /// The pages: the direct children of `popupHolder` in order, collected at start.
  std::vector<ObjectRef> views;
  /// The frame (backdrop, title bar).
  ObjectRef popupView;
  Ref<Text> popupTitle;
  /// Parent of every page.
  ObjectRef popupHolder;
  /// The frame's close control.
  ObjectRef closeButton;
  /// Gives access to the room session.
  Ref<GameModeController> gameModeController;
  /// Name of the page last opened by Show.
  std::string activePopup;
  /// Page to return to when the current one is hidden.
  std::string goBackOnClose;
  /// A page opened by Show is up (the match camera stands still meanwhile).
  bool isActive = false;

  /// Opens page `name` with a spaced title ("JoinWithCode" shows "Join With Code"); the close
  /// control shows after 1 s of game time, at once while game time stands still (a paused
  /// match). A name without a page opens the empty frame with that title.
  void Show(const std::string& name);
  /// Opens page `name` with the same spaced title; the close control shows as Show()'s does,
  /// only when `canClose`. Leaves `activePopup` and `isActive` as they are.
  void ShowWithCode(const std::string& name, bool canClose);
  /// Opens page `name` and returns to the page shown now when it is hidden.
  void ShowAndComeBack(const std::string& name);
  /// Closes the current page: back to the page to return to, if any, else the frame closes.
  /// A close control still waiting to show is called off.
  void Hide() override;
  /// `isActive`.
  bool IsPopupActive() const override { return isActive; }
  /// Shows the close control.
  void ShowCloseButton();
  /// The close control: leaves any room.
  void OnCloseClicked();
  /// The title of a page name: a space before every upper-case letter but the first character.
  static std::string ModifyName(const std::string& name);

  /// The page shown in the frame now ("" when the frame is closed).
  const std::string& shownPage() const { return shownPage_; }

 protected:
  void Start() override;

 private:
  void CollectViews();
  GameObject* FindPage(const std::string& name);
  void OpenPage(const std::string& name, const std::string& title);
  void SendPopupEvent(const std::string& name);
  void ScheduleCloseButton();
  std::string shownPage_;
};

/// Lower-cases ASCII letters ("JoinWithCode" → "joinwithcode").
std::string ToLowerAscii(const std::string& text);

}  // namespace zf
