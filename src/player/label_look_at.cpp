#include "player/label_look_at.h"

#include "engine/camera.h"
#include "engine/ui.h"

namespace zf {

void LabelLookAt::Start() {
  if (!canvas) canvas = gameObject().GetComponentInChildren<Canvas>(true);
}

void LabelLookAt::LateUpdate() {
  Camera* cam = Camera::main(world());
  if (!cam) return;
  Transform& camTransform = cam->transform();
  // Facing the screen plane keeps every label upright and readable, wherever it stands.
  transform().SetRotation(camTransform.rotation());
  if (canvas) {
    const float distance = glm::length(camTransform.position() - transform().position());
    canvas->SetEnabled(distance >= MIN_CAMERA_DISTANCE);
  }
}

}  // namespace zf
