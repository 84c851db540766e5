#pragma once
// The OpenGL renderer: plain data in, pixels out. It knows nothing of the game's objects;
// an integration layer walks the scene every frame and submits what it sees.
//
// A frame:  BeginFrame(view) -> SetEnvironment(env) -> Submit / SubmitParticles /
// SubmitTrail / SubmitLine -> Draw* (overlay) -> EndFrame() -> window.Swap().
//
// Overlay (UI) coordinates are pixels with the origin at the BOTTOM-LEFT corner of the
// viewport and y growing upward, the same convention as touches and WorldToScreen.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "runtime/render/environment.h"
#include "runtime/render/font.h"
#include "runtime/render/image.h"
#include "runtime/render/mesh.h"
#include "runtime/render/meshgen.h"
#include "runtime/render/particles.h"

namespace zf::render {

class Window;

/// A mesh uploaded to the renderer; 0 is none.
struct MeshId {
  std::uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(MeshId, MeshId) = default;
};

/// A texture uploaded to the renderer; 0 is none.
struct TextureId {
  std::uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(TextureId, TextureId) = default;
};

/// How one submitted mesh is shaded. All submits of one mesh with the same `transparent`
/// and `doubleSided` flags are drawn together in one instanced draw call, whatever their
/// tints, so vary the tint freely.
struct Material {
  glm::vec4 tint{1.0f};      ///< multiplies the vertex colours; alpha < 1 needs `transparent`
  glm::vec3 emissive{0.0f};  ///< added after lighting
  bool unlit = false;        ///< ignore lights and shadows (markers, labels)
  bool castsShadow = true;
  bool transparent = false;  ///< blended over the opaque scene, no depth writes
  bool doubleSided = false;  ///< no back-face culling (flat quads seen from both sides)
  /// A surface the rest stands on or in front of (the ground): drawn after the other opaque
  /// meshes, so the pixels they cover are never shaded for it. Opaque meshes only.
  bool background = false;
  /// Only cast a shadow, never drawn: a cheap stand-in for the shadow of a detailed mesh
  /// submitted with castsShadow off. Opaque meshes only.
  bool shadowOnly = false;
};

/// The camera of a frame.
struct FrameView {
  glm::mat4 view{1.0f};  ///< world to camera (see LookAtView)
  float fovYDegrees = 60.0f;
  float nearPlane = 0.1f;
  float farPlane = 400.0f;
  glm::ivec2 viewportSize{0, 0};  ///< pixels; 0 takes the window's drawable size
};

/// A rectangle in overlay pixels: `x`, `y` is its BOTTOM-LEFT corner.
struct Rect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

/// How much fragment work the renderer spends on shadows.
enum class RenderQuality {
  Automatic,  ///< Light on a software rasteriser (Mesa's llvmpipe or softpipe), Full on a GPU
  Full,       ///< the shadow map at its size, read at four filtered taps
  Light,      ///< the shadow map at most kLightShadowMapSize, read at one filtered tap
};
/// The shadow map's size at RenderQuality::Light.
inline constexpr int kLightShadowMapSize = 1024;

struct RendererOptions {
  int shadowMapSize = 2048;
  RenderQuality quality = RenderQuality::Automatic;
  bool loadFonts = true;  ///< bake DejaVu Sans at creation (a missing font is logged, text is then skipped)
  /// All glyphs at creation, or the ASCII ones and the rest over the first frames (the
  /// browser, which shows its first frame sooner so).
  GlyphBaking glyphBaking = GlyphBaking::All;
  /// Finish each pass before the next one starts and time it (FrameStats::passMilliseconds).
  /// For measuring only: waiting on the GPU between passes makes the whole frame slower.
  bool timePasses = false;
};

/// The passes of a frame, in the order they run.
enum class FramePass { Shadows, Opaque, Sky, Blended, Overlay, Present };
inline constexpr int kFramePassCount = 6;
/// The pass's name as the frame statistics print it ("shadows", "opaque", ...).
const char* FramePassName(FramePass pass);

/// What the last finished frame cost.
struct FrameStats {
  int drawCalls = 0;         ///< every GL draw call of the frame
  int sceneDrawCalls = 0;    ///< instanced mesh draws of the main pass
  int shadowDrawCalls = 0;   ///< instanced mesh draws into the shadow map
  int overlayDrawCalls = 0;  ///< overlay batches
  int instances = 0;         ///< meshes submitted: drawn, or culled
  int culled = 0;            ///< submitted meshes outside the camera's view (still casting shadows)
  int triangles = 0;         ///< in the main pass
  int shadowTriangles = 0;   ///< drawn into the shadow map
  int particles = 0;
  int programChanges = 0;  ///< shader programs bound
  int textureBinds = 0;    ///< textures bound
  /// Wall time of each pass, indexed by FramePass; filled only with RendererOptions::timePasses.
  double passMilliseconds[kFramePassCount] = {};
};

class Renderer {
 public:
  /// A renderer drawing into a window's context (a hidden window serves for headless
  /// use). Logs and returns null when the shaders or buffers cannot be made.
  static std::unique_ptr<Renderer> Create(Window& window, const RendererOptions& options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Uploads a mesh for drawing. Logs and returns 0 for an invalid mesh (see ValidateMesh).
  MeshId UploadMesh(const MeshData& mesh);
  /// Replaces a mesh's data in place (a mesh that changes shape). False for an unknown id or invalid data.
  bool UpdateMesh(MeshId id, const MeshData& mesh);
  /// Frees a mesh; later submits of it are ignored.
  void ReleaseMesh(MeshId id);
  /// Uploads an RGBA picture. Logs and returns 0 for an empty one.
  TextureId UploadTexture(const Image& image, bool smooth = true);
  /// Loads a picture file as a texture; logs and returns 0 when it cannot be read.
  TextureId LoadTexture(const std::string& path);
  /// Frees a texture; later draws of it are skipped.
  void ReleaseTexture(TextureId id);
  /// Size of a texture in pixels ((0, 0) for an unknown id).
  glm::ivec2 TextureSize(TextureId id) const;

  /// Starts a frame with a camera. Clears everything submitted since the last frame.
  void BeginFrame(const FrameView& view);
  /// Sets the sky, fog and lights of the frame (kept from frame to frame).
  void SetEnvironment(const Environment& environment);
  /// Draws a mesh with a model matrix. Unknown ids are ignored.
  void Submit(MeshId mesh, const glm::mat4& model, const Material& material = {});
  /// Draws billboards, all particles of a frame in one draw call.
  void SubmitParticles(std::span<const Particle> particles);
  /// Draws a camera-facing ribbon through points (newest first).
  void SubmitTrail(std::span<const glm::vec3> points, const TrailStyle& style = {});
  /// Draws a one-pixel line in the world (aim lines, debugging).
  void SubmitLine(const glm::vec3& a, const glm::vec3& b, const glm::vec4& colour);

  /// Fills a rectangle, with rounded corners when cornerRadius > 0.
  void DrawRect(const Rect& rect, const glm::vec4& colour, float cornerRadius = 0.0f);
  /// Draws the outline of a rectangle `thickness` pixels wide.
  void DrawRectOutline(const Rect& rect, const glm::vec4& colour, float thickness, float cornerRadius = 0.0f);
  /// Fills a circle, or draws a ring `thickness` pixels wide inside its radius when thickness > 0.
  void DrawCircle(const glm::vec2& centre, float radius, const glm::vec4& colour, float thickness = 0.0f);
  /// Draws a texture over a rectangle; `uv` picks a part of it (v down from its top row).
  void DrawImage(TextureId texture, const Rect& rect, const glm::vec4& tint = glm::vec4(1.0f),
                 const Rect& uv = {0.0f, 0.0f, 1.0f, 1.0f});
  /// Draws text whose first baseline passes through `anchor` (its left end, centre or right
  /// end by `align`). Nothing is drawn when no font could be loaded.
  void DrawText(std::string_view text, const glm::vec2& anchor, float pixelSize, const glm::vec4& colour,
                TextAlign align = TextAlign::Left, FontWeight weight = FontWeight::Regular);
  /// Draws text centred vertically in a rectangle, aligned left, centre or right inside it.
  void DrawTextInRect(std::string_view text, const Rect& rect, float pixelSize, const glm::vec4& colour,
                      TextAlign align = TextAlign::Center, FontWeight weight = FontWeight::Regular);
  /// The size of a text as DrawText would draw it (zero without a font).
  TextMetrics MeasureText(std::string_view text, float pixelSize, FontWeight weight = FontWeight::Regular) const;
  /// Draws a flat mesh (x right, y up, see MakeIndicatorArrow) scaled by `scale` pixels per
  /// unit, turned by `rotationRadians` counter-clockwise, with its origin at `centre`.
  void DrawShape(const MeshData& shape, const glm::vec2& centre, float scale, float rotationRadians,
                 const glm::vec4& colour = glm::vec4(1.0f));
  /// Limits the overlay draws that follow to a rectangle (nested clips intersect).
  void PushClip(const Rect& rect);
  /// Ends the innermost PushClip.
  void PopClip();

  /// Renders everything submitted: shadows, the lit scene, sky, trails, particles, then the
  /// overlay; and shows it in the window's back buffer (Window::Swap presents it).
  void EndFrame();
  /// The finished frame's pixels (rows from the top, as in a picture file).
  Image ReadPixels() const;
  /// Writes the finished frame to a PNG file; logs and returns false on failure.
  bool SavePng(const std::string& path) const;

  /// Counters of the last finished frame.
  const FrameStats& Stats() const;
  /// The viewport of the current frame in pixels.
  glm::ivec2 ViewportSize() const;
  /// Projection times view of the current frame (for WorldToScreen).
  const glm::mat4& ViewProjection() const;
  /// True when text can be drawn.
  bool HasFont() const;
  /// The quality in use: Full or Light (Automatic is decided at creation).
  RenderQuality Quality() const;
  /// The shadow map's size in use.
  int ShadowMapSize() const;

 private:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zf::render
