/*
 * Opens an SDL window with an OpenGL context and wraps the calls made on the pair. Window::Create
 * starts SDL's video part first, falling back to offscreen rendering, then sets the context
 * attributes, makes the window, makes the context and checks its version. A failure at one of
 * these steps is logged and gives null. The other methods pass straight to SDL or OpenGL through
 * the handles in Impl, and the free functions at the end lend those handles out.
 */
#include "runtime/render/window.h"

#include <cstdlib>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "runtime/render/render_log.h"
#include "runtime/render/window_native.h"

namespace zf::render {

// Owns one start of SDL's video part together with both handles, so it may only be built after
// InitVideo has succeeded. The context goes before its window, and the video part last. The null
// checks let Create return early with a half-built Impl and still clean up.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ~Impl() {
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

struct WindowAccess {
  static Window::Impl& Of(Window& w) { return *w.impl_; }
};

namespace {

// A variable that is set but empty counts as no display.
bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wl != nullptr && *wl != '\0');
}

// Tries at most two drivers and leaves its choice in the process environment, where later windows
// find it.
bool InitVideo() {
  // Without a display the offscreen driver renders through EGL; a driver chosen by the
  // user's environment is kept.
  if (!HasDisplay()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  // Copied now, because the second attempt below can replace SDL's error text.
  const std::string firstError = SDL_GetError();
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Offscreen was already the driver that failed, so a second try would only repeat it.
  if (driver != nullptr && std::string(driver) == "offscreen") {
    detail::LogError("cannot start SDL video: " + firstError);
    return false;
  }
  detail::LogWarning("cannot open the display (" + firstError + "), rendering offscreen instead");
  // The last argument 1 overwrites a driver named in the environment, unlike the 0 above.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  detail::LogError(std::string("cannot start SDL video offscreen either: ") + SDL_GetError());
  return false;
}

}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::Create(const WindowOptions& options) {
  if (!InitVideo()) return nullptr;
  auto impl = std::make_unique<Impl>();
  // Attributes are global to SDL and read when the window and context are made, so old values are
  // cleared and new ones set before that.
  SDL_GL_ResetAttributes();
#if defined(__EMSCRIPTEN__)
  // The browser's WebGL2 is OpenGL ES 3.0.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Each side falls back by itself: 0 x 600 opens as 1280 x 600.
  const int w = options.width > 0 ? options.width : 1280;
  const int h = options.height > 0 ? options.height : 720;
  impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (impl->window == nullptr) {
    detail::LogError(std::string("cannot create the window: ") + SDL_GetError());
    return nullptr;
  }
  impl->context = SDL_GL_CreateContext(impl->window);
  if (impl->context == nullptr) {
    detail::LogError(std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
    return nullptr;
  }
  // The version query, the swap interval and glGetString below all act on the current context.
  SDL_GL_MakeCurrent(impl->window, impl->context);
#if !defined(__EMSCRIPTEN__)
  // epoxy gives ten times the major version plus the minor, so 3.3 is 33 and 4.5 is 45.
  if (epoxy_gl_version() < 33) {
    detail::LogError("OpenGL 3.3 or newer is needed, the driver gives " + std::to_string(epoxy_gl_version()));
    return nullptr;
  }
#endif
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  // The constructor is private, which rules out std::make_unique.
  auto window = std::unique_ptr<Window>(new Window(std::move(impl)));
  detail::LogInfo("window " + std::to_string(w) + "x" + std::to_string(h) + " on " + window->VideoDriver() + ", " +
                  window->GlDescription());
  return window;
}

glm::ivec2 Window::Size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return {w, h};
}

glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  // Falls back to the window's size when SDL reports an empty drawable.
  if (w <= 0 || h <= 0) return Size();
  return {w, h};
}

bool Window::SetFullscreen(bool fullscreen) {
  if (SDL_SetWindowFullscreen(impl_->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    detail::LogWarning(std::string("fullscreen switch refused: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool Window::IsFullscreen() const {
  return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool Window::IsShown() const {
  const Uint32 flags = SDL_GetWindowFlags(impl_->window);
  return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
}

void Window::SetVsync(bool vsync) {
  // Applies to the context current on this thread, which need not be this window's.
  if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0) {
    detail::LogWarningOnce(std::string("vertical sync setting refused: ") + SDL_GetError());
  }
}

void Window::Swap() { SDL_GL_SwapWindow(impl_->window); }

void Window::MakeCurrent() { SDL_GL_MakeCurrent(impl_->window, impl_->context); }

std::string Window::VideoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d != nullptr ? d : "";
}

std::string Window::GlDescription() const {
  // glGetString can return null, for instance with no current context, and a std::string must not
  // be built from null.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " / " + (renderer ? renderer : "?");
}

// Both handles are borrowed and end with the Window.
SDL_Window* NativeWindow(Window& window) { return WindowAccess::Of(window).window; }
void* NativeGlContext(Window& window) { return WindowAccess::Of(window).context; }

}  // namespace zf::render
