/*
 * Builds camera matrices and projects world points to the screen, on top of GLM. WorldToScreen
 * expects projection times view, in that order.
 */
#include "runtime/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace zf::render {

glm::mat4 PerspectiveProjection(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
  // Written as negated comparisons so that NaN is replaced as well.
  if (!(aspect > 0.0f)) aspect = 1.0f;
  if (!(nearPlane > 0.0f)) nearPlane = 0.05f;
  if (!(farPlane > nearPlane)) farPlane = nearPlane + 1000.0f;
  const float fov = std::clamp(fovYDegrees, 1.0f, 179.0f);
  return glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
}

glm::mat4 LookAtView(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up) {
  return glm::lookAt(eye, target, up);
}

glm::vec3 WorldToScreen(const glm::mat4& viewProjection, const glm::vec2& viewportSize, const glm::vec3& world) {
  const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
  // For a perspective projection clip.w is the distance along the view direction.
  const float w = clip.w;
  // Avoids dividing by zero in the camera's plane while keeping the sign: a w of 0 becomes 1e-6.
  const float safe = std::abs(w) < 1e-6f ? (w < 0.0f ? -1e-6f : 1e-6f) : w;
  const float nx = clip.x / safe, ny = clip.y / safe;
  // Maps -1..1 to pixels: nx = 0 on an 800-wide viewport gives 400.
  return {(nx * 0.5f + 0.5f) * viewportSize.x, (ny * 0.5f + 0.5f) * viewportSize.y, w};
}

// The inverse maps camera space to world space, so its last column is the camera's origin.
glm::vec3 CameraPosition(const glm::mat4& view) { return glm::vec3(glm::inverse(view)[3]); }

}  // namespace zf::render
