#include "runtime/desktop/render_space.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/camera.h"

namespace zf::desktop {

namespace {
const glm::mat4 kFlipZ = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
const glm::mat4 kFlipX = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
}  // namespace

glm::mat4 ToRenderModel(const glm::mat4& localToWorld, MeshFacing facing) {
  // Flip the world on the left, the mesh on the right: two mirrors make a plain transform.
  return kFlipZ * localToWorld * (facing == MeshFacing::Forward ? kFlipX : kFlipZ);
}

glm::mat4 ToRenderView(const Camera& camera) {
  const Transform& t = camera.transform();
  const glm::vec3 eye = ToRenderPoint(t.position());
  const glm::vec3 forward = ToRenderPoint(t.forward());
  const glm::vec3 up = ToRenderPoint(t.up());
  return glm::lookAt(eye, eye + forward, up);
}

}  // namespace zf::desktop
