#pragma once
// The snapshot of the local avatar that goes to the room server every send interval.

#include "engine/engine.h"

namespace zf {

struct PlayerSyncData {
  /// The avatar's world position.
  Vector3 pos{0.0f};
  /// Direction of motion: the world direction for a field player, the raw stick direction in
  /// screen terms (x, 0, y) for a goalkeeper.
  Vector3 dir{0.0f};
  /// The facing's yaw in degrees, 0..360.
  float rot = 0.0f;
  /// Real time since the application started, in seconds.
  float timestamp = 0.0f;
};

}  // namespace zf
