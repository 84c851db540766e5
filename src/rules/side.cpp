/*
 * Streams a side as the name `ToString` gives it.
 */
#include "rules/side.h"

#include <ostream>

namespace zf {

std::ostream& operator<<(std::ostream& out, Side side) { return out << ToString(side); }

}  // namespace zf
