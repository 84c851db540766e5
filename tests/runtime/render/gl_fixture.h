#pragma once
// One hidden window and renderer per test process (each GL test runs in its own process
// under ctest), and helpers that read properties of rendered pictures.
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec3.hpp>

#include "runtime/render/renderer.h"
#include "runtime/render/window.h"

namespace zf::render::testing {

struct GlContext {
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
};

/// The process's shared context; empty when no OpenGL 3.3 context can be made here.
inline GlContext& SharedGl() {
  static GlContext gl = [] {
    GlContext c;
    WindowOptions o;
    o.width = 320;
    o.height = 180;
    o.hidden = true;
    o.resizable = false;
    o.title = "zf_render_tests";
    c.window = Window::Create(o);
    if (c.window) c.renderer = Renderer::Create(*c.window);
    return c;
  }();
  return gl;
}

/// A test that needs the GL context; skipped (with the reason) when there is none.
class RenderTest : public ::testing::Test {
 protected:
  static constexpr glm::ivec2 kViewport{320, 180};
  void SetUp() override {
    if (!SharedGl().renderer) GTEST_SKIP() << "no OpenGL 3.3 context can be created on this machine";
  }
  Renderer& R() { return *SharedGl().renderer; }
  Window& W() { return *SharedGl().window; }
  static FrameView ViewFrom(const glm::vec3& eye, const glm::vec3& target, float fov = 60.0f) {
    FrameView v;
    v.view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
    v.fovYDegrees = fov;
    v.viewportSize = kViewport;
    return v;
  }
};

/// A rectangle of pixels in overlay coordinates (bottom-left origin), x1 and y1 excluded.
struct Region {
  int x0, y0, x1, y1;
};

/// Calls `f` with the colour (0..1) of each pixel of a region of a picture.
inline void ForEachPixel(const Image& image, const Region& r, const std::function<void(const glm::vec4&)>& f) {
  for (int y = std::max(r.y0, 0); y < std::min(r.y1, image.height); ++y) {
    for (int x = std::max(r.x0, 0); x < std::min(r.x1, image.width); ++x) {
      const glm::u8vec4 p = image.Pixel(x, image.height - 1 - y);
      f(glm::vec4(p) / 255.0f);
    }
  }
}

inline glm::vec3 MeanColour(const Image& image, const Region& r) {
  glm::vec3 sum(0.0f);
  int n = 0;
  ForEachPixel(image, r, [&](const glm::vec4& c) {
    sum += glm::vec3(c);
    ++n;
  });
  return n > 0 ? sum / static_cast<float>(n) : sum;
}

inline int CountPixels(const Image& image, const Region& r, const std::function<bool(const glm::vec4&)>& pred) {
  int n = 0;
  ForEachPixel(image, r, [&](const glm::vec4& c) { n += pred(c) ? 1 : 0; });
  return n;
}

inline float Luminance(const glm::vec3& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

}  // namespace zf::render::testing
