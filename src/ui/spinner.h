#pragma once
// A turning loading indicator: clockwise on screen at 600 degrees per second.

#include "engine/engine.h"

namespace zf {

class Spinner : public Component {
 public:
  /// Degrees per second about the object's own z axis (negative turns clockwise on screen).
  static constexpr float DEGREES_PER_SECOND = -600.0f;

 protected:
  void Update() override;
};

}  // namespace zf
