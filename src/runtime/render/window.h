#pragma once
// The game's window and its OpenGL 3.3 core context. Works on a display (X11, Xvfb) and
// without one: with no DISPLAY or WAYLAND_DISPLAY set, SDL's "offscreen" video driver
// renders through EGL and Mesa's software OpenGL.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

namespace zf::render {

struct WindowOptions {
  int width = 1280;
  int height = 720;
  std::string title = "zanfara";
  bool resizable = true;
  bool hidden = false;  ///< never shown: screenshots and tests
  bool vsync = false;   ///< the game paces itself at 60 frames per second
  bool fullscreen = false;
};

/// A window with a current OpenGL context. Event polling belongs to the input layer,
/// which reaches the SDL window through window_native.h.
class Window {
 public:
  /// Opens a window. Falls back to the offscreen driver when the display cannot be opened.
  /// Logs and returns null when no OpenGL 3.3 context can be made.
  static std::unique_ptr<Window> Create(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Size in screen coordinates.
  glm::ivec2 Size() const;
  /// Size of the drawable in pixels (larger than Size on high-density displays).
  glm::ivec2 DrawableSize() const;
  /// Enters or leaves desktop fullscreen. Returns false (and logs) when the system refuses.
  bool SetFullscreen(bool fullscreen);
  /// True while fullscreen.
  bool IsFullscreen() const;
  /// True while the window is shown on a display (false for a hidden one).
  bool IsShown() const;
  /// Turns vertical sync on or off (as far as the driver allows).
  void SetVsync(bool vsync);
  /// Shows the finished frame.
  void Swap();
  /// Makes this window's context current on the calling thread.
  void MakeCurrent();
  /// The SDL video driver in use ("x11", "wayland", "offscreen", ...).
  std::string VideoDriver() const;
  /// The OpenGL version and renderer strings, e.g. "4.5 (Core Profile) Mesa 22.3.6 / llvmpipe".
  std::string GlDescription() const;

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend struct WindowAccess;
};

}  // namespace zf::render
