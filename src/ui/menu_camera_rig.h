#pragma once
// Moves the menu camera between its framings as its animation state machine's integers say:
// "MenuState" 0 is the menu's own framing; 1 is the closet, framed per category by "Tab", or
// the whole body when "FullBody" is 1. The camera glides to the framing instead of jumping.

#include <vector>

#include "engine/engine.h"

namespace zf {

class Animator;

/// One camera framing, in the camera's parent's coordinates.
struct CameraFraming {
  Vector3 position{0.0f};
  Vector3 lookAt{0.0f};
};

class MenuCameraRig : public Component {
 public:
  /// The camera's state machine (on the camera's object).
  Ref<Animator> animator;
  /// The menu's own framing.
  CameraFraming menuFraming;
  /// The close framing of each closet tab, by tab index.
  std::vector<CameraFraming> tabFramings;
  CameraFraming fullBodyFraming;
  /// How fast the camera closes on its framing (1/s); higher is snappier.
  float followRate = 6.0f;

  /// The framing the state machine asks for now.
  const CameraFraming& TargetFraming() const;
  /// Puts the camera on its framing at once.
  void SnapToTarget();

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  CameraFraming current_;
};

}  // namespace zf
