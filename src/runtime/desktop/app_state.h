#pragma once
// The window's state as the game sees it: minimising the window pauses the app and restoring
// it resumes it; focus lost and gained are the app's focus events. Each change reaches the
// components once, however many window events announce it.

#include <optional>

namespace zf {

class World;

/// What a batch of window events changed; unset fields did not change.
struct AppStateChange {
  std::optional<bool> focused;
  std::optional<bool> minimized;
};

/// Reads one window event (an SDL_WINDOWEVENT_* code) into `change`; other codes change nothing.
/// Hidden counts as minimised, and shown, restored or maximised as no longer minimised.
void ReadWindowEvent(int windowEvent, AppStateChange& change);

class AppStateRelay {
 public:
  /// Sends the world a pause event when the minimised state changed and a focus event when
  /// the focus changed (focus first, as the window reports it).
  void Apply(World& world, const AppStateChange& change);
  /// True while the window is minimised (the game skips drawing then).
  bool minimized() const { return minimized_; }

 private:
  std::optional<bool> focused_;
  bool minimized_ = false;
};

}  // namespace zf
