#include "runtime/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "runtime/render/camera.h"
#include "runtime/render/gl_program.h"
#include "runtime/render/render_log.h"
#include "runtime/render/renderer_impl.h"
#include "runtime/render/window.h"

namespace zf::render {

using detail::GpuInstance;
using detail::GpuMesh;
using detail::LogError;
using detail::LogWarningOnce;

namespace {

// Submit keys: the pass order in the high bits, then the mesh, so a sort groups instanced draws.
constexpr std::uint64_t kOpaque = 0, kOpaqueDoubleSided = 1, kTransparent = 2, kTransparentDoubleSided = 3;

std::uint64_t PassOf(std::uint64_t key) { return key >> 32; }

struct PackedVertex {
  float position[3];
  float normal[3];
  std::uint8_t colour[4];
  float uv[2];
};

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void FillMeshBuffers(GpuMesh& gpu, const MeshData& mesh) {
  std::vector<PackedVertex> vertices(mesh.positions.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    PackedVertex& v = vertices[i];
    for (int k = 0; k < 3; ++k) {
      v.position[k] = mesh.positions[i][k];
      v.normal[k] = mesh.normals[i][k];
    }
    for (int k = 0; k < 4; ++k) v.colour[k] = ToByte(mesh.colours[i][k]);
    v.uv[0] = mesh.uvs[i].x;
    v.uv[1] = mesh.uvs[i].y;
  }
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(PackedVertex)), vertices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(PackedVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PackedVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PackedVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(PackedVertex, colour)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PackedVertex, uv)));
  // The per-instance attributes are pointed into the shared instance buffer at each draw.
  for (GLuint a = 4; a <= 12; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  gpu.indexCount = static_cast<GLsizei>(mesh.indices.size());
  gpu.primitive = mesh.primitive == Primitive::Lines ? GL_LINES : GL_TRIANGLES;
  gpu.triangles = mesh.primitive == Primitive::Lines ? 0 : static_cast<int>(mesh.indices.size() / 3);
}

void PointInstances(GLuint buffer, std::size_t byteOffset) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const auto stride = static_cast<GLsizei>(sizeof(GpuInstance));
  for (GLuint c = 0; c < 4; ++c) {
    glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(byteOffset + c * 16));
  }
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(byteOffset + offsetof(GpuInstance, tint)));
  glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(byteOffset + offsetof(GpuInstance, emissive)));
  for (GLuint c = 0; c < 3; ++c) {
    glVertexAttribPointer(10 + c, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(byteOffset + offsetof(GpuInstance, normal) + c * 12));
  }
}

glm::mat4 LightViewProjection(const Environment& env) {
  glm::vec3 dir = env.keyLightDirection;
  dir = glm::length(dir) > 1e-5f ? glm::normalize(dir) : glm::vec3(0, -1, 0);
  const float r = std::max(env.shadowRadius, 1.0f);
  const glm::vec3 eye = env.shadowCentre - dir * (r * 2.0f);
  const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  return glm::ortho(-r, r, -r, r, 0.1f, r * 4.0f) * glm::lookAt(eye, env.shadowCentre, up);
}

}  // namespace

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Renderer::~Renderer() {
  if (impl_) impl_->Destroy();
}

std::unique_ptr<Renderer> Renderer::Create(Window& window, const RendererOptions& options) {
  window.MakeCurrent();
  auto impl = std::make_unique<Impl>();
  impl->window = &window;
  impl->options = options;
  if (!impl->Init()) {
    impl->Destroy();
    return nullptr;
  }
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

bool Renderer::Impl::Init() {
  meshProgram = detail::BuildProgram("mesh", detail::kMeshVertex, detail::kMeshFragment);
  shadowProgram = detail::BuildProgram("shadow", detail::kShadowVertex, detail::kShadowFragment);
  skyProgram = detail::BuildProgram("sky", detail::kSkyVertex, detail::kSkyFragment);
  particleProgram = detail::BuildProgram("particle", detail::kParticleVertex, detail::kParticleFragment);
  colourProgram = detail::BuildProgram("colour", detail::kColourVertex, detail::kColourFragment);
  overlayProgram = detail::BuildProgram("overlay", detail::kOverlayVertex, detail::kOverlayFragment);
  if (!meshProgram || !shadowProgram || !skyProgram || !particleProgram || !colourProgram || !overlayProgram) {
    LogError("the renderer's shaders could not be built");
    return false;
  }
  // A software rasteriser spends nearly all of a frame on fragments: there the shadows get
  // cheaper (a smaller map, one filtered tap instead of four), which a GPU does not need.
  if (options.quality == RenderQuality::Automatic) {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos ||
                          renderer.find("swrast") != std::string::npos;
    options.quality = software ? RenderQuality::Light : RenderQuality::Full;
  }
  if (options.quality == RenderQuality::Light)
    options.shadowMapSize = std::min(options.shadowMapSize, kLightShadowMapSize);
  const auto u = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
  meshU = {u(meshProgram, "uViewProj"),    u(meshProgram, "uLightViewProj"), u(meshProgram, "uLightDir"),
           u(meshProgram, "uLightColour"), u(meshProgram, "uAmbient"),       u(meshProgram, "uFogColour"),
           u(meshProgram, "uFogDensity"),  u(meshProgram, "uCameraPos"),     u(meshProgram, "uShadowMap"),
           u(meshProgram, "uShadows"),     u(meshProgram, "uShadowTexel"),   u(meshProgram, "uShadowTaps")};
  shadowLightViewProj = u(shadowProgram, "uLightViewProj");
  skyU = {u(skyProgram, "uInvViewProj"), u(skyProgram, "uSky"), u(skyProgram, "uSunDir"), u(skyProgram, "uFogColour"),
          u(skyProgram, "uTime")};
  particleView = u(particleProgram, "uView");
  particleProj = u(particleProgram, "uProj");
  colourU = {u(colourProgram, "uViewProj"), u(colourProgram, "uFogColour"), u(colourProgram, "uFogDensity"),
             u(colourProgram, "uCameraPos")};
  overlayScreen = u(overlayProgram, "uScreen");
  overlayTexture = u(overlayProgram, "uTexture");

  glGenBuffers(1, &instanceBuffer);
  glGenVertexArrays(1, &emptyVao);

  // Particles: four corners of a quad, and the per-particle attributes.
  glGenVertexArrays(1, &particleVao);
  glGenBuffers(1, &particleCorners);
  glGenBuffers(1, &particleBuffer);
  glBindVertexArray(particleVao);
  const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glBindBuffer(GL_ARRAY_BUFFER, particleCorners);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
  const auto ps = static_cast<GLsizei>(sizeof(detail::GpuParticle));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(detail::GpuParticle, positionSize)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(offsetof(detail::GpuParticle, colour)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, ps,
                        reinterpret_cast<void*>(offsetof(detail::GpuParticle, rotationShape)));
  for (GLuint a = 1; a <= 3; ++a) glVertexAttribDivisor(a, 1);

  // Trails and lines.
  glGenVertexArrays(1, &colourVao);
  glGenBuffers(1, &colourBuffer);
  glBindVertexArray(colourVao);
  glBindBuffer(GL_ARRAY_BUFFER, colourBuffer);
  const auto cs = static_cast<GLsizei>(sizeof(detail::ColourVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, cs,
                        reinterpret_cast<void*>(offsetof(detail::ColourVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, cs, reinterpret_cast<void*>(offsetof(detail::ColourVertex, colour)));

  // Overlay.
  glGenVertexArrays(1, &overlayVao);
  glGenBuffers(1, &overlayBuffer);
  glBindVertexArray(overlayVao);
  glBindBuffer(GL_ARRAY_BUFFER, overlayBuffer);
  const auto os = static_cast<GLsizei>(sizeof(detail::OverlayVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, os,
                        reinterpret_cast<void*>(offsetof(detail::OverlayVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, os, reinterpret_cast<void*>(offsetof(detail::OverlayVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, os, reinterpret_cast<void*>(offsetof(detail::OverlayVertex, local)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, os, reinterpret_cast<void*>(offsetof(detail::OverlayVertex, params)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, os,
                        reinterpret_cast<void*>(offsetof(detail::OverlayVertex, colour)));
  glBindVertexArray(0);

  // The shadow map: a depth texture read with hardware comparison (filtered 2x2 per tap).
  const int n = std::clamp(options.shadowMapSize, 256, 8192);
  options.shadowMapSize = n;
  glGenTextures(1, &shadowTexture);
  glBindTexture(GL_TEXTURE_2D, shadowTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, n, n, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    LogError("the shadow map framebuffer is incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  if (options.loadFonts) font = FontAtlas::LoadSystemFonts();
  if (font) {
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font->AtlasWidth(), font->AtlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 font->AtlasPixels().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  environment = SkyPreset(SkyMaterial::Sunny);
  // A stray error left by the driver's own set-up is not ours to report later.
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

void Renderer::Impl::Destroy() {
  for (auto& m : meshes) {
    if (!m.alive) continue;
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  meshes.clear();
  for (auto& t : textures) {
    if (t.id != 0) glDeleteTextures(1, &t.id);
  }
  textures.clear();
  for (GLuint p : {meshProgram, shadowProgram, skyProgram, particleProgram, colourProgram, overlayProgram}) {
    if (p != 0) glDeleteProgram(p);
  }
  for (GLuint b : {instanceBuffer, particleCorners, particleBuffer, colourBuffer, overlayBuffer}) {
    if (b != 0) glDeleteBuffers(1, &b);
  }
  for (GLuint v : {emptyVao, particleVao, colourVao, overlayVao}) {
    if (v != 0) glDeleteVertexArrays(1, &v);
  }
  for (GLuint t : {shadowTexture, sceneColour, fontTexture, whiteTexture}) {
    if (t != 0) glDeleteTextures(1, &t);
  }
  if (sceneDepth != 0) glDeleteRenderbuffers(1, &sceneDepth);
  for (GLuint f : {shadowFbo, sceneFbo}) {
    if (f != 0) glDeleteFramebuffers(1, &f);
  }
  meshProgram = shadowProgram = skyProgram = particleProgram = colourProgram = overlayProgram = 0;
  instanceBuffer = particleCorners = particleBuffer = colourBuffer = overlayBuffer = 0;
  emptyVao = particleVao = colourVao = overlayVao = 0;
  shadowTexture = sceneColour = fontTexture = whiteTexture = sceneDepth = shadowFbo = sceneFbo = 0;
}

bool Renderer::Impl::EnsureSceneTarget(glm::ivec2 size) {
  if (sceneFbo != 0 && size == sceneSize) return true;
  if (sceneFbo == 0) {
    glGenFramebuffers(1, &sceneFbo);
    glGenTextures(1, &sceneColour);
    glGenRenderbuffers(1, &sceneDepth);
  }
  glBindTexture(GL_TEXTURE_2D, sceneColour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    LogError("the frame's render target " + std::to_string(size.x) + "x" + std::to_string(size.y) + " is incomplete");
    return false;
  }
  sceneSize = size;
  return true;
}

const GpuMesh* Renderer::Impl::MeshOf(MeshId id) const {
  if (id.value == 0 || id.value > meshes.size()) return nullptr;
  const GpuMesh& m = meshes[id.value - 1];
  return m.alive ? &m : nullptr;
}

GLuint Renderer::Impl::TextureOf(TextureId id) const {
  if (id.value == 0 || id.value > textures.size()) return 0;
  return textures[id.value - 1].id;
}

MeshId Renderer::UploadMesh(const MeshData& mesh) {
  const std::string problem = ValidateMesh(mesh);
  if (!problem.empty()) {
    LogError("mesh not uploaded: " + problem);
    return {};
  }
  GpuMesh gpu;
  glGenVertexArrays(1, &gpu.vao);
  glGenBuffers(1, &gpu.vbo);
  glGenBuffers(1, &gpu.ibo);
  FillMeshBuffers(gpu, mesh);
  gpu.alive = true;
  impl_->meshes.push_back(gpu);
  return MeshId{static_cast<std::uint32_t>(impl_->meshes.size())};
}

bool Renderer::UpdateMesh(MeshId id, const MeshData& mesh) {
  if (impl_->MeshOf(id) == nullptr) {
    LogWarningOnce("UpdateMesh: unknown mesh id");
    return false;
  }
  const std::string problem = ValidateMesh(mesh);
  if (!problem.empty()) {
    LogError("mesh not updated: " + problem);
    return false;
  }
  FillMeshBuffers(impl_->meshes[id.value - 1], mesh);
  return true;
}

void Renderer::ReleaseMesh(MeshId id) {
  if (impl_->MeshOf(id) == nullptr) return;
  GpuMesh& m = impl_->meshes[id.value - 1];
  glDeleteVertexArrays(1, &m.vao);
  glDeleteBuffers(1, &m.vbo);
  glDeleteBuffers(1, &m.ibo);
  m = GpuMesh{};  // the slot is never reused, so a stale id stays harmless
}

TextureId Renderer::UploadTexture(const Image& image, bool smooth) {
  if (image.Empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    LogError("texture not uploaded: empty picture");
    return {};
  }
  detail::GpuTexture t;
  t.width = image.width;
  t.height = image.height;
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  impl_->textures.push_back(t);
  return TextureId{static_cast<std::uint32_t>(impl_->textures.size())};
}

TextureId Renderer::LoadTexture(const std::string& path) {
  auto image = LoadImageFile(path);
  if (!image) return {};
  return UploadTexture(*image);
}

void Renderer::ReleaseTexture(TextureId id) {
  if (impl_->TextureOf(id) == 0) return;
  auto& t = impl_->textures[id.value - 1];
  glDeleteTextures(1, &t.id);
  t = detail::GpuTexture{};
}

glm::ivec2 Renderer::TextureSize(TextureId id) const {
  if (impl_->TextureOf(id) == 0) return {0, 0};
  const auto& t = impl_->textures[id.value - 1];
  return {t.width, t.height};
}

void Renderer::BeginFrame(const FrameView& view) {
  Impl& s = *impl_;
  if (s.inFrame) LogWarningOnce("BeginFrame without EndFrame: the unfinished frame is dropped");
  s.inFrame = true;
  s.view = view;
  glm::ivec2 size = view.viewportSize;
  if (size.x <= 0 || size.y <= 0) size = s.window->DrawableSize();
  s.viewport = glm::max(size, glm::ivec2(1));
  s.projection = PerspectiveProjection(view.fovYDegrees, static_cast<float>(s.viewport.x) / s.viewport.y,
                                       view.nearPlane, view.farPlane);
  s.viewProj = s.projection * view.view;
  s.cameraPos = CameraPosition(view.view);
  s.submitted.clear();
  s.particles.clear();
  s.trailVertices.clear();
  s.lineVertices.clear();
  s.overlayVertices.clear();
  s.overlayBatches.clear();
  s.clipStack.clear();
  s.building = FrameStats{};
}

void Renderer::SetEnvironment(const Environment& environment) { impl_->environment = environment; }
const Environment& Renderer::CurrentEnvironment() const { return impl_->environment; }

void Renderer::Submit(MeshId mesh, const glm::mat4& model, const Material& material) {
  Impl& s = *impl_;
  if (!s.inFrame) {
    LogWarningOnce("Submit outside BeginFrame/EndFrame is ignored");
    return;
  }
  if (s.MeshOf(mesh) == nullptr) {
    LogWarningOnce("Submit of an unknown or released mesh is ignored");
    return;
  }
  const bool transparent = material.transparent;
  const std::uint64_t pass = transparent ? (material.doubleSided ? kTransparentDoubleSided : kTransparent)
                                         : (material.doubleSided ? kOpaqueDoubleSided : kOpaque);
  detail::Submitted sub;
  sub.key = (pass << 32) | (mesh.value - 1);
  sub.mesh = mesh.value - 1;
  sub.castsShadow = material.castsShadow && !transparent;
  sub.instance.model = model;
  sub.instance.tint = material.tint;
  sub.instance.emissive = glm::vec4(material.emissive, material.unlit ? 1.0f : 0.0f);
  sub.instance.normal = glm::transpose(glm::inverse(glm::mat3(model)));
  s.submitted.push_back(sub);
}

void Renderer::SubmitParticles(std::span<const Particle> particles) {
  Impl& s = *impl_;
  if (!s.inFrame) return;
  for (const Particle& p : particles) {
    detail::GpuParticle g;
    g.positionSize = glm::vec4(p.position, p.size);
    g.colour = p.colour;
    g.rotationShape = {p.rotation, p.shape == ParticleShape::Square ? 1.0f : 0.0f};
    s.particles.push_back(g);
  }
}

void Renderer::SubmitTrail(std::span<const glm::vec3> points, const TrailStyle& style) {
  Impl& s = *impl_;
  if (!s.inFrame || points.size() < 2) return;
  const MeshData ribbon = MakeTrailRibbon(points, style, s.cameraPos);
  for (std::uint32_t i : ribbon.indices) s.trailVertices.push_back({ribbon.positions[i], ribbon.colours[i]});
}

void Renderer::SubmitLine(const glm::vec3& a, const glm::vec3& b, const glm::vec4& colour) {
  Impl& s = *impl_;
  if (!s.inFrame) return;
  s.lineVertices.push_back({a, colour});
  s.lineVertices.push_back({b, colour});
}

void Renderer::Impl::DrawInstances(std::span<const detail::Submitted> list, std::size_t baseIndex, bool shadowPass,
                                   int& calls) {
  // `list` is sorted by key; each run of one key is one instanced draw. Its instance data
  // sits in the instance buffer from `baseIndex` on, in the same order.
  std::uint64_t lastPass = ~0ull;
  for (std::size_t i = 0; i < list.size();) {
    std::size_t j = i + 1;
    while (j < list.size() && list[j].key == list[i].key) ++j;
    const GpuMesh& m = meshes[list[i].mesh];
    if (!shadowPass) {
      const std::uint64_t pass = PassOf(list[i].key);
      if (pass != lastPass) {
        lastPass = pass;
        if (pass == kOpaqueDoubleSided || pass == kTransparentDoubleSided)
          glDisable(GL_CULL_FACE);
        else
          glEnable(GL_CULL_FACE);
      }
    }
    glBindVertexArray(m.vao);
    PointInstances(instanceBuffer, (baseIndex + i) * sizeof(GpuInstance));
    glDrawElementsInstanced(m.primitive, m.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
    ++calls;
    if (shadowPass) {
      building.shadowTriangles += m.triangles * static_cast<int>(j - i);
    } else {
      building.instances += static_cast<int>(j - i);
      building.triangles += m.triangles * static_cast<int>(j - i);
    }
    i = j;
  }
}

void Renderer::EndFrame() {
  Impl& s = *impl_;
  if (!s.inFrame) {
    LogWarningOnce("EndFrame without BeginFrame is ignored");
    return;
  }
  s.inFrame = false;
  if (s.options.timePasses) {
    glFinish();  // whatever an earlier frame left is not this frame's
    s.passStart = std::chrono::steady_clock::now();
  }
  // Group by key; transparent instances of one mesh are ordered far to near.
  const glm::vec3 eye = s.cameraPos;
  std::sort(s.submitted.begin(), s.submitted.end(), [&eye](const detail::Submitted& a, const detail::Submitted& b) {
    if (a.key != b.key) return a.key < b.key;
    if (PassOf(a.key) >= kTransparent) {
      const glm::vec3 pa(a.instance.model[3]), pb(b.instance.model[3]);
      const glm::vec3 da = pa - eye, db = pb - eye;
      return glm::dot(da, da) > glm::dot(db, db);
    }
    return false;
  });
  std::vector<detail::Submitted>& casters = s.casterScratch;
  casters.clear();
  if (s.environment.shadows) {
    for (const auto& sub : s.submitted) {
      if (sub.castsShadow) casters.push_back(sub);
    }
    // Both opaque passes of one mesh cast in one draw.
    for (auto& c : casters) c.key = c.mesh;
    std::stable_sort(casters.begin(), casters.end(),
                     [](const detail::Submitted& a, const detail::Submitted& b) { return a.key < b.key; });
  }
  s.instanceScratch.clear();
  s.instanceScratch.reserve(s.submitted.size() + casters.size());
  for (const auto& sub : s.submitted) s.instanceScratch.push_back(sub.instance);
  for (const auto& sub : casters) s.instanceScratch.push_back(sub.instance);
  glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.instanceScratch.size() * sizeof(GpuInstance)),
               s.instanceScratch.empty() ? nullptr : s.instanceScratch.data(), GL_STREAM_DRAW);

  const glm::mat4 lightViewProj = LightViewProjection(s.environment);
  const bool shadows = s.environment.shadows && !casters.empty();
  if (shadows) {
    glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
    glViewport(0, 0, s.options.shadowMapSize, s.options.shadowMapSize);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    s.UseProgram(s.shadowProgram);
    glUniformMatrix4fv(s.shadowLightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    s.DrawInstances(casters, s.submitted.size(), true, s.building.shadowDrawCalls);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  s.EndPass(FramePass::Shadows);

  if (!s.EnsureSceneTarget(s.viewport)) {
    s.stats = s.building;
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, s.sceneFbo);
  glViewport(0, 0, s.viewport.x, s.viewport.y);
  const Environment& env = s.environment;
  glClearColor(env.fogColour.r, env.fogColour.g, env.fogColour.b, 1.0f);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The frame stays opaque whatever alpha the meshes and the overlay carry, so a screenshot is too.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  s.RenderScene(lightViewProj, shadows);
  s.RenderOverlay();
  s.EndPass(FramePass::Overlay);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // Show the frame in the window's back buffer.
  const glm::ivec2 drawable = s.window->DrawableSize();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.sceneFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, s.viewport.x, s.viewport.y, 0, 0, drawable.x, drawable.y, GL_COLOR_BUFFER_BIT,
                    drawable == s.viewport ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  s.EndPass(FramePass::Present);
  s.building.drawCalls += s.building.sceneDrawCalls + s.building.shadowDrawCalls + s.building.overlayDrawCalls;
  s.stats = s.building;
}

void Renderer::Impl::RenderScene(const glm::mat4& lightViewProj, bool shadows) {
  const Environment& env = environment;
  glm::vec3 lightDir =
      glm::length(env.keyLightDirection) > 1e-5f ? glm::normalize(env.keyLightDirection) : glm::vec3(0, -1, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);

  UseProgram(meshProgram);
  glUniformMatrix4fv(meshU.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(meshU.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
  glUniform3fv(meshU.lightDir, 1, glm::value_ptr(lightDir));
  const glm::vec3 lightColour = env.keyLightColour * std::max(env.keyLightIntensity, 0.0f);
  glUniform3fv(meshU.lightColour, 1, glm::value_ptr(lightColour));
  glUniform3fv(meshU.ambient, 1, glm::value_ptr(env.ambientColour));
  glUniform3fv(meshU.fogColour, 1, glm::value_ptr(env.fogColour));
  glUniform1f(meshU.fogDensity, std::max(env.fogDensity, 0.0f));
  glUniform3fv(meshU.cameraPos, 1, glm::value_ptr(cameraPos));
  glUniform1i(meshU.shadows, shadows ? 1 : 0);
  glUniform1f(meshU.shadowTexel, 1.0f / static_cast<float>(options.shadowMapSize));
  glUniform1i(meshU.shadowTaps, options.quality == RenderQuality::Light ? 1 : 4);
  glActiveTexture(GL_TEXTURE0);
  BindTexture(shadowTexture);
  glUniform1i(meshU.shadowMap, 0);

  // Opaque meshes first, so the sky and blended things only touch what is left.
  std::size_t firstTransparent = 0;
  while (firstTransparent < submitted.size() && PassOf(submitted[firstTransparent].key) < kTransparent) {
    ++firstTransparent;
  }
  const std::span<const detail::Submitted> all(submitted);
  DrawInstances(all.first(firstTransparent), 0, false, building.sceneDrawCalls);
  EndPass(FramePass::Opaque);

  // The sky fills the pixels still at the far plane.
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  UseProgram(skyProgram);
  const glm::mat4 inv = glm::inverse(viewProj);
  glUniformMatrix4fv(skyU.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform1i(skyU.sky, static_cast<int>(env.sky));
  glUniform3fv(skyU.sunDir, 1, glm::value_ptr(-lightDir));
  glUniform3fv(skyU.fogColour, 1, glm::value_ptr(env.fogColour));
  glUniform1f(skyU.time, env.timeSeconds);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++building.drawCalls;
  glDepthFunc(GL_LESS);
  EndPass(FramePass::Sky);

  // Blended meshes, then trails, lines and particles, all without depth writes.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (firstTransparent < submitted.size()) {
    UseProgram(meshProgram);
    DrawInstances(all.subspan(firstTransparent), firstTransparent, false, building.sceneDrawCalls);
  }
  glDisable(GL_CULL_FACE);
  if (!trailVertices.empty() || !lineVertices.empty()) {
    std::vector<detail::ColourVertex>& vertices = trailVertices;
    const auto trailCount = static_cast<GLsizei>(trailVertices.size());
    vertices.insert(vertices.end(), lineVertices.begin(), lineVertices.end());
    UseProgram(colourProgram);
    glUniformMatrix4fv(colourU.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(colourU.fogColour, 1, glm::value_ptr(env.fogColour));
    glUniform1f(colourU.fogDensity, std::max(env.fogDensity, 0.0f));
    glUniform3fv(colourU.cameraPos, 1, glm::value_ptr(cameraPos));
    glBindVertexArray(colourVao);
    glBindBuffer(GL_ARRAY_BUFFER, colourBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(detail::ColourVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDepthMask(GL_FALSE);
    if (trailCount > 0) {
      glDrawArrays(GL_TRIANGLES, 0, trailCount);
      ++building.drawCalls;
    }
    if (!lineVertices.empty()) {
      glDrawArrays(GL_LINES, trailCount, static_cast<GLsizei>(lineVertices.size()));
      ++building.drawCalls;
    }
  }
  if (!particles.empty()) {
    UseProgram(particleProgram);
    glUniformMatrix4fv(particleView, 1, GL_FALSE, glm::value_ptr(view.view));
    glUniformMatrix4fv(particleProj, 1, GL_FALSE, glm::value_ptr(projection));
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particles.size() * sizeof(detail::GpuParticle)),
                 particles.data(), GL_STREAM_DRAW);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied: glows add, squares cover
    glDepthMask(GL_FALSE);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(particles.size()));
    ++building.drawCalls;
    building.particles = static_cast<int>(particles.size());
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glDepthMask(GL_TRUE);
  EndPass(FramePass::Blended);
}

void Renderer::Impl::UseProgram(GLuint program) {
  glUseProgram(program);
  ++building.programChanges;
}

void Renderer::Impl::BindTexture(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  ++building.textureBinds;
}

void Renderer::Impl::EndPass(FramePass pass) {
  if (!options.timePasses) return;
  glFinish();
  const auto now = std::chrono::steady_clock::now();
  building.passMilliseconds[static_cast<int>(pass)] =
      std::chrono::duration<double, std::milli>(now - passStart).count();
  passStart = now;
}

const char* FramePassName(FramePass pass) {
  switch (pass) {
    case FramePass::Shadows:
      return "shadows";
    case FramePass::Opaque:
      return "opaque";
    case FramePass::Sky:
      return "sky";
    case FramePass::Blended:
      return "blended";
    case FramePass::Overlay:
      return "overlay";
    case FramePass::Present:
      return "present";
  }
  return "?";
}

Image Renderer::ReadPixels() const {
  const Impl& s = *impl_;
  Image image;
  if (s.sceneFbo == 0 || s.sceneSize.x <= 0) {
    LogWarningOnce("ReadPixels before any frame was rendered");
    return image;
  }
  image.width = s.sceneSize.x;
  image.height = s.sceneSize.y;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(image.width) * image.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.sceneFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows start at the bottom; pictures start at the top.
  image.rgba.resize(raw.size());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(image.height - 1 - y) * row), row,
                image.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row));
  }
  return image;
}

bool Renderer::SavePng(const std::string& path) const { return render::SavePng(ReadPixels(), path); }

const FrameStats& Renderer::Stats() const { return impl_->stats; }
glm::ivec2 Renderer::ViewportSize() const { return impl_->viewport; }
const glm::mat4& Renderer::ViewProjection() const { return impl_->viewProj; }
bool Renderer::HasFont() const { return impl_->font != nullptr; }
RenderQuality Renderer::Quality() const { return impl_->options.quality; }
int Renderer::ShadowMapSize() const { return impl_->options.shadowMapSize; }

}  // namespace zf::render
