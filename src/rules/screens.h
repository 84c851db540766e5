#pragma once
// The two things the match asks of the screens above it: show another view (back to the menu
// after a match) and close or ask about the popup over the view. Declared here so that the
// match and the camera need no presentation code; the view controller and the popup manager
// (ui/) implement them, and a test world may have neither.

#include <string>
#include <string_view>

#include "engine/engine.h"

namespace zf {

/// Switches between the app's views.
class ViewSwitch : public Component {
 public:
  static constexpr std::string_view MENU_VIEW = "Menu";
  static constexpr std::string_view GAME_VIEW = "Game";
  static constexpr std::string_view CLOSET_VIEW = "Closet";

  /// Shows `view` ("Menu", "Game" or "Closet"), closing any popup first.
  virtual void SetView(const std::string& view) = 0;
};

/// The popup over the current view.
class PopupHost : public Component {
 public:
  /// Closes the page shown now (back to the page to return to, if any).
  virtual void Hide() = 0;
  /// True while a page opened by the user is up; the match camera stands still meanwhile.
  virtual bool IsPopupActive() const = 0;
};

}  // namespace zf
