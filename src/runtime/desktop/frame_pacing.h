#pragma once
// Pacing of the desktop loop when it runs without vertical sync: the loop waits for the end of
// each frame's time slot without keeping a core busy.

#include <chrono>

namespace zf::desktop {

using FrameClock = std::chrono::steady_clock;

/// How much of a wait is spun instead of slept: the system's sleep can wake this late, and the
/// frame's end should not slip by it.
inline constexpr std::chrono::microseconds kFrameSpinWindow{250};

/// Returns at `due` or just after: sleeps until kFrameSpinWindow before it, then spins (with
/// yields) for at most that window. A deadline already past returns at once.
void WaitForFrameEnd(FrameClock::time_point due);

}  // namespace zf::desktop
