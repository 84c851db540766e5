#pragma once
// The SDL handles behind a Window, for the desktop input layer (events, text input, mouse
// capture). Not for game code: only runtime/desktop includes this.
struct SDL_Window;

namespace zf::render {

class Window;

/// The SDL window of a Window (null never; the Window owns it).
SDL_Window* NativeWindow(Window& window);
/// The SDL OpenGL context (an SDL_GLContext) of a Window.
void* NativeGlContext(Window& window);

}  // namespace zf::render
