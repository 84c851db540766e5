#pragma once
// The window's SDL events handed to the input mapper as plain events: keys, the mouse, the
// fingers of a touchscreen, game controllers and typed text. What the app loop itself acts on
// (closing, the fullscreen key, focus) comes back in a PumpResult.

#include <memory>
#include <optional>

#include "platform/input.h"

namespace zf {

class InputMapper;

namespace render {
class Window;
}

struct PumpResult {
  /// The window was closed (or the system asked the app to quit).
  bool quit = false;
  /// F11 was pressed.
  bool toggleFullscreen = false;
  /// Set when the window gained (true) or lost (false) the keyboard focus.
  std::optional<bool> focus;
  /// Set when the window was minimised (true) or restored (false).
  std::optional<bool> minimized;
};

/// The game's key for an SDL scancode; Key::Count for a key the game does not read.
Key KeyFromScancode(int scancode);

class SdlEventPump {
 public:
  /// Starts text input and the game controller subsystem for `window`'s events.
  SdlEventPump(render::Window& window, InputMapper& input);
  /// Closes the opened controllers.
  ~SdlEventPump();
  SdlEventPump(const SdlEventPump&) = delete;
  SdlEventPump& operator=(const SdlEventPump&) = delete;

  /// Takes every pending event, feeds the mapper, and keeps the cursor captured while the
  /// mapper is in mouse-look mode. Call once per frame before the mapper's BeginFrame.
  PumpResult Pump();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zf
