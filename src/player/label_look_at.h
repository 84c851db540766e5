#pragma once
// A name label above an avatar: it faces the screen plane, and is shown only while the main
// camera is at least 4 units away.

#include "engine/engine.h"

namespace zf {

class Canvas;

class LabelLookAt : public Component {
 public:
  /// Closer than this to the camera the label is hidden.
  static constexpr float MIN_CAMERA_DISTANCE = 4.0f;
  /// The label's drawing surface, taken at start (on this object or below it).
  Ref<Canvas> canvas;

 protected:
  void Start() override;
  /// Each frame: takes the main camera's rotation and shows or hides the surface.
  void LateUpdate() override;
};

}  // namespace zf
