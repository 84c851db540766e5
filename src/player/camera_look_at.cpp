/*
 * Re-aims its object every frame; without a target transform the rotation stays.
 */
#include "player/camera_look_at.h"

namespace zf {

void CameraLookAt::Update() {
  if (Transform* t = target.transform()) transform().LookAt(t->position());
}

}  // namespace zf
