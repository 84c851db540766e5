#pragma once
// A marker on the pitch that the bots choose positions among.

#include <optional>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class MovePoint : public Component {
 public:
  /// Game time at which a bot last chose this point; 0 = never.
  double lastTakenTime = 0.0;
  /// The side the point is labelled with, or none.
  std::optional<Side> team;
};

}  // namespace zf
