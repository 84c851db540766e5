#pragma once
// Rest-pose joint layout of the humanoid, shared by the body meshes and the skeleton.
// Avatar space: root on the ground between the feet, forward +z, up +y, left +x.
#include <glm/vec3.hpp>

namespace zf::render::detail {

inline constexpr float kPelvisHeight = 0.95f;
// Offsets of each joint from its parent joint in the rest pose.
inline constexpr glm::vec3 kHipOffset{0.10f, -0.06f, 0.0f};  // from the pelvis, left side (x mirrored for right)
inline constexpr float kThighLength = 0.41f;
inline constexpr float kShinLength = 0.40f;                      // knee to ankle; the ankle is 8 cm above the ground
inline constexpr glm::vec3 kShoulderOffset{0.20f, 0.47f, 0.0f};  // from the pelvis (spine joint), left side
inline constexpr float kNeckHeight = 0.54f;                      // from the pelvis
inline constexpr float kUpperArmLength = 0.28f;
inline constexpr float kLowerArmLength = 0.25f;
inline constexpr float kHeadCentre = 0.15f;  // above the neck joint
inline constexpr float kHeadRadius = 0.125f;

}  // namespace zf::render::detail
