#pragma once
// One button of an exclusive option group on the settings page: it stands for one preference
// value and shows whether that value is the chosen one with a check mark and a tint.

#include <string>

#include "engine/engine.h"

namespace zf {

class Image;

class FieldOption : public Component {
 public:
  /// The preference value this button stands for (e.g. "Center").
  std::string value;
  /// The image tinted by the button's state.
  Ref<Image> toggleColor;
  /// The check mark shown while the option is chosen.
  ObjectRef toggleCheckIcon;
  Color activeColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color inactiveColor{1.0f, 1.0f, 1.0f, 0.1f};

  /// Marks the option as chosen: check mark shown, tint `activeColor`.
  void Active();
  /// Marks the option as not chosen: check mark hidden, tint `inactiveColor`.
  void Disable();
};

}  // namespace zf
