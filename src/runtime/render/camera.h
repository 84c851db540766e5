#pragma once
// Camera matrices and the world-to-screen projection used by HUD labels and markers.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zf::render {

/// A right-handed perspective projection (OpenGL clip space) from a vertical field of view
/// in degrees. A non-positive aspect is treated as 1.
glm::mat4 PerspectiveProjection(float fovYDegrees, float aspect, float nearPlane, float farPlane);

/// A view matrix for a camera at `eye` looking at `target`.
glm::mat4 LookAtView(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up = {0.0f, 1.0f, 0.0f});

/// The screen point of a world position: x and y in pixels from the BOTTOM-LEFT corner of a
/// viewport of `viewportSize`, and the depth along the view direction in world units
/// (negative behind the camera, where x and y come out mirrored through the centre).
glm::vec3 WorldToScreen(const glm::mat4& viewProjection, const glm::vec2& viewportSize, const glm::vec3& world);

/// The camera position held in a view matrix.
glm::vec3 CameraPosition(const glm::mat4& view);

}  // namespace zf::render
