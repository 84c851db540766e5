#pragma once
// Keeps a label in step with the chosen room server region ("Region: EU"), whoever changes it:
// the stored choice loaded at start, the menu's region button, the backend's suggestion or the
// region digit of a joined invite code.

#include <string>

#include "engine/engine.h"
#include "engine/ui.h"

namespace zf {

class RegionLabel : public Component {
 public:
  /// The label to write; the component's own object's Text when not set.
  Ref<Text> label;
  /// Text before the region code.
  std::string prefix = "Region: ";

  void LateUpdate() override;

 private:
  int shown_ = -1;
};

/// The code of a region index ("EU", "US", "SA", "AS"); "EU" for an index outside them.
const std::string& RegionCode(int index);

}  // namespace zf
