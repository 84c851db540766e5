#pragma once
// Procedural animation poses of the humanoid: clips are functions of normalised time.
#include <array>
#include <span>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "runtime/render/body.h"

namespace zf::render {

/// The joints a pose turns. Left is the avatar's left (+x in avatar space).
enum class Joint : std::uint8_t {
  Pelvis,  ///< the whole body, about the hips' centre
  Spine,
  Neck,
  ShoulderLeft,
  ShoulderRight,
  ElbowLeft,
  ElbowRight,
  WristLeft,
  WristRight,
  HipLeft,
  HipRight,
  KneeLeft,
  KneeRight,
  AnkleLeft,
  AnkleRight,
  Count
};
inline constexpr std::size_t kJointCount = static_cast<std::size_t>(Joint::Count);

/// A humanoid pose: a rotation per joint relative to its parent, and a move of the pelvis
/// from its rest place (dives and slides carry the body away from the root).
struct HumanoidPose {
  glm::vec3 pelvisOffset{0.0f};
  std::array<glm::quat, kJointCount> rotations;

  HumanoidPose() { rotations.fill(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)); }
  /// The rotation of one joint.
  glm::quat& operator[](Joint j) { return rotations[static_cast<std::size_t>(j)]; }
  const glm::quat& operator[](Joint j) const { return rotations[static_cast<std::size_t>(j)]; }
};

/// What the renderer knows of a clip besides its pose: its name, the length a stand-alone
/// preview plays it at, and whether it loops. The game's animation controller owns the clips'
/// timing and their foot events; the pose only follows its normalised time.
struct ClipInfo {
  std::string_view name;
  float durationSeconds;  ///< the length of one play (one cycle for a looping clip)
  bool loops;
};

/// Every clip, in a fixed order: "Idle", "Run", "Sprint", "KickCharge", "Kick", "Pass",
/// "Tackle", "SlideTackle", "DribbleLeft", "DribbleRight", "DribbleForward",
/// "DribbleBackward", "KeeperIdle", "DiveLeft", "DiveRight", "DiveUp", "DiveDown",
/// "Catch", "GetUp", "Victory".
std::span<const ClipInfo> Clips();
/// The clip of that exact name, or null.
const ClipInfo* FindClip(std::string_view name);

/// The pose of a clip at a normalised time: looping clips wrap it into [0, 1), the others
/// clamp it (1 is their last pose). An unknown clip logs a warning once and gives "Idle".
HumanoidPose ComputePose(std::string_view clip, float normalizedTime);

/// A pose between two: joint rotations slerped, offsets mixed; w = 0 gives a, 1 gives b.
HumanoidPose BlendPoses(const HumanoidPose& a, const HumanoidPose& b, float w);

/// Where each body part sits for a pose: transforms of each part's joint frame in avatar space.
struct HumanoidSkeleton {
  std::array<glm::mat4, kBodyPartCount> parts;
  /// The transform of one part.
  const glm::mat4& operator[](BodyPart p) const { return parts[static_cast<std::size_t>(p)]; }
};

/// Places the body parts for a pose.
HumanoidSkeleton ComputeSkeleton(const HumanoidPose& pose);

/// Named points on the body in avatar space, for things that follow the body (the ball at
/// the feet, the keeper's hands, the label above the head).
enum class BodyPoint : std::uint8_t { HeadTop, Chest, HandLeft, HandRight, FootLeft, FootRight };
/// A body point's position in avatar space for a skeleton.
glm::vec3 BodyPointPosition(const HumanoidSkeleton& skeleton, BodyPoint point);

}  // namespace zf::render
