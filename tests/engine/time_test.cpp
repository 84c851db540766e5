#include <gtest/gtest.h>

#include "engine/engine.h"

namespace zf {
namespace {

// The game clock sums float frame times, so a stamp taken on one frame and a moment a whole
// number of frames later differ by the lock give or take rounding. The lock comparison must
// answer by the frames, never by the rounding.
TEST(TimingLocks, ALockOfWholeFramesOpensOnItsFrameWhateverTheRounding) {
  // Locks as the game writes them, and frame lengths that divide them: some frame lengths are
  // a hair short as floats (0.02, 0.01), others a hair long (1/60).
  const struct {
    double frame;
    double lock;
    int lockFrames;
  } cases[] = {{1.0 / 60.0, 0.5, 30}, {1.0 / 60.0, 1.25, 75}, {0.02, 1.0, 50}, {0.01, 0.5, 50}, {0.02, 0.1, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", lock " << c.lock);
    World world;
    world.time().SetFixedDeltaTime(0.0f);
    for (int warm = 0; warm < 17; ++warm) world.Step(c.frame);  // a stamp that is not at 0
    const double stamp = world.time().gameTime();
    for (int f = 1; f <= c.lockFrames + 1; ++f) {
      world.Step(c.frame);
      const double now = world.time().gameTime();
      EXPECT_EQ(ElapsedAtLeast(now, stamp, c.lock), f >= c.lockFrames) << "after " << f << " frames";
      EXPECT_EQ(ElapsedMoreThan(now, stamp, c.lock), f > c.lockFrames) << "after " << f << " frames";
    }
  }
}

TEST(TimingLocks, WithinTheToleranceAMomentCountsAsTheLockItself) {
  // Within the tolerance a moment counts as the lock itself; beyond it, as before or after.
  EXPECT_TRUE(ElapsedAtLeast(10.5 - kClockTolerance / 2, 10.0, 0.5));
  EXPECT_FALSE(ElapsedAtLeast(10.5 - kClockTolerance * 2, 10.0, 0.5));
  EXPECT_FALSE(ElapsedMoreThan(10.5 + kClockTolerance / 2, 10.0, 0.5));
  EXPECT_TRUE(ElapsedMoreThan(10.5 + kClockTolerance * 2, 10.0, 0.5));
}

}  // namespace
}  // namespace zf
