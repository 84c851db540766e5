#pragma once
// Keyboard navigation of the menus: the arrow keys move a visible focus between the buttons on
// screen (those of the open popup while one is up), Enter or Space presses it. The match view keeps the arrows for its
// camera; a touch or click puts the focus away.

#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"

namespace zf {

class PopupManager;
class ViewController;

class MenuNavigation : public Component {
 public:
  Ref<PopupManager> popupManager;
  Ref<ViewController> viewController;
  /// A button within this angle of an arrow's direction (degrees either side) can take the focus.
  float directionCone = 60.0f;
  /// How much a candidate's sideways offset counts against it, beside its distance.
  float sidewaysWeight = 2.0f;

  /// The button that has the focus, or null.
  Button* focused() const { return focused_.get(); }
  /// Gives the focus to `button` (null: no focus).
  void Focus(Button* button);

  void Update() override;

 private:
  std::vector<Button*> Candidates() const;
  Ref<Button> focused_;
};

}  // namespace zf
