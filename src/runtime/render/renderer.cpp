/*
 * Draws a 3D scene through OpenGL by collecting a frame's work on the CPU and issuing it in one
 * go. BeginFrame fixes the camera and empties the lists, the Submit calls cull against that camera
 * and append to them, and EndFrame sorts the lists, uploads the instance data and renders shadows,
 * opaque meshes, sky, blended things and overlay in that order. Meshes, textures, programs and
 * counters live in the shared Impl, where an id is a slot number plus one. The GL context has to
 * be current for creation, uploads, drawing and destruction.
 */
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

// Submit keys: the pass order in the high bits, then (opaque passes) the mesh's size, then the
// mesh, so a sort groups instanced draws. Small meshes go first: they mostly stand in front of
// big ones (avatars on the pitch, the stands over the ground beneath them), and the depth test
// then spares the pixels they cover the big mesh's shading, which dominates on software GL.
constexpr std::uint64_t kOpaque = 0, kOpaqueDoubleSided = 1, kTransparent = 2, kTransparentDoubleSided = 3;
// The mesh's slot takes bits 0 to 31, the size rank bits 32 to 55 and the pass the bits from 56
// up. An opaque double-sided mesh in slot 4 with size rank 40 gets (1 << 56) | (40 << 32) | 4, so
// comparing keys compares pass, then size, then mesh.
constexpr int kPassShift = 56, kSizeShift = 32;
constexpr float kSizeStepsPerUnit = 16.0f;
// Sizes stop one below bit 23, which leaves that bit free for the background flag. Size and flag
// together fill exactly the 24 bits beneath the pass; a wider rank would spill into it.
constexpr std::uint64_t kMaxSizeRank = (1u << 23) - 1;
constexpr std::uint64_t kBackgroundRank = 1u << 23;  // after every other opaque mesh

// This works without a mask because the pass is the topmost field of the key.
std::uint64_t PassOf(std::uint64_t key) { return key >> kPassShift; }

// Meshes with more triangles than this are split into chunks that are culled on their own;
// a chunk holds at most kChunkTriangles of them.
constexpr std::size_t kChunkedMeshTriangles = 4096;
constexpr float kChunkedMeshRadius = 10.0f;  // smaller meshes are seen whole or not at all
// A window's own depth buffer must have this many bits to be drawn into directly.
constexpr GLint kLeastWindowDepthBits = 24;
// Glyphs drawn into the font atlas a frame while some are left (GlyphBaking::AsciiFirst):
// about 15 ms of a frame in the browser, all of them within the first dozen frames.
constexpr int kGlyphsBakedPerFrame = 48;
// Below this downward share of the key light, off-screen casters all go into the shadow map.
constexpr float kSteepestGrazingLight = 0.1f;
constexpr std::size_t kChunkTriangles = 1024;

// Centres the sphere on the middle of the bounding box and reaches out to the farthest indexed
// vertex, so it encloses them all without being the smallest possible sphere. Vertices that no
// index uses do not count. An empty index list gives a default sphere, returned before the huge
// starting values of lo and hi could reach the centre.
detail::Sphere SphereAround(const MeshData& mesh, std::span<const std::uint32_t> indices) {
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (std::uint32_t i : indices) {
    lo = glm::min(lo, mesh.positions[i]);
    hi = glm::max(hi, mesh.positions[i]);
  }
  detail::Sphere s;
  if (indices.empty()) return s;
  s.centre = (lo + hi) * 0.5f;
  for (std::uint32_t i : indices) s.radius = std::max(s.radius, glm::length(mesh.positions[i] - s.centre));
  return s;
}

// Orders the triangles of [first, first + count) so that each chunk is a run of neighbours:
// split at the median along the longest side of their centres until a piece is small enough.
void SplitChunks(const MeshData& mesh, std::vector<std::uint32_t>& indices, std::vector<glm::vec3>& centres,
                 std::size_t first, std::size_t count, std::vector<detail::MeshChunk>& out) {
  // A piece this small becomes one chunk. 5000 triangles halve to 2500, 1250 and then 625, which
  // gives eight chunks of 625. `first` and `count` are in triangles, hence the factor of three for
  // index positions.
  if (count <= kChunkTriangles) {
    detail::MeshChunk c;
    c.firstIndex = static_cast<GLsizei>(first * 3);
    c.indexCount = static_cast<GLsizei>(count * 3);
    c.bounds = SphereAround(mesh, std::span<const std::uint32_t>(indices).subspan(first * 3, count * 3));
    out.push_back(c);
    return;
  }
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (std::size_t t = first; t < first + count; ++t) {
    lo = glm::min(lo, centres[t]);
    hi = glm::max(hi, centres[t]);
  }
  const glm::vec3 size = hi - lo;
  // Ties go to x first, then y. The extent is that of the triangle centres, not of their corners,
  // because the centres are what gets sorted.
  const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
  std::vector<std::size_t> order(count);
  for (std::size_t k = 0; k < count; ++k) order[k] = first + k;
  const std::size_t half = count / 2;
  // Only the two halves matter, not the order inside them, so a partial sort is enough. The split
  // is by position in the list and not by coordinate, so even triangles with identical centres
  // divide evenly and the recursion ends.
  std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(half), order.end(),
                   [&](std::size_t a, std::size_t b) { return centres[a][axis] < centres[b][axis]; });
  // The new order is gathered into temporaries first: writing it straight into `indices` would
  // overwrite triangles that are still to be read. `centres` gets the same reordering, because the
  // recursive calls rely on centre t belonging to triangle t.
  std::vector<std::uint32_t> tris(count * 3);
  std::vector<glm::vec3> cs(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(order[k] * 3), 3,
                tris.begin() + static_cast<std::ptrdiff_t>(k * 3));
    cs[k] = centres[order[k]];
  }
  std::copy(tris.begin(), tris.end(), indices.begin() + static_cast<std::ptrdiff_t>(first * 3));
  std::copy(cs.begin(), cs.end(), centres.begin() + static_cast<std::ptrdiff_t>(first));
  // The lower half goes first, so chunks are appended in rising index order. DrawChunks depends on
  // this to join neighbouring chunks into one draw.
  SplitChunks(mesh, indices, centres, first, half, out);
  SplitChunks(mesh, indices, centres, first + half, count - half, out);
}

// One vertex as it lies in the vertex buffer, 36 bytes. The attribute pointers in FillMeshBuffers
// take their offsets from this struct, but their component counts and types are written out by
// hand and have to follow any change here.
struct PackedVertex {
  float position[3];
  float normal[3];
  std::uint8_t colour[4];
  float uv[2];
};

// Clamping comes first so that values outside 0 to 1 saturate instead of wrapping round in the
// byte. Halves round up: 0.5 becomes 127.5 and then 128.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Fills the buffers of a new mesh or refills those of an existing one; the vertex array and both
// buffers must already have been generated. Normals, colours and uvs are read at each position's
// index, so they need to be at least as long as the positions. Both callers run ValidateMesh
// first.
void FillMeshBuffers(GpuMesh& gpu, const MeshData& mesh) {
  // A copy, because SplitChunks reorders the triangles and the caller's mesh is const.
  std::vector<std::uint32_t> indices = mesh.indices;
  gpu.bounds = SphereAround(mesh, indices);
  // An update may bring a smaller mesh that needs no chunks, and the old ones would then point at
  // index ranges that no longer exist.
  gpu.chunks.clear();
  const std::size_t triangleCount = mesh.primitive == Primitive::Lines ? 0 : indices.size() / 3;
  // Both limits must be passed: a dense but small mesh is drawn whole, and so is a wide one with
  // few triangles. An empty chunk list is how DrawInstances knows to do that.
  if (triangleCount > kChunkedMeshTriangles && gpu.bounds.radius > kChunkedMeshRadius) {
    std::vector<glm::vec3> centres(triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t)
      centres[t] =
          (mesh.positions[indices[t * 3]] + mesh.positions[indices[t * 3 + 1]] + mesh.positions[indices[t * 3 + 2]]) /
          3.0f;
    SplitChunks(mesh, indices, centres, 0, triangleCount, gpu.chunks);
  }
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
  // The vertex array is bound before the buffers because it records the index buffer binding, and
  // each attribute pointer records the vertex buffer bound at the time of its call. Draws later
  // bind only the vertex array and still find both.
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(PackedVertex)), vertices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STATIC_DRAW);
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
    // Locations 4 to 7 hold the model matrix columns, 8 the tint, 9 the emissive colour and 10 to
    // 12 the normal matrix columns. A divisor of 1 advances them once per instance instead of once
    // per vertex.
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  // Unbinding here keeps a later index buffer binding from being recorded in this mesh's vertex
  // array.
  glBindVertexArray(0);
  gpu.indexCount = static_cast<GLsizei>(mesh.indices.size());
  gpu.primitive = mesh.primitive == Primitive::Lines ? GL_LINES : GL_TRIANGLES;
  gpu.triangles = mesh.primitive == Primitive::Lines ? 0 : static_cast<int>(mesh.indices.size() / 3);
}

// Points attributes 4 to 12 of the bound vertex array at one instance record and those after it.
// The instanced draw call used here takes no first-instance argument, so a run that starts further
// into the buffer is reached by shifting the pointers. The matrix columns use no offsetof, so the
// model matrix has to stay the first member of GpuInstance.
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

// Gives a unit vector along which the light travels. A direction too short to normalise becomes
// straight down, which avoids dividing by a length near zero.
glm::vec3 LightDirection(const Environment& env) {
  const glm::vec3 dir = env.keyLightDirection;
  return glm::length(dir) > 1e-5f ? glm::normalize(dir) : glm::vec3(0, -1, 0);
}

// Builds an orthographic box round the shadow centre. With a radius of 30 the eye sits 60 units
// back along the light, the box is 60 across and its far plane is at 120, so the centre lies about
// midway in depth. The radius is held to at least 1 so the box cannot collapse.
glm::mat4 LightViewProjection(const Environment& env) {
  const glm::vec3 dir = LightDirection(env);
  const float r = std::max(env.shadowRadius, 1.0f);
  const glm::vec3 eye = env.shadowCentre - dir * (r * 2.0f);
  // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
  // light uses z instead of y.
  const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  return glm::ortho(-r, r, -r, r, 0.1f, r * 4.0f) * glm::lookAt(eye, env.shadowCentre, up);
}

// Yields planes whose normals point inward: a point is inside when its dot product with the normal
// plus w is not negative. They come in the order left, right, bottom, top, near, far.
detail::Frustum FrustumOf(const glm::mat4& viewProj) {
  // Each plane is the fourth row of the matrix plus or minus one of the others.
  const glm::mat4 t = glm::transpose(viewProj);
  detail::Frustum f;
  f.planes[0] = t[3] + t[0];
  f.planes[1] = t[3] - t[0];
  f.planes[2] = t[3] + t[1];
  f.planes[3] = t[3] - t[1];
  f.planes[4] = t[3] + t[2];
  f.planes[5] = t[3] - t[2];
  // Dividing by the normal's length turns plane values into distances in world units, which the
  // sphere tests compare directly with radii. The tiny lower bound avoids a division by zero for a
  // degenerate matrix.
  for (glm::vec4& p : f.planes) p /= std::max(glm::length(glm::vec3(p)), 1e-12f);
  return f;
}

// How much a model matrix can stretch a length.
float LargestScale(const glm::mat4& m) {
  // The columns are the images of the three unit axes, so the longest one is the largest stretch
  // of a matrix built from rotation and per-axis scale. Scales of 1, 3 and 2 give 3. Comparing
  // squared lengths leaves a single square root.
  return std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])), glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                             glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
}

}  // namespace

bool Renderer::Impl::ShadowReachesView(const detail::Sphere& caster, const glm::vec3& light) const {
  // Its shadow lies along the light from the caster down to the floor: a sphere swept from
  // `a` to `b`. It is out of view when both ends lie beyond one plane of the frustum.
  if (light.y > -kSteepestGrazingLight) return true;  // a grazing light throws long shadows: keep it
  // The drop runs from the caster's top to the floor. With the centre at height 3, radius 1, floor
  // 0 and light (0.6, -0.8, 0), the drop is 4 and `b` lies 5 units along the light, at height -1,
  // where the sphere's top just touches the floor. A caster wholly below the floor gets a drop of
  // 0, so both ends coincide.
  const float drop = std::max(caster.centre.y + caster.radius - environment.shadowFloor, 0.0f);
  const glm::vec3 a = caster.centre;
  const glm::vec3 b = caster.centre + light * (drop / -light.y);
  for (const glm::vec4& p : frustum.planes) {
    const glm::vec3 n(p);
    // Both ends must be outside the same plane: if each is outside a different one, the sweep
    // between them may still cross the view. The test can therefore keep a caster whose shadow is
    // not visible, but it does not drop one whose swept sphere enters the frustum.
    if (glm::dot(n, a) + p.w < -caster.radius && glm::dot(n, b) + p.w < -caster.radius) return false;
  }
  return true;
}

// Rejects a sphere only when it lies completely behind one plane. One just outside a corner of the
// frustum can still pass, which costs a needless draw but loses nothing visible. The planes have
// to be normalised, as FrustumOf leaves them.
bool detail::Frustum::Sees(const glm::vec3& centre, float radius) const {
  for (const glm::vec4& p : planes)
    if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
  return true;
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Destroy issues GL delete calls, so the context that owns the objects has to be current when the
// renderer goes away.
Renderer::~Renderer() {
  if (impl_) impl_->Destroy();
}

// The context is made current before Init because Init issues GL calls straight away. Only a
// pointer to the window is kept, and later frames ask it for its size, so the window must outlive
// the renderer. If Init fails, Destroy frees whatever was already created and the caller gets
// null.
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

// Builds all GL state that does not depend on a particular frame. It returns false when the
// shaders or the shadow framebuffer fail, and leaves the clean-up to Create. A missing font is not
// a failure.
bool Renderer::Impl::Init() {
  detail::ProgramBatch programs;
  // Shadow samples per pixel for each mesh program. RenderScene picks the index: 0 without
  // shadows, 1 for light quality and 2 for full quality, so this order and that choice must change
  // together.
  const int taps[kMeshVariants] = {0, 1, 4};
  for (int v = 0; v < kMeshVariants; ++v)
    programs.Add(&meshPrograms[v], "mesh", detail::kMeshVertex, detail::kMeshFragment,
                 "#define SHADOW_TAPS " + std::to_string(taps[v]) + "\n");
  for (int v = 0; v < kSkyVariants; ++v)
    programs.Add(&skyPrograms[v], "sky", detail::kSkyVertex, detail::kSkyFragment,
                 "#define SKY " + std::to_string(v) + "\n");
  programs.Add(&shadowProgram, "shadow", detail::kShadowVertex, detail::kShadowFragment);
  programs.Add(&particleProgram, "particle", detail::kParticleVertex, detail::kParticleFragment);
  programs.Add(&colourProgram, "colour", detail::kColourVertex, detail::kColourFragment);
  programs.Add(&overlayProgram, "overlay", detail::kOverlayVertex, detail::kOverlayFragment);
  if (!programs.Finish()) {
    LogError("the renderer's shaders could not be built");
    return false;
  }
  // A software rasteriser spends nearly all of a frame on fragments: there the shadows get
  // cheaper (a smaller map, one filtered tap instead of four), which a GPU does not need.
  if (options.quality == RenderQuality::Automatic) {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, and a std::string must not be built from null. The empty name
    // matches no software rasteriser, so quality then falls to Full. After this block the quality
    // is no longer Automatic.
    const std::string renderer = name ? name : "";
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos ||
                          renderer.find("swrast") != std::string::npos;
    options.quality = software ? RenderQuality::Light : RenderQuality::Full;
  }
  if (options.quality == RenderQuality::Light)
    options.shadowMapSize = std::min(options.shadowMapSize, kLightShadowMapSize);
  // A uniform that the linker removed gives location -1, and GL silently ignores writes to it.
  // That lets program variants that use different uniforms share one table and one set of upload
  // calls.
  const auto u = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
  for (int v = 0; v < kMeshVariants; ++v) {
    const GLuint p = meshPrograms[v];
    meshU[v] = {u(p, "uViewProj"),  u(p, "uLightViewProj"), u(p, "uLightDir"),   u(p, "uLightColour"),
                u(p, "uAmbient"),   u(p, "uFogColour"),     u(p, "uFogDensity"), u(p, "uCameraPos"),
                u(p, "uShadowMap"), u(p, "uShadowTexel")};
  }
  shadowLightViewProj = u(shadowProgram, "uLightViewProj");
  for (int v = 0; v < kSkyVariants; ++v) {
    const GLuint p = skyPrograms[v];
    skyU[v] = {u(p, "uInvViewProj"), u(p, "uSunDir"), u(p, "uFogColour"), u(p, "uTime"), u(p, "uNoise")};
  }
  particleView = u(particleProgram, "uView");
  particleProj = u(particleProgram, "uProj");
  colourU = {u(colourProgram, "uViewProj"), u(colourProgram, "uFogColour"), u(colourProgram, "uFogDensity"),
             u(colourProgram, "uCameraPos")};
  overlayScreen = u(overlayProgram, "uScreen");
  overlayTexture = u(overlayProgram, "uTexture");

  glGenBuffers(1, &instanceBuffer);
  // The sky is drawn without vertex attributes, but a core profile still demands a bound vertex
  // array for any draw.
  glGenVertexArrays(1, &emptyVao);

  // Particles: four corners of a quad, and the per-particle attributes.
  glGenVertexArrays(1, &particleVao);
  glGenBuffers(1, &particleCorners);
  glGenBuffers(1, &particleBuffer);
  glBindVertexArray(particleVao);
  // Listed as lower left, lower right, upper left, upper right, the order a four-vertex triangle
  // strip needs. The quad is one unit across and centred on the origin.
  const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glBindBuffer(GL_ARRAY_BUFFER, particleCorners);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  // Attribute 0 has already recorded the corner buffer, so changing the binding now affects only
  // attributes 1 to 3. The particle buffer has no storage yet; RenderScene gives it new contents
  // under the same name, so these pointers stay valid.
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
  // The clamped size is stored back because the shadow viewport, the texel size given to the
  // shader and ShadowMapSize() read it from the options. They must agree with the texture actually
  // allocated.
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
  // This framebuffer has depth only. Without turning off colour drawing and reading, desktop GL
  // can report it as incomplete for want of a colour attachment.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    LogError("the shadow map framebuffer is incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // The sky's cloud noise: its lattice values, read with bilinear filtering and repeated.
  {
    const int side = detail::kSkyNoiseSize;
    std::vector<std::uint8_t> lattice(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        lattice[static_cast<std::size_t>(y) * side + x] =
            ToByte(detail::SkyHash(static_cast<float>(x), static_cast<float>(y)));
    glGenTextures(1, &skyNoiseTexture);
    glBindTexture(GL_TEXTURE_2D, skyNoiseTexture);
    // Rows of one-byte pixels are packed tightly, while GL by default expects each row to start on
    // a multiple of four bytes. The default is put back afterwards for other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, lattice.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The texture has a single level and GL's default minifying filter expects mipmaps, so without
  // this setting it would count as incomplete and not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // The font may be null, either because fonts are switched off or because none could be loaded;
  // HasFont reports which case holds. The whole atlas is uploaded at full size here, and
  // BeginFrame later overwrites the same texture as more glyphs are drawn, so its dimensions must
  // not change.
  if (options.loadFonts) font = FontAtlas::LoadSystemFonts(options.glyphBaking);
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
  // Gives frames drawn before the first SetEnvironment call a usable light and sky.
  environment = SkyPreset(SkyMaterial::Sunny);
  // A stray error left by the driver's own set-up is not ours to report later.
  while (glGetError() != GL_NO_ERROR) {
  }
  return true;
}

// Also copes with a half-finished Init, since handles that are still zero are skipped. Lists are
// emptied and handles zeroed on the way, so a second call finds nothing left to delete.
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
  for (GLuint& p : meshPrograms) {
    if (p != 0) glDeleteProgram(p);
    p = 0;
  }
  for (GLuint& p : skyPrograms) {
    if (p != 0) glDeleteProgram(p);
    p = 0;
  }
  for (GLuint p : {shadowProgram, particleProgram, colourProgram, overlayProgram}) {
    if (p != 0) glDeleteProgram(p);
  }
  for (GLuint b : {instanceBuffer, particleCorners, particleBuffer, colourBuffer, overlayBuffer}) {
    if (b != 0) glDeleteBuffers(1, &b);
  }
  for (GLuint v : {emptyVao, particleVao, colourVao, overlayVao}) {
    if (v != 0) glDeleteVertexArrays(1, &v);
  }
  for (GLuint t : {shadowTexture, sceneColour, fontTexture, whiteTexture, skyNoiseTexture}) {
    if (t != 0) glDeleteTextures(1, &t);
  }
  if (sceneDepth != 0) glDeleteRenderbuffers(1, &sceneDepth);
  for (GLuint f : {shadowFbo, sceneFbo}) {
    if (f != 0) glDeleteFramebuffers(1, &f);
  }
  // The loops over braced lists work on copies of the handles, so the members themselves have to
  // be cleared here. The two program arrays were iterated by reference and are already zero.
  shadowProgram = particleProgram = colourProgram = overlayProgram = 0;
  instanceBuffer = particleCorners = particleBuffer = colourBuffer = overlayBuffer = 0;
  emptyVao = particleVao = colourVao = overlayVao = 0;
  shadowTexture = sceneColour = fontTexture = whiteTexture = skyNoiseTexture = sceneDepth = shadowFbo = sceneFbo = 0;
}

// Provides the off-screen colour and depth target used when the frame does not go straight to the
// window. The three GL names are made once; a new size only gives them new storage. A rebuild
// leaves framebuffer 0 bound, so the caller has to bind the target itself.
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

// Id 0 and ids past the end are unknown, and a released slot counts as unknown too. The pointer
// leads into the mesh vector, so it must not be held across UploadMesh, which may move the
// elements.
const GpuMesh* Renderer::Impl::MeshOf(MeshId id) const {
  if (id.value == 0 || id.value > meshes.size()) return nullptr;
  const GpuMesh& m = meshes[id.value - 1];
  return m.alive ? &m : nullptr;
}

// Returns 0 for an unknown id and equally for a released one, because ReleaseTexture resets the
// slot's GL name.
GLuint Renderer::Impl::TextureOf(TextureId id) const {
  if (id.value == 0 || id.value > textures.size()) return 0;
  return textures[id.value - 1].id;
}

// The data is checked before any GL object is made, so a rejected mesh leaves nothing to free. The
// id is the vector's size after the append: the first mesh gets 1 and lives in slot 0.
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

// Keeps the id and the GL names and replaces only the contents, so callers need not change what
// they hold. When the new data is rejected, the old mesh stays as it was.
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

// Submitted draws remember only the slot and are issued in EndFrame, so a mesh must stay alive
// until the frame that uses it has ended. An unknown id is ignored without a log line.
void Renderer::ReleaseMesh(MeshId id) {
  if (impl_->MeshOf(id) == nullptr) return;
  GpuMesh& m = impl_->meshes[id.value - 1];
  glDeleteVertexArrays(1, &m.vao);
  glDeleteBuffers(1, &m.vbo);
  glDeleteBuffers(1, &m.ibo);
  m = GpuMesh{};  // the slot is never reused, so a stale id stays harmless
}

TextureId Renderer::UploadTexture(const Image& image, bool smooth) {
  // Four bytes are needed per pixel, so a 16 by 8 picture must bring at least 512. Checking this
  // first stops GL from reading past the end of the pixel vector.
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
  // Mipmaps are built in both modes, but with `smooth` off the nearest filter reads only the
  // full-size level.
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

// The slot stays in the list with an empty entry. Uploads only append, so other ids keep their
// meaning and this one does not come back for another picture.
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

// Starts a frame and settles everything the Submit calls depend on: Submit culls against the
// frustum and SubmitTrail builds its ribbon from the camera position. The camera therefore cannot
// change until the next BeginFrame.
void Renderer::BeginFrame(const FrameView& view) {
  Impl& s = *impl_;
  // The atlas is uploaded again only when this step really added glyphs. Once the font is complete
  // the check costs almost nothing.
  if (s.font && !s.font->Complete() && s.font->BakeMore(kGlyphsBakedPerFrame) > 0) {
    glBindTexture(GL_TEXTURE_2D, s.fontTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.font->AtlasWidth(), s.font->AtlasHeight(), GL_RED, GL_UNSIGNED_BYTE,
                    s.font->AtlasPixels().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (s.inFrame) LogWarningOnce("BeginFrame without EndFrame: the unfinished frame is dropped");
  s.inFrame = true;
  s.view = view;
  glm::ivec2 size = view.viewportSize;
  // If either side is zero or negative, the window's drawable size replaces both. The next line
  // then holds each side to at least 1, because the aspect ratio divides by the height and a
  // window can report a size of 0.
  if (size.x <= 0 || size.y <= 0) size = s.window->DrawableSize();
  s.viewport = glm::max(size, glm::ivec2(1));
  s.projection = PerspectiveProjection(view.fovYDegrees, static_cast<float>(s.viewport.x) / s.viewport.y,
                                       view.nearPlane, view.farPlane);
  s.viewProj = s.projection * view.view;
  s.cameraPos = CameraPosition(view.view);
  s.frustum = FrustumOf(s.viewProj);
  // Clearing the lists keeps their capacity, so steady frames reuse the same memory.
  s.submitted.clear();
  s.particles.clear();
  s.trailVertices.clear();
  s.lineVertices.clear();
  s.overlayVertices.clear();
  s.overlayBatches.clear();
  s.clipStack.clear();
  // Counting restarts in `building`, while Stats() still returns the previous frame's figures
  // until EndFrame publishes the new ones.
  s.building = FrameStats{};
}

// The environment persists from frame to frame. It is read in EndFrame, so a change made between
// two Submit calls applies to the whole frame.
void Renderer::SetEnvironment(const Environment& environment) { impl_->environment = environment; }

// Turns one mesh instance into a sort key, a world-space bounding sphere and the record the GPU
// reads, and drops it early if it can neither be seen nor cast a shadow. No GL call is made here.
void Renderer::Submit(MeshId mesh, const glm::mat4& model, const Material& material) {
  Impl& s = *impl_;
  if (!s.inFrame) {
    LogWarningOnce("Submit outside BeginFrame/EndFrame is ignored");
    return;
  }
  const GpuMesh* gpu = s.MeshOf(mesh);
  if (gpu == nullptr) {
    LogWarningOnce("Submit of an unknown or released mesh is ignored");
    return;
  }
  const bool transparent = material.transparent;
  const std::uint64_t pass = transparent ? (material.doubleSided ? kTransparentDoubleSided : kTransparent)
                                         : (material.doubleSided ? kOpaqueDoubleSided : kOpaque);
  detail::Submitted sub;
  // The mesh's own size, not the instance's, so that all copies of a mesh stay one draw.
  std::uint64_t sizeRank = 0;
  if (pass < kTransparent) {
    // A radius of 2.5 gives rank 40; steps of a sixteenth of a unit keep small meshes apart. The
    // background bit lies above the largest rank, so a background mesh sorts behind even the
    // biggest ordinary one of its pass. Transparent meshes keep rank 0.
    sizeRank = std::min(static_cast<std::uint64_t>(gpu->bounds.radius * kSizeStepsPerUnit), kMaxSizeRank);
    if (material.background) sizeRank |= kBackgroundRank;
  }
  sub.key = (pass << kPassShift) | (sizeRank << kSizeShift) | (mesh.value - 1);
  sub.mesh = mesh.value - 1;
  sub.castsShadow = material.castsShadow && !transparent;
  sub.world.centre = glm::vec3(model * glm::vec4(gpu->bounds.centre, 1.0f));
  sub.world.radius = gpu->bounds.radius * LargestScale(model);
  // A shadow-only instance is kept as a caster but never enters the visible list, and it is not
  // counted as culled either. If its material casts no shadow there is nothing left to draw.
  if (material.shadowOnly) {
    if (!sub.castsShadow) return;
    sub.inView = false;
  } else {
    sub.inView = s.frustum.Sees(sub.world.centre, sub.world.radius);
    // Counted as culled even when it stays in the list as a shadow caster, since the camera's view
    // does not draw it.
    if (!sub.inView) ++s.building.culled;
    if (!sub.inView && !sub.castsShadow) return;  // nothing of it can show
  }
  sub.instance.model = model;
  sub.instance.tint = material.tint;
  sub.instance.emissive = glm::vec4(material.emissive, material.unlit ? 1.0f : 0.0f);
  // The inverse transpose keeps normals perpendicular to their surface under uneven scaling, where
  // the model matrix itself would tilt them. It needs a model matrix that can be inverted, so no
  // axis may have a scale of 0.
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
    // The shape travels as a number beside the rotation: 1 for a square, 0 for a glow. One buffer
    // and one draw then serve both kinds.
    g.rotationShape = {p.rotation, p.shape == ParticleShape::Square ? 1.0f : 0.0f};
    s.particles.push_back(g);
  }
}

// A ribbon needs at least two points, so shorter trails are ignored. Its indexed triangles are
// written out vertex by vertex because trails and lines are drawn without an index buffer. The
// ribbon is built from the camera position that BeginFrame stored.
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

// Draws one sorted list for either the shadow map or the scene, and adds to whichever call counter
// the caller passes. With keys A, A, A, B and a baseIndex of 10 it issues two draws: three
// instances from record 10 and one from record 13. Program, uniforms and framebuffer must already
// be set.
void Renderer::Impl::DrawInstances(std::span<const detail::Submitted> list, std::size_t baseIndex, bool shadowPass,
                                   int& calls) {
  // `list` is sorted by key; each run of one key is one instanced draw. Its instance data
  // sits in the instance buffer from `baseIndex` on, in the same order.
  std::uint64_t lastPass = ~0ull;
  for (std::size_t i = 0; i < list.size();) {
    std::size_t j = i + 1;
    while (j < list.size() && list[j].key == list[i].key) ++j;
    const GpuMesh& m = meshes[list[i].mesh];
    {
      const std::uint64_t pass = PassOf(list[i].key);
      // The starting value matches no pass, so the first run sets face culling whatever state was
      // left before. After that it changes only when the pass does, which the sort makes rare.
      if (pass != lastPass) {
        lastPass = pass;
        if (pass == kOpaqueDoubleSided || pass == kTransparentDoubleSided)
          glDisable(GL_CULL_FACE);
        else
          glEnable(GL_CULL_FACE);
      }
    }
    glBindVertexArray(m.vao);
    // A big mesh drawn once (the stands) draws only its chunks in view; copies stay one draw.
    if (!shadowPass && !m.chunks.empty() && j - i == 1) {
      // Chunk culling is limited to the scene because it tests the camera's frustum, which says
      // nothing about what the light sees. DrawChunks counts its own triangles, so only the
      // instance is added here.
      PointInstances(instanceBuffer, (baseIndex + i) * sizeof(GpuInstance));
      DrawChunks(m, list[i], calls);
      building.instances += 1;
      i = j;
      continue;
    }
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

// Expects the mesh's vertex array to be bound and its instance pointers to be set. If chunks 0, 1
// and 3 are in view and 2 is not, it issues two draws: one spanning 0 and 1, and one for 3.
void Renderer::Impl::DrawChunks(const GpuMesh& m, const detail::Submitted& sub, int& calls) {
  const glm::mat4& model = sub.instance.model;
  const float scale = LargestScale(model);
  // Chunks lie in index order; a run of neighbours in view is one draw.
  GLsizei runFirst = 0, runCount = 0;
  const auto flush = [&] {
    if (runCount == 0) return;
    // The start of the run is passed as a byte offset into the index buffer, hence the
    // multiplication by the size of an index.
    glDrawElementsInstanced(m.primitive, runCount, GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<std::size_t>(runFirst) * sizeof(std::uint32_t)), 1);
    ++calls;
    building.triangles += runCount / 3;
    runCount = 0;
  };
  for (const detail::MeshChunk& c : m.chunks) {
    // Chunk bounds are in the mesh's own space, so the centre goes through the model matrix and
    // the radius grows by its largest scale. A chunk out of view ends the current run, because its
    // indices lie between those of its neighbours.
    if (!frustum.Sees(glm::vec3(model * glm::vec4(c.bounds.centre, 1.0f)), c.bounds.radius * scale)) {
      flush();
      continue;
    }
    if (runCount == 0) runFirst = c.firstIndex;
    runCount += c.indexCount;
  }
  flush();
}

// Turns the collected lists into GL calls. Instance data is uploaded once before the passes, then
// come the shadow map, the scene, the overlay and, if needed, the copy to the window. It does not
// swap the window's buffers.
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
  // Distance is measured to each instance's origin, the fourth column of its matrix, and compared
  // squared, which gives the same order without square roots. It counts only between equal keys.
  // Opaque instances with equal keys compare as equivalent, since the depth test makes their order
  // irrelevant.
  std::sort(s.submitted.begin(), s.submitted.end(), [&eye](const detail::Submitted& a, const detail::Submitted& b) {
    if (a.key != b.key) return a.key < b.key;
    if (PassOf(a.key) >= kTransparent) {
      const glm::vec3 pa(a.instance.model[3]), pb(b.instance.model[3]);
      const glm::vec3 da = pa - eye, db = pb - eye;
      return glm::dot(da, da) > glm::dot(db, db);
    }
    return false;
  });
  s.inView.clear();
  for (const auto& sub : s.submitted)
    if (sub.inView) s.inView.push_back(sub);
  // Culled instances are added here and drawn ones in DrawInstances, so the figure covers both.
  s.building.instances += s.building.culled;
  std::vector<detail::Submitted>& casters = s.casterScratch;
  casters.clear();
  if (s.environment.shadows) {
    const glm::vec3 light = LightDirection(s.environment);
    for (const auto& sub : s.submitted) {
      // Casters outside the view are kept when their shadow may fall into it; otherwise shadows
      // would vanish as soon as their owner left the screen.
      if (sub.castsShadow && (sub.inView || s.ShadowReachesView(sub.world, light))) casters.push_back(sub);
    }
    // Copies of a mesh cast in one draw whatever their size rank; single-sided ones cull their
    // back faces (the faces toward the light are nearer to it and make the same map).
    for (auto& c : casters) c.key = (PassOf(c.key) << kPassShift) | c.mesh;
    std::stable_sort(casters.begin(), casters.end(),
                     [](const detail::Submitted& a, const detail::Submitted& b) { return a.key < b.key; });
  }
  s.instanceScratch.clear();
  s.instanceScratch.reserve(s.inView.size() + casters.size());
  // Visible instances come first and casters after them, so an object that is both seen and
  // casting is stored twice. With 5 visible instances the casters start at record 5, which is why
  // the shadow pass is given the size of the visible list as its base.
  for (const auto& sub : s.inView) s.instanceScratch.push_back(sub.instance);
  for (const auto& sub : casters) s.instanceScratch.push_back(sub.instance);
  glBindBuffer(GL_ARRAY_BUFFER, s.instanceBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.instanceScratch.size() * sizeof(GpuInstance)),
               s.instanceScratch.empty() ? nullptr : s.instanceScratch.data(), GL_STREAM_DRAW);

  const glm::mat4 lightViewProj = LightViewProjection(s.environment);
  // Without casters the shadow pass is skipped, and RenderScene then picks the mesh program
  // without shadow samples, so an outdated map from an earlier frame is not used.
  const bool shadows = s.environment.shadows && !casters.empty();
  if (shadows) {
    glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
    glViewport(0, 0, s.options.shadowMapSize, s.options.shadowMapSize);
    glEnable(GL_DEPTH_TEST);
    // Clearing depth obeys the depth mask, so writing has to be enabled before the clear below.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Pushes the stored depths slightly away from the light, so that lit surfaces do not shadow
    // themselves through rounding. It is switched off after the pass, or the scene's own depths
    // would be shifted as well.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    s.UseProgram(s.shadowProgram);
    glUniformMatrix4fv(s.shadowLightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    s.DrawInstances(casters, s.inView.size(), true, s.building.shadowDrawCalls);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  s.EndPass(FramePass::Shadows);

  // A shown window of the frame's size is drawn into directly: the copy from a target of our
  // own costs a full-screen pass on a software rasteriser. Hidden windows (screenshots, tests)
  // keep the target, which reads back whatever covers the window.
  const glm::ivec2 drawable = s.window->DrawableSize();
  // A negative value means the window has not been asked yet; the answer is kept for later frames.
  // Framebuffer 0 must be bound, since the query concerns whichever framebuffer is bound.
  if (s.windowDepthBits < 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    s.windowDepthBits = bits;
  }
  s.drewToWindow = s.window->IsShown() && drawable == s.viewport && s.windowDepthBits >= kLeastWindowDepthBits;
  if (s.drewToWindow) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else {
    // When the target cannot be made, the frame ends here with the counts gathered so far.
    // `inFrame` is already false, so the next BeginFrame starts normally.
    if (!s.EnsureSceneTarget(s.viewport)) {
      s.stats = s.building;
      return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.sceneFbo);
  }
  glViewport(0, 0, s.viewport.x, s.viewport.y);
  const Environment& env = s.environment;
  glClearColor(env.fogColour.r, env.fogColour.g, env.fogColour.b, 1.0f);
  // Both masks have to be open before the clear, which honours them. Alpha is set to 1 here and
  // then shut off from writing.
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
  if (!s.drewToWindow) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.sceneFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Sizes that match are copied pixel for pixel; only a differing window size needs filtering,
    // because the picture is then stretched to fit. Depth is not copied.
    glBlitFramebuffer(0, 0, s.viewport.x, s.viewport.y, 0, 0, drawable.x, drawable.y, GL_COLOR_BUFFER_BIT,
                      drawable == s.viewport ? GL_NEAREST : GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  s.EndPass(FramePass::Present);
  // The sky, trails, lines and particles were counted in `drawCalls` directly, so the per-group
  // counters are added to it rather than assigned.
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

  // Matches the order of the shadow sample counts in Init: no shadows, one sample, four samples.
  const int variant = !shadows ? 0 : (options.quality == RenderQuality::Light ? 1 : 2);
  const GLuint meshProgram = meshPrograms[variant];
  const MeshUniforms& mu = meshU[variant];
  UseProgram(meshProgram);
  glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(mu.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
  glUniform3fv(mu.lightDir, 1, glm::value_ptr(lightDir));
  const glm::vec3 lightColour = env.keyLightColour * std::max(env.keyLightIntensity, 0.0f);
  glUniform3fv(mu.lightColour, 1, glm::value_ptr(lightColour));
  glUniform3fv(mu.ambient, 1, glm::value_ptr(env.ambientColour));
  glUniform3fv(mu.fogColour, 1, glm::value_ptr(env.fogColour));
  glUniform1f(mu.fogDensity, std::max(env.fogDensity, 0.0f));
  glUniform3fv(mu.cameraPos, 1, glm::value_ptr(cameraPos));
  // The width of one shadow map texel in texture coordinates, 1/2048 for a map of 2048.
  glUniform1f(mu.shadowTexel, 1.0f / static_cast<float>(options.shadowMapSize));
  glActiveTexture(GL_TEXTURE0);
  BindTexture(shadowTexture);
  glUniform1i(mu.shadowMap, 0);

  // Opaque meshes first, so the sky and blended things only touch what is left.
  std::size_t firstTransparent = 0;
  // The pass is the highest part of the sort key, so all opaque entries lie in front and a single
  // index divides the list. The same index serves as the base into the instance buffer for the
  // blended part.
  while (firstTransparent < inView.size() && PassOf(inView[firstTransparent].key) < kTransparent) {
    ++firstTransparent;
  }
  const std::span<const detail::Submitted> all(inView);
  DrawInstances(all.first(firstTransparent), 0, false, building.sceneDrawCalls);
  EndPass(FramePass::Opaque);

  // The sky fills the pixels still at the far plane.
  glDisable(GL_CULL_FACE);
  // The depth buffer was cleared to the far value, and a strict less-than test would reject a sky
  // drawn at exactly that depth. The strict test returns after the sky.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  // Keeps an unexpected enum value from indexing past the program array.
  const int skyVariant = std::clamp(static_cast<int>(env.sky), 0, kSkyVariants - 1);
  const SkyUniforms& su = skyU[skyVariant];
  UseProgram(skyPrograms[skyVariant]);
  const glm::mat4 inv = glm::inverse(viewProj);
  glUniformMatrix4fv(su.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(su.sunDir, 1, glm::value_ptr(-lightDir));
  glUniform3fv(su.fogColour, 1, glm::value_ptr(env.fogColour));
  glUniform1f(su.time, env.timeSeconds);
  BindTexture(skyNoiseTexture);
  glUniform1i(su.noise, 0);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++building.drawCalls;
  glDepthFunc(GL_LESS);
  EndPass(FramePass::Sky);

  // Blended meshes, then trails, lines and particles, all without depth writes.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (firstTransparent < inView.size()) {
    UseProgram(meshProgram);
    DrawInstances(all.subspan(firstTransparent), firstTransparent, false, building.sceneDrawCalls);
  }
  glDisable(GL_CULL_FACE);
  if (!trailVertices.empty() || !lineVertices.empty()) {
    // `vertices` is another name for the trail list, so appending the lines makes it longer. The
    // trail count is therefore taken first. With 12 trail vertices and 2 lines, triangles use
    // vertices 0 to 11 and lines the 4 from 12 on, all from one upload.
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
    // Each instance is one particle and takes the four corners as a strip, so the whole set is a
    // single call. Particles are drawn in the order they were submitted.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(particles.size()));
    ++building.drawCalls;
    building.particles = static_cast<int>(particles.size());
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glDepthMask(GL_TRUE);
  EndPass(FramePass::Blended);
}

// Passes go through this wrapper and BindTexture so that the frame's statistics count the state
// changes.
void Renderer::Impl::UseProgram(GLuint program) {
  glUseProgram(program);
  ++building.programChanges;
}

// Binds to whichever texture unit is active; RenderScene selects unit 0 before its first use.
void Renderer::Impl::BindTexture(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  ++building.textureBinds;
}

// Stores the time since the previous pass ended, so each pass must be closed in drawing order or
// its time lands on the wrong name. GL runs asynchronously, and glFinish waits until the work is
// really done. That stalls the frame, which is why nothing happens unless timing is requested.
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
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "?";
}

// Returns the last rendered frame, or an empty image with a warning if there is none. A frame
// drawn directly to the window is read from the back buffer, whose contents are undefined after a
// swap, so call this between EndFrame and the swap.
Image Renderer::ReadPixels() const {
  const Impl& s = *impl_;
  Image image;
  if (!s.drewToWindow && (s.sceneFbo == 0 || s.sceneSize.x <= 0)) {
    LogWarningOnce("ReadPixels before any frame was rendered");
    return image;
  }
  const glm::ivec2 size = s.drewToWindow ? s.viewport : s.sceneSize;
  image.width = size.x;
  image.height = size.y;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(image.width) * image.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.drewToWindow ? 0 : s.sceneFbo);
  if (s.drewToWindow) glReadBuffer(GL_BACK);
  // Asks GL for rows without padding, to match the tightly sized vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows start at the bottom; pictures start at the top.
  image.rgba.resize(raw.size());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    // Flips the rows: in a picture 4 rows high, output row 0 comes from raw row 3 and output row 3
    // from raw row 0.
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(image.height - 1 - y) * row), row,
                image.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row));
  }
  return image;
}

// The namespace is spelled out because this member hides the free function of the same name.
bool Renderer::SavePng(const std::string& path) const { return render::SavePng(ReadPixels(), path); }

// The reference stays valid as long as the renderer does, but its contents change at each
// EndFrame; copy it to compare frames.
const FrameStats& Renderer::Stats() const { return impl_->stats; }
glm::ivec2 Renderer::ViewportSize() const { return impl_->viewport; }
const glm::mat4& Renderer::ViewProjection() const { return impl_->viewProj; }
bool Renderer::HasFont() const { return impl_->font != nullptr; }
// After creation this is Light or Full, since Init replaces Automatic with its choice.
RenderQuality Renderer::Quality() const { return impl_->options.quality; }
int Renderer::ShadowMapSize() const { return impl_->options.shadowMapSize; }

}  // namespace zf::render
