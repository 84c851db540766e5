// The grid that spares a character mover its sweep in the open: it must answer exactly what
// testing every box answers, for boxes and queries of every size, inside and outside the grid.

#include "runtime/physics/blocker_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zf::testing {
namespace {

using physics::BlockerGrid;

// The slow, direct answer that the grid is compared with. Boxes that merely touch count as
// overlapping. Boxes owned by self are skipped, so a null self skips those without an owner. The
// test asks whether any axis separates the two, and since comparisons with NaN are false, a NaN
// bound never separates.
bool Plain(const std::vector<BlockerGrid::Box>& boxes, const Vector3& lo, const Vector3& hi, const void* self) {
  for (const BlockerGrid::Box& b : boxes)
    if (b.owner != self &&
        !(b.hi.x < lo.x || b.lo.x > hi.x || b.hi.y < lo.y || b.lo.y > hi.y || b.hi.z < lo.z || b.lo.z > hi.z))
      return true;
  return false;
}

// A pitch like the match's: four long walls, a lid, and goal frames of thin boxes, plus
// random small boxes; `extra` more than 64 boxes makes the grid use several words a cell.
std::vector<BlockerGrid::Box> Pitch(std::mt19937& rng, int extra, const std::vector<int>& owners) {
  // Owners are told apart by address, not by value, so the vector must outlive the boxes. It needs
  // at least four entries.
  std::vector<BlockerGrid::Box> boxes = {
      {{-27.0f, 0.0f, -17.0f}, {27.0f, 8.0f, -16.0f}, &owners[0]},
      {{-27.0f, 0.0f, 16.0f}, {27.0f, 8.0f, 17.0f}, &owners[0]},
      {{-27.0f, 0.0f, -17.0f}, {-26.0f, 8.0f, 17.0f}, &owners[1]},
      {{26.0f, 0.0f, -17.0f}, {27.0f, 8.0f, 17.0f}, &owners[1]},
      {{-26.0f, 8.0f, -16.0f}, {26.0f, 8.5f, 16.0f}, &owners[2]},
  };
  // Four posts at x = ±22 and z = ±3.7, each 0.2 wide and 2.4 high, bring the fixed boxes to 9.
  for (float s : {-1.0f, 1.0f})
    for (float z : {-3.7f, 3.7f})
      boxes.push_back({{s * 22.0f - 0.1f, 0.0f, z - 0.1f}, {s * 22.0f + 0.1f, 2.4f, z + 0.1f}, &owners[3]});
  std::uniform_real_distribution<float> at(-30.0f, 30.0f);
  std::uniform_real_distribution<float> size(0.0f, 3.0f);
  std::uniform_int_distribution<size_t> owner(0, owners.size() - 1);
  for (int i = 0; i < extra; ++i) {
    // The height is scaled to between -3 and 3, which keeps the boxes near the ground where the
    // queries are. A side may come out as 0.
    const Vector3 lo(at(rng), at(rng) * 0.1f, at(rng));
    boxes.push_back({lo, lo + Vector3(size(rng), size(rng), size(rng)), &owners[owner(rng)]});
  }
  return boxes;
}

TEST(BlockerGrid, AnswersAsTestingEveryBoxDoes) {
  const std::vector<int> owners(6);
  struct Case {
    const char* what;
    int extraBoxes;
    float reach;
    float querySize;  // largest side of the random queries
    float spread;     // query corners fall within ±spread
  } cases[] = {
      {"match scene, avatar-sized queries", 0, 1.5f, 3.0f, 30.0f},
      {"match scene, queries wider than the grid's reach", 0, 1.5f, 12.0f, 30.0f},
      {"queries far outside the grid", 0, 1.5f, 3.0f, 400.0f},
      {"many boxes, several words a cell", 150, 1.5f, 3.0f, 30.0f},
      {"no reach: every query is the wide kind", 40, 0.0f, 2.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixed seed repeats the same sequence on each run, so the query number in a failure can
    // be found again.
    std::mt19937 rng(7);
    const std::vector<BlockerGrid::Box> boxes = Pitch(rng, c.extraBoxes, owners);
    BlockerGrid grid;
    grid.Build(boxes, c.reach);
    std::uniform_real_distribution<float> at(-c.spread, c.spread);
    std::uniform_real_distribution<float> size(0.0f, c.querySize);
    std::uniform_real_distribution<float> height(-1.0f, 10.0f);
    // -1 stands for a null self, which skips nothing here because each box has an owner. Owners 4
    // and 5 have none of the fixed boxes, only random ones.
    std::uniform_int_distribution<int> who(-1, static_cast<int>(owners.size()) - 1);
    int blocked = 0;
    for (int i = 0; i < 20000; ++i) {
      const Vector3 lo(at(rng), height(rng), at(rng));
      const Vector3 hi = lo + Vector3(size(rng), size(rng), size(rng));
      const int w = who(rng);
      const void* self = w < 0 ? nullptr : &owners[static_cast<size_t>(w)];
      const bool expected = Plain(boxes, lo, hi, self);
      ASSERT_EQ(grid.AnyOverlap(lo, hi, self), expected) << "query " << i;
      blocked += expected;
    }
    EXPECT_GT(blocked, 10);  // the cases reach the boxes, not only open ground
  }
}

TEST(BlockerGrid, TouchingEdgesReversedAndNonFiniteQueries) {
  const std::vector<int> owners(6);
  std::mt19937 rng(3);
  const std::vector<BlockerGrid::Box> boxes = Pitch(rng, 0, owners);
  BlockerGrid grid;
  grid.Build(boxes, 1.5f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The wall from x = 26 to 27 gives the edge cases: a query ending at exactly 26 overlaps it, one
  // ending a float step below does not. A reversed query has lo above hi; with lo.x 26.8 and hi.x
  // 26.2 neither side of the wall separates it, so it still counts as an overlap.
  struct Query {
    const char* what;
    Vector3 lo, hi;
  } queries[] = {
      {"touching a wall's face", {24.0f, 0.5f, 0.0f}, {26.0f, 2.5f, 1.0f}},
      {"a hair short of it", {24.0f, 0.5f, 0.0f}, {std::nextafter(26.0f, 0.0f), 2.5f, 1.0f}},
      {"touching a post from outside the wall", {21.9f, 2.4f, 3.6f}, {21.9f, 3.0f, 3.6f}},
      {"touching the lid from below", {0.0f, 7.0f, 0.0f}, {1.0f, 8.0f, 1.0f}},
      {"a hair under the lid", {0.0f, 7.0f, 0.0f}, {1.0f, std::nextafter(8.0f, 0.0f), 1.0f}},
      {"reversed inside a wall", {26.8f, 5.0f, 0.5f}, {26.2f, 4.0f, -0.5f}},
      {"reversed in the open", {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
      {"infinite", {-inf, 0.0f, -inf}, {inf, 1.0f, inf}},
      {"NaN height", {0.0f, nan, 0.0f}, {1.0f, nan, 1.0f}},
      {"NaN everywhere", {nan, nan, nan}, {nan, nan, nan}},
  };
  // The second self owns the end walls beyond x = ±26, so the queries that reach them are repeated
  // with those walls ignored.
  for (const Query& q : queries)
    for (const void* self : {static_cast<const void*>(nullptr), static_cast<const void*>(&owners[1])})
      EXPECT_EQ(grid.AnyOverlap(q.lo, q.hi, self), Plain(boxes, q.lo, q.hi, self)) << q.what;
}

TEST(BlockerGrid, BoxesWithoutFiniteBoundsAndAnEmptyGrid) {
  const int owner = 0;
  const float inf = std::numeric_limits<float>::infinity();
  BlockerGrid grid;
  grid.Build({}, 1.5f);
  EXPECT_FALSE(grid.AnyOverlap(Vector3(0.0f), Vector3(1.0f), nullptr));

  const std::vector<BlockerGrid::Box> boxes = {{{-inf, -1.0f, -inf}, {inf, 0.0f, inf}, &owner},
                                               {{5.0f, 0.0f, 5.0f}, {6.0f, 1.0f, 6.0f}, nullptr}};
  // Builds again on the grid that was empty above, so the new boxes have to take effect.
  grid.Build(boxes, 1.5f);
  for (const Vector3& lo : {Vector3(0.0f, -0.5f, 0.0f), Vector3(100.0f, 0.5f, -100.0f), Vector3(5.5f, 0.5f, 5.5f)}) {
    const Vector3 hi = lo + Vector3(0.5f);
    EXPECT_EQ(grid.AnyOverlap(lo, hi, nullptr), Plain(boxes, lo, hi, nullptr));
    // At (5.5, 0.5, 5.5) the second box, which has no owner, is skipped for a null self and hit
    // for &owner. The first box ends at y = 0, below that query, so the two answers are false and
    // true.
    EXPECT_EQ(grid.AnyOverlap(lo, hi, &owner), Plain(boxes, lo, hi, &owner));
  }
}

}  // namespace
}  // namespace zf::testing
