#include <gtest/gtest.h>

#include <time.h>

#include "runtime/desktop/frame_pacing.h"

namespace zf::desktop {
namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A frame slot is waited out asleep: the loop must neither return early nor keep the core busy
// (the waiting thread's own processor time stays a small part of the wait, however loaded the
// machine is, since a loaded machine only runs it less).
TEST(FramePacing, WaitsOutTheSlotAsleepAndNeverReturnsEarly) {
  for (int ms : {5, 30}) {
    SCOPED_TRACE(ms);
    const double cpuBefore = ThreadCpuSeconds();
    const auto due = FrameClock::now() + std::chrono::milliseconds(ms);
    WaitForFrameEnd(due);
    EXPECT_GE(FrameClock::now(), due);
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.002 + ms * 1e-3 * 0.1);
  }
}

TEST(FramePacing, APastDeadlineReturnsAtOnce) {
  const double cpuBefore = ThreadCpuSeconds();
  WaitForFrameEnd(FrameClock::now() - std::chrono::milliseconds(5));
  EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.001);
}

}  // namespace
}  // namespace zf::desktop
