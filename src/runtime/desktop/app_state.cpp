/*
 * Turns window events into focus and pause events for the world in two steps: ReadWindowEvent
 * folds a batch into one AppStateChange, where a later event overwrites an earlier one, and Apply
 * compares the result with what it last sent.
 */
#include "runtime/desktop/app_state.h"

#include <SDL2/SDL.h>

#include "engine/engine.h"

namespace zf {

void ReadWindowEvent(int windowEvent, AppStateChange& change) {
  switch (windowEvent) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      change.focused = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      change.focused = false;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      change.minimized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      change.minimized = false;
      break;
    default:
      break;
  }
}

void AppStateRelay::Apply(World& world, const AppStateChange& change) {
  // `focused_` starts unset, so the first focus report is sent whichever way it goes.
  if (change.focused && change.focused != focused_) {
    focused_ = change.focused;
    world.SendApplicationFocus(*focused_);
  }
  if (change.minimized && *change.minimized != minimized_) {
    minimized_ = *change.minimized;
    world.SendApplicationPause(minimized_);
  }
}

}  // namespace zf
