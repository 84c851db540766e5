#pragma once
// Vectors, rotations and the engine's conventions in small pure functions.
//
// Conventions: y is up, +z is forward, +x is right. A yaw is in degrees, clockwise seen
// from above: yaw 0 faces +z and yaw 90 faces +x.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/vectors.h"

namespace zf {

// ---------------------------------------------------------------------------------------------
// Math helpers: the engine's conventions in small pure functions.
// ---------------------------------------------------------------------------------------------
namespace math {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kEpsilon = 0.00001f;

/// Rotation from Euler angles in degrees, applied z, then x, then y (yaw last):
/// x is pitch (positive looks down), y is yaw (clockwise from above), z is roll.
Quaternion Euler(float pitchDeg, float yawDeg, float rollDeg = 0.0f);
inline Quaternion Euler(const Vector3& deg) { return Euler(deg.x, deg.y, deg.z); }
/// Euler angles in degrees of a rotation, each in [0, 360), inverse of Euler().
Vector3 EulerAngles(const Quaternion& q);
/// Rotation about the world up axis by a yaw in degrees.
Quaternion YawRotation(float yawDeg);
/// Yaw in degrees (-180, 180] of a direction on the ground plane; 0 for a zero vector.
float YawOf(const Vector3& direction);
/// Rotation whose forward (+z) points along `forward` and whose up is as near `up` as possible.
/// A zero or near-zero forward gives the identity.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0));
/// Spherical interpolation, t clamped to [0, 1].
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
/// Angle in degrees between two rotations.
float Angle(const Quaternion& a, const Quaternion& b);
/// Unsigned angle in degrees between two vectors; 0 when either is zero.
float AngleBetween(const Vector3& a, const Vector3& b);
/// Signed angle in degrees from `from` to `to` around `axis`.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
/// The unit vector, or zero when the length is within kEpsilon.
Vector3 SafeNormalize(const Vector3& v);
Vector2 SafeNormalize(const Vector2& v);
float Clamp01(float v);
float Lerp(float a, float b, float t);
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
/// The shared smoothing rule: value + (target - value) * clamp(dt * rate, 0, 1).
float Smooth(float value, float target, float dt, float rate);
Vector3 Smooth(const Vector3& value, const Vector3& target, float dt, float rate);
/// Wraps an angle in degrees to (-180, 180].
float WrapAngle(float deg);
/// The shortest difference from `a` to `b` in degrees, in (-180, 180].
float DeltaAngle(float a, float b);
/// `v` with its y set to 0.
inline Vector3 Flat(const Vector3& v) { return {v.x, 0.0f, v.z}; }
/// Rounds half to even, as the game's number labels do.
float RoundHalfToEven(float v);

}  // namespace math

}  // namespace zf
