#pragma once
// The ball's link to the room server: online, the client that simulates the ball sends its
// snapshots and the others follow them. This is the part the ball uses offline, the time of the
// last kick; the snapshots themselves are built with the room client later.

#include "engine/engine.h"

namespace zf {

class BallNetwork : public Component {
 public:
  /// Game time of the last kick of the ball (written by the ball on every kick).
  double lastKickTime = 0.0;
};

}  // namespace zf
