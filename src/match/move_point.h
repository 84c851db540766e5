#pragma once
// A marker on the pitch that the bots choose positions among.

#include <string>

#include "engine/engine.h"

namespace zf {

class MovePoint : public Component {
 public:
  /// Game time at which a bot last chose this point; 0 = never.
  double lastTakenTime = 0.0;
  /// The side the point is labelled with: "Red", "Blue" or "".
  std::string team;
};

}  // namespace zf
