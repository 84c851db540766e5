#pragma once
// The world's clocks, and the one comparison that timing locks use.

#include <cstdint>

namespace zf {

/// The world's clocks. Game time is the scaled clock: it advances by frame time, which is the
/// real duration of the frame times the time scale. Real time is unscaled seconds since start.
/// The fixed step is the game-time length of one physics step.
class Time {
 public:
  /// Seconds of game time since the world started.
  double gameTime() const { return gameTime_; }
  /// Game-time duration of the current frame (real frame duration × time scale).
  float deltaTime() const { return deltaTime_; }
  /// Real duration of the current frame.
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  /// Real seconds since the world started.
  double realTime() const { return realTime_; }
  float timeScale() const { return timeScale_; }
  /// Sets the global time scale (negative values clamp to 0).
  void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
  /// Game-time length of one physics step.
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float step) { fixedDeltaTime_ = step; }
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  int vSyncCount() const { return vSyncCount_; }
  void SetVSyncCount(int count) { vSyncCount_ = count; }
  uint64_t frameCount() const { return frameCount_; }

 private:
  friend class World;
  double gameTime_ = 0.0;
  double realTime_ = 0.0;
  float deltaTime_ = 0.0f;
  float unscaledDeltaTime_ = 0.0f;
  float timeScale_ = 1.0f;
  float fixedDeltaTime_ = 0.02f;
  int targetFrameRate_ = -1;
  int vSyncCount_ = 1;
  uint64_t frameCount_ = 0;
};

/// Timing locks compare game-time stamps when an action is tried. The game clock sums float
/// frame times, so two moments "0.1 s apart" may differ by a few nanoseconds either way; every
/// lock comparison absorbs that with this one tolerance, so a lock never depends on rounding.
inline constexpr double kClockTolerance = 1e-6;

/// True when at least `lock` seconds have passed from `stamp` to `now` ("refused while less
/// than the lock has passed" is `!ElapsedAtLeast`).
constexpr bool ElapsedAtLeast(double now, double stamp, double lock) { return now - stamp >= lock - kClockTolerance; }

/// True when strictly more than `lock` seconds have passed from `stamp` to `now`.
constexpr bool ElapsedMoreThan(double now, double stamp, double lock) { return now - stamp > lock + kClockTolerance; }

}  // namespace zf
