#pragma once
// The order in which the keys walk a page's controls. A page (the menu, a popup page, the
// result screen) lists its parts in the order they are laid out; each part stands for every
// button at or under it, in the order they were made. Keyboard and gamepad navigation steps
// through that list; the first control in it takes the focus at the first key press.

#include <vector>

#include "engine/engine.h"

namespace zf {

class Button;

class FocusOrder : public Component {
 public:
  /// The page's parts in layout order.
  std::vector<ObjectRef> parts;

  /// The buttons the keys can reach now, in order: active, enabled and interactable ones at or
  /// under each part, each once.
  std::vector<Button*> Reachable() const;
};

}  // namespace zf
