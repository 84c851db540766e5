#pragma once
// The avatar controller's own tuning and two small helpers, shared by its files (player*.cpp);
// nothing outside the controller uses them.

#include <cmath>

#include "engine/engine.h"

namespace zf::player_tuning {

inline constexpr float kEpsilon = 0.00001f;
inline constexpr float kTackleSpeedHold = 0.5f;     // target speed pulled toward kickForce after a tackle
inline constexpr float kDribbleBrake = 0.1f;        // target speed pulled toward 0 after a swipe
inline constexpr float kDribbleSprintLock = 1.5f;   // sprint flag cleared after a swipe
inline constexpr float kFacingHold = 0.5f;          // facing held after a kick or a swipe
inline constexpr float kDoublePress = 0.25f;        // a second press within this cancels
inline constexpr float kTackleCancelsShot = 0.75f;  // a release this soon after a tackle cancels
inline constexpr float kTackleLock = 1.25f;
inline constexpr float kFieldSwipeLock = 0.4f;
inline constexpr float kKeeperSwipeLock = 0.5f;
inline constexpr float kDribbleOpponentRange = 4.0f;
inline constexpr float kArrowMinDistance = 1.5f;

inline bool IsZero(const Vector3& v) {
  return std::abs(v.x) <= kEpsilon && std::abs(v.y) <= kEpsilon && std::abs(v.z) <= kEpsilon;
}

inline void SetActiveIfChanged(const ObjectRef& obj, bool active) {
  if (GameObject* o = obj.get())
    if (o->activeSelf() != active) o->SetActive(active);
}

}  // namespace zf::player_tuning
