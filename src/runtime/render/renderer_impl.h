#pragma once
// The renderer's GL state, shared by its .cpp files. Internal: includes OpenGL.
#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include <epoxy/gl.h>

#include "runtime/render/renderer.h"

namespace zf::render {

namespace detail {

// A sphere round a piece of a mesh, in the mesh's own space.
struct Sphere {
  glm::vec3 centre{0.0f};
  float radius = 0.0f;
};

// A run of a big mesh's index buffer whose triangles lie close together, so the part of the
// mesh off screen can be left out of a draw.
struct MeshChunk {
  GLsizei firstIndex = 0;
  GLsizei indexCount = 0;
  Sphere bounds;
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  GLenum primitive = GL_TRIANGLES;
  int triangles = 0;
  bool alive = false;
  Sphere bounds;                  // the whole mesh
  std::vector<MeshChunk> chunks;  // empty for a mesh drawn whole
};

// The six planes of the camera's frustum in world space (inside: dot(n, p) + d >= 0).
struct Frustum {
  glm::vec4 planes[6];
  bool Sees(const glm::vec3& centre, float radius) const;
};

struct GpuTexture {
  GLuint id = 0;
  int width = 0, height = 0;
};

// One instance as the mesh shader reads it (attributes 4..12).
struct GpuInstance {
  glm::mat4 model;
  glm::vec4 tint;
  glm::vec4 emissive;  // w = 1 for unlit
  glm::mat3 normal;    // inverse transpose of the model's 3x3 part
};

struct Submitted {
  std::uint64_t key;  // pass flags in the high bits, mesh index below: sorting groups the draws
  std::uint32_t mesh;
  bool castsShadow;
  bool inView;   // inside the camera's frustum; one outside it may still cast a shadow into view
  Sphere world;  // its bounds in the world
  GpuInstance instance;
};

struct GpuParticle {
  glm::vec4 positionSize;
  glm::vec4 colour;
  glm::vec2 rotationShape;
};

struct ColourVertex {
  glm::vec3 position;
  glm::vec4 colour;
};

struct OverlayVertex {
  glm::vec2 position;
  glm::vec2 uv;
  glm::vec2 local;
  glm::vec4 params;
  std::uint8_t colour[4];
};

struct OverlayBatch {
  GLuint texture = 0;
  bool clipped = false;
  Rect clip;
  GLint first = 0;
  GLsizei count = 0;
};

}  // namespace detail

struct Renderer::Impl {
  Window* window = nullptr;
  RendererOptions options;

  std::vector<detail::GpuMesh> meshes;       // index = MeshId - 1
  std::vector<detail::GpuTexture> textures;  // index = TextureId - 1

  // The mesh program without shadows, with one tap, with four (kMeshVariants); the sky's per material.
  static constexpr int kMeshVariants = 3, kSkyVariants = 4;
  GLuint meshPrograms[kMeshVariants] = {}, skyPrograms[kSkyVariants] = {};
  GLuint shadowProgram = 0, particleProgram = 0, colourProgram = 0, overlayProgram = 0;
  GLuint instanceBuffer = 0;
  GLuint emptyVao = 0;
  GLuint particleVao = 0, particleCorners = 0, particleBuffer = 0;
  GLuint colourVao = 0, colourBuffer = 0;
  GLuint overlayVao = 0, overlayBuffer = 0;
  GLuint shadowFbo = 0, shadowTexture = 0;
  GLuint sceneFbo = 0, sceneColour = 0, sceneDepth = 0;
  glm::ivec2 sceneSize{0, 0};
  // The last frame went straight into the shown window's back buffer (no target, no blit).
  bool drewToWindow = false;
  int windowDepthBits = -1;  // of the window's own framebuffer; -1 until asked
  GLuint fontTexture = 0;
  GLuint whiteTexture = 0;
  GLuint skyNoiseTexture = 0;
  std::unique_ptr<FontAtlas> font;

  // Uniform locations.
  struct MeshUniforms {
    GLint viewProj, lightViewProj, lightDir, lightColour, ambient, fogColour, fogDensity, cameraPos, shadowMap,
        shadowTexel;
  } meshU[kMeshVariants]{};
  GLint shadowLightViewProj = -1;
  struct SkyUniforms {
    GLint invViewProj, sunDir, fogColour, time, noise;
  } skyU[kSkyVariants]{};
  GLint particleView = -1, particleProj = -1;
  struct {
    GLint viewProj, fogColour, fogDensity, cameraPos;
  } colourU{};
  GLint overlayScreen = -1, overlayTexture = -1;

  // The frame being built.
  bool inFrame = false;
  FrameView view;
  glm::ivec2 viewport{1, 1};
  glm::mat4 projection{1.0f};
  glm::mat4 viewProj{1.0f};
  glm::vec3 cameraPos{0.0f};
  Environment environment;
  detail::Frustum frustum;
  std::vector<detail::Submitted> submitted;
  std::vector<detail::Submitted> inView;  // the submits the camera sees, in draw order
  std::vector<detail::Submitted> casterScratch;
  std::vector<detail::GpuInstance> instanceScratch;
  std::vector<detail::GpuParticle> particles;
  std::vector<detail::ColourVertex> trailVertices;
  std::vector<detail::ColourVertex> lineVertices;
  std::vector<detail::OverlayVertex> overlayVertices;
  std::vector<detail::OverlayBatch> overlayBatches;
  std::vector<Rect> clipStack;
  std::vector<GlyphQuad> glyphScratch;
  FrameStats stats;
  FrameStats building;
  std::chrono::steady_clock::time_point passStart;

  bool Init();
  void Destroy();
  bool EnsureSceneTarget(glm::ivec2 size);
  const detail::GpuMesh* MeshOf(MeshId id) const;
  GLuint TextureOf(TextureId id) const;

  // State changes, counted.
  void UseProgram(GLuint program);
  void BindTexture(GLuint texture);
  /// With timePasses: waits for the pass to finish and records its time.
  void EndPass(FramePass pass);

  // Passes.
  void DrawInstances(std::span<const detail::Submitted> list, std::size_t baseIndex, bool shadowPass, int& calls);
  /// Whether the shadow of a caster outside the view can fall inside it.
  bool ShadowReachesView(const detail::Sphere& caster, const glm::vec3& light) const;
  /// Draws one instance of a chunked mesh: only its chunks in view, neighbours merged.
  void DrawChunks(const detail::GpuMesh& mesh, const detail::Submitted& sub, int& calls);
  void RenderScene(const glm::mat4& lightViewProj, bool shadows);
  void RenderOverlay();

  // Overlay helpers.
  void OverlayQuad(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& uv0, const glm::vec2& uv1,
                   const glm::vec4& params, const glm::vec4& colour, GLuint texture, const glm::vec2& localCentre,
                   float outline = 0.0f);
  void OverlayTriangle(const glm::vec2 p[3], const glm::vec4& colour);
  detail::OverlayBatch& BatchFor(GLuint texture);
};

}  // namespace zf::render
