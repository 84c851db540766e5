/*
 * Turns its object about the z axis, scaled by frame time.
 */
#include "ui/spinner.h"

namespace zf {

void Spinner::Update() {
  transform().Rotate(Vector3(0.0f, 0.0f, 1.0f), DEGREES_PER_SECOND * world().time().deltaTime());
}

}  // namespace zf
