#pragma once
// The vector types every interface speaks in: positions and directions, rotations, colours.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace zf {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Color = glm::vec4;

}  // namespace zf
