#pragma once
// A snapshot of the ball as the client that simulates it sends it to the room server.

#include "engine/engine.h"

namespace zf {

struct BallSyncData {
  /// World position.
  Vector3 pos{0.0f};
  /// World units per second.
  Vector3 velocity{0.0f};
  Quaternion rot{1.0f, 0.0f, 0.0f, 0.0f};
  /// The sender's real time since its start, in seconds; -1 orders every receiver to reset the
  /// ball to `pos`, at rest.
  float timestamp = 0.0f;
};

}  // namespace zf
