/*
 * Holds the calling thread until a deadline, first asleep, then yielding.
 */
#include "runtime/desktop/frame_pacing.h"

#include <thread>

namespace zf::desktop {

void WaitForFrameEnd(FrameClock::time_point due) {
  const auto wake = due - kFrameSpinWindow;
  // With 5 ms left it sleeps about 4.75 ms; with 0.2 ms left it skips the sleep.
  if (FrameClock::now() < wake) std::this_thread::sleep_until(wake);
  while (FrameClock::now() < due) std::this_thread::yield();
}

}  // namespace zf::desktop
