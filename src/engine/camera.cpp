#include <glm/gtc/matrix_transform.hpp>

#include "engine/camera.h"
#include "platform/input.h"

namespace zf {

int Camera::pixelWidth() const {
  if (overrideWidth > 0) return overrideWidth;
  // The floor of 1 keeps the aspect ratio finite when the reported size is zero.
  if (auto* in = world().services().input) return std::max(1, in->screenWidth());
  return 1280;
}
int Camera::pixelHeight() const {
  if (overrideHeight > 0) return overrideHeight;
  if (auto* in = world().services().input) return std::max(1, in->screenHeight());
  return 720;
}

glm::mat4 Camera::ViewMatrix() const {
  // The world is left-handed (x right, y up, z forward), so are the view and projection.
  const Vector3 eye = transform().position();
  return glm::lookAtLH(eye, eye + transform().forward(), transform().up());
}

glm::mat4 Camera::ProjectionMatrix() const {
  const float aspect = static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
  return glm::perspectiveLH_NO(fieldOfView * math::kDegToRad, aspect, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  const Vector3 eye = transform().position();
  const Quaternion inv = glm::inverse(transform().rotation());
  const Vector3 local = inv * (world - eye);  // x right, y up, z forward (depth)
  const float w = static_cast<float>(pixelWidth());
  const float h = static_cast<float>(pixelHeight());
  const float tanHalf = std::tan(fieldOfView * 0.5f * math::kDegToRad);
  const float aspect = w / h;
  const float depth = local.z;
  // Projection through the centre; behind the camera the point mirrors, as on the device.
  const float d = std::abs(depth) < 1e-6f ? 1e-6f : depth;
  // With a 60 degree view, tanHalf is about 0.577, so at depth 10 a point 5.77 up gives ndcY 1 and
  // lands on y = h.
  const float ndcX = local.x / (d * tanHalf * aspect);
  const float ndcY = local.y / (d * tanHalf);
  // Returns the unclamped depth, so its sign still tells front from behind.
  return {(ndcX * 0.5f + 0.5f) * w, (ndcY * 0.5f + 0.5f) * h, depth};
}

Camera* Camera::main(const World& world) {
  Camera* any = nullptr;
  for (Camera* c : world.FindObjectsOfType<Camera>()) {
    if (!c->enabled()) continue;
    if (c->gameObject().tag == "MainCamera") return c;
    // Fallback while the search goes on for a tagged camera; stays null if none is enabled.
    if (!any) any = c;
  }
  return any;
}

RenderSettings* RenderSettings::Current(const World& world) { return world.FindObjectOfType<RenderSettings>(); }

}  // namespace zf
