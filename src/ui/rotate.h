#pragma once
// The menu's turntable: turns the avatar slowly about its up axis while the menu animation is in
// its first state, and puts it back when the closet opens.

#include "engine/engine.h"

namespace zf {

class Animator;

class Rotate : public Component {
 public:
  /// Optional: the menu's animation; the turntable turns only while its "MenuState" is 0.
  Ref<Animator> menuAnimator;
  /// Degrees per second.
  float speed = 10.0f;

  /// Restores the position and rotation remembered at start.
  void ResetPosition();

 protected:
  void Start() override;
  void Update() override;

 private:
  void Remember();
  bool remembered_ = false;
  Vector3 startPosition_{0.0f};
  Quaternion startRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace zf
