/*
 * Picks a framing from the animator's integers each frame and eases the camera toward it. The
 * eased state lives in `current_`, in the parent's coordinates, and is written to the transform
 * after the step.
 */
#include "ui/menu_camera_rig.h"

#include <cmath>

#include "engine/animation.h"

namespace zf {

void MenuCameraRig::Start() { current_ = TargetFraming(); }

const CameraFraming& MenuCameraRig::TargetFraming() const {
  if (!animator || animator->GetInteger("MenuState") == 0) return menuFraming;
  if (animator->GetInteger("FullBody") == 1 || tabFramings.empty()) return fullBodyFraming;
  const int tab = animator->GetInteger("Tab");
  if (tab < 0 || tab >= static_cast<int>(tabFramings.size())) return fullBodyFraming;
  return tabFramings[tab];
}

void MenuCameraRig::SnapToTarget() {
  // With `current_` already on the target, the easing in LateUpdate() has no distance left and
  // only applies the framing.
  current_ = TargetFraming();
  LateUpdate();
}

void MenuCameraRig::LateUpdate() {
  const CameraFraming& target = TargetFraming();
  // Frame-rate independent easing toward the framing.
  const float k = 1.0f - std::exp(-followRate * world().time().unscaledDeltaTime());
  // At the default rate of 6 and a 1/60 s frame, k is about 0.095: a tenth of the remaining way.
  current_.position = math::Lerp(current_.position, target.position, k);
  current_.lookAt = math::Lerp(current_.lookAt, target.lookAt, k);
  Transform& t = transform();
  t.localPosition = current_.position;
  GameObject* parent = gameObject().parent();
  // LookAt() gets a world point, while framings are relative to the parent.
  const Vector3 worldLook = parent ? parent->transform().TransformPoint(current_.lookAt) : current_.lookAt;
  t.LookAt(worldLook);
}

}  // namespace zf
