#pragma once
// Process-wide values shared by the menu and the room session: the chosen room server region.

#include <string>
#include <vector>

namespace zf {

struct SharedStorage {
  /// The chosen room server region: an index into `regions`. Also selects the room server
  /// address and is the first digit of a room's invite code.
  static inline int regionIndex = 0;
  /// Region codes shown to the user for indices 0 to 3.
  static inline const std::vector<std::string> regions{"EU", "US", "SA", "AS"};
};

}  // namespace zf
