#pragma once
// The desktop event pump's input half: SDL's keyboard, mouse, touch, text and game-controller
// events handed to the input mapper as its plain events. Only this file's .cpp includes SDL.

#include <memory>

#include "platform/input.h"

union SDL_Event;

namespace zf {

class InputMapper;

class SdlInput {
 public:
  explicit SdlInput(InputMapper& mapper);
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  /// Feeds one event to the mapper. Returns true when it was an input event (key, text, mouse,
  /// finger, game controller, or the window's focus and size, which input follows); the caller
  /// handles the rest (quit, other window events). Game controllers are opened as they are
  /// plugged in (SDL must be initialised with its game-controller subsystem).
  bool Handle(const SDL_Event& event);
  /// Captures the cursor while the mapper is in mouse look, and frees it otherwise. Call once
  /// per frame.
  void SyncMouseCapture();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The game's key for an SDL scancode (a physical key), or Key::Count for a key the game does
/// not read.
Key KeyFromSdlScancode(int scancode);

}  // namespace zf
