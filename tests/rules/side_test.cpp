#include "rules/side.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zf {

TEST(Side, NamesGoOutAndComeBackAsTheSameSide) {
  for (const Side side : kSides) {
    EXPECT_EQ(ParseSide(ToString(side)), side);
    EXPECT_NE(Opposite(side), side);
    EXPECT_EQ(Opposite(Opposite(side)), side);
  }
  EXPECT_EQ(ToString(Side::Red), "Red");
  EXPECT_EQ(ToString(Side::Blue), "Blue");
  EXPECT_EQ(SideName(std::optional<Side>()), "") << "no side writes nothing";
  std::ostringstream out;
  out << Side::Blue;
  EXPECT_EQ(out.str(), "Blue");
}

TEST(Side, AnyOtherNameFromOutsideIsNoSide) {
  // The room, a stored file or a report from another process may name anything: only the
  // exact names are sides, so a bad entry changes nobody's side.
  for (const char* name : {"", "red", "BLUE", "Green", "Red ", " Blue", "Redd"})
    EXPECT_EQ(ParseSide(name), std::nullopt) << '"' << name << '"';
}

}  // namespace zf
