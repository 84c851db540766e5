#pragma once
// Keyboard and gamepad navigation of the menus: the arrow keys (the D-pad) move a visible focus
// through the controls of the page in front (the open popup's while one is up, the result
// screen's after a match), Enter, Space or the gamepad's A press it. A page with a FocusOrder
// is walked in its order: down and right go to the next control, up and left to the previous
// one, wrapping; left and right move a focused slider instead. A page without one is walked by
// position. The match itself keeps the arrows for its camera; a touch or click puts the focus
// away (the finger the arrow keys hold down to turn the camera does not).

#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"

namespace zf {

class FocusOrder;
class PopupManager;
class ViewController;

class MenuNavigation : public Component {
 public:
  Ref<PopupManager> popupManager;
  Ref<ViewController> viewController;
  /// Pages shown over a view that take the keys while they are active (the result screen over
  /// the match); the first active one is the page in front when no popup is up.
  std::vector<ObjectRef> keyPages;
  /// A button within this angle of an arrow's direction (degrees either side) can take the focus.
  float directionCone = 60.0f;
  /// How much a candidate's sideways offset counts against it, beside its distance.
  float sidewaysWeight = 2.0f;
  /// How far one press of left or right moves a focused slider, as a share of its range.
  float sliderStep = 0.05f;

  /// The button that has the focus, or null.
  Button* focused() const { return focused_.get(); }
  /// Gives the focus to `button` (null: no focus).
  void Focus(Button* button);
  /// The page in front: the open popup's frame, else an active key page, else null (the view).
  GameObject* FrontPage() const;
  /// The controls the keys reach now, in the order they are walked.
  std::vector<Button*> Reachable() const;

  void Update() override;

 private:
  std::vector<Button*> Candidates() const;
  const FocusOrder* OrderOf(const GameObject* page) const;
  Ref<Button> focused_;
};

}  // namespace zf
