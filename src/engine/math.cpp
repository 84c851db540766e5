/*
 * Converts between angles, directions and quaternions, and supplies the clamped blending and angle
 * wrapping that go with them. Angles enter and leave in degrees and become radians just around the
 * trigonometric calls. The functions share no state, and degenerate input such as a near-zero
 * vector mostly gets a fixed fallback instead of a division by zero.
 */
#include <cmath>

#include "engine/engine.h"

namespace zf::math {

Quaternion Euler(float pitchDeg, float yawDeg, float rollDeg) {
  const Quaternion qy = glm::angleAxis(yawDeg * kDegToRad, Vector3(0, 1, 0));
  const Quaternion qx = glm::angleAxis(pitchDeg * kDegToRad, Vector3(1, 0, 0));
  const Quaternion qz = glm::angleAxis(rollDeg * kDegToRad, Vector3(0, 0, 1));
  return qy * qx * qz;
}

namespace {
float To360(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d < 0.0f) d += 360.0f;
  // A tiny negative such as -0.00001 rounds to 360 after the addition, so values this close to the
  // top fold to 0 and stay below 360.
  if (d >= 360.0f - 1e-4f) d = 0.0f;
  return d;
}
}  // namespace

Vector3 EulerAngles(const Quaternion& q) {
  const Vector3 fwd = q * Vector3(0, 0, 1);
  const Vector3 right = q * Vector3(1, 0, 0);
  const Vector3 up = q * Vector3(0, 1, 0);
  // Rounding can push the component just past 1, where asin gives NaN. The minus sign makes
  // looking down positive.
  const float sinPitch = std::clamp(-fwd.y, -1.0f, 1.0f);
  const float pitch = std::asin(sinPitch);
  float yaw;
  float roll;
  // Beyond about 89.2 degrees of pitch, fwd.x and fwd.z are too small to give a reliable yaw.
  if (std::abs(sinPitch) > 0.9999f) {
    // Looking straight up or down: yaw and roll turn about the same axis; put it all in yaw.
    roll = 0.0f;
    yaw = std::atan2(-right.z, right.x);
  } else {
    yaw = std::atan2(fwd.x, fwd.z);
    // Both terms carry the same factor cos(pitch), which cancels and leaves the roll.
    roll = std::atan2(right.y, up.y);
  }
  return {To360(pitch * kRadToDeg), To360(yaw * kRadToDeg), To360(roll * kRadToDeg)};
}

Quaternion YawRotation(float yawDeg) { return glm::angleAxis(yawDeg * kDegToRad, Vector3(0, 1, 0)); }

float YawOf(const Vector3& d) {
  if (d.x * d.x + d.z * d.z < kEpsilon * kEpsilon) return 0.0f;
  return std::atan2(d.x, d.z) * kRadToDeg;
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
  const float forwardSquared = glm::dot(forward, forward);
  if (forwardSquared < kEpsilon * kEpsilon) return Quaternion(1, 0, 0, 0);
  const Vector3 z = forward * (1.0f / std::sqrt(forwardSquared));
  Vector3 x = glm::cross(up, z);
  float xSquared = glm::dot(x, x);
  // Also reached when `up` is near zero. For forward (0, 1, 0) the fallback crosses with +z and
  // gives x = (-1, 0, 0).
  if (xSquared < kEpsilon * kEpsilon) {
    // Forward is along `up`: any perpendicular will do; keep it stable.
    x = glm::cross(std::abs(z.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(0, 0, 1), z);
    xSquared = glm::dot(x, x);
  }
  x *= 1.0f / std::sqrt(xSquared);
  // The basis is orthonormal to rounding, so its rotation is a unit quaternion as it comes.
  return glm::quat_cast(glm::mat3(x, glm::cross(z, x), z));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

float Angle(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same rotation, hence the abs; the dot is the cosine of half the angle, hence
  // the doubling below.
  const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return 2.0f * std::acos(d) * kRadToDeg;
}

float AngleBetween(const Vector3& a, const Vector3& b) {
  const float la = glm::length(a), lb = glm::length(b);
  if (la < kEpsilon || lb < kEpsilon) return 0.0f;
  return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)) * kRadToDeg;
}

// From +z to +x about +y gives +90. A cross product perpendicular to the axis counts as positive.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  const float unsignedAngle = AngleBetween(from, to);
  const float s = glm::dot(axis, glm::cross(from, to));
  return s < 0.0f ? -unsignedAngle : unsignedAngle;
}

Vector3 SafeNormalize(const Vector3& v) {
  const float len = glm::length(v);
  return len <= kEpsilon ? Vector3(0.0f) : v / len;
}
Vector2 SafeNormalize(const Vector2& v) {
  const float len = glm::length(v);
  return len <= kEpsilon ? Vector2(0.0f) : v / len;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
// With dt 0.02 and rate 10 this covers a fifth of the gap; a long frame stops at the target
// instead of overshooting.
float Smooth(float value, float target, float dt, float rate) { return value + (target - value) * Clamp01(dt * rate); }
Vector3 Smooth(const Vector3& value, const Vector3& target, float dt, float rate) {
  return value + (target - value) * Clamp01(dt * rate);
}
// fmod leaves less than one full turn, so one correction is enough: 270 becomes -90, and -180
// becomes 180.
float WrapAngle(float deg) {
  float d = std::fmod(deg, 360.0f);
  if (d <= -180.0f) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return d;
}
// From 350 to 10 the raw -340 wraps to 20.
float DeltaAngle(float a, float b) { return WrapAngle(b - a); }
// Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
float RoundHalfToEven(float v) { return std::nearbyint(v); }

}  // namespace zf::math
