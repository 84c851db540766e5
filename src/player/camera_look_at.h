#pragma once
// Keeps its object turned toward a target.

#include "engine/engine.h"

namespace zf {

class CameraLookAt : public Component {
 public:
  ObjectRef target;

 protected:
  /// Each frame the object turns to look at `target`.
  void Update() override;
};

}  // namespace zf
