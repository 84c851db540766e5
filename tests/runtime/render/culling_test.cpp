// What the renderer leaves out of a frame, and that leaving it out changes nothing on screen:
// chunks of a big mesh off screen, submits outside the view (which still cast their shadows),
// and the quality it picks for the shadows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "runtime/render/camera.h"
#include "runtime/render/gl_fixture.h"

namespace zf::render::testing {
namespace {

using Culling = RenderTest;

// Indices come in threes, one triple for each triangle.
int MeshTriangles(const MeshData& m) { return static_cast<int>(m.indices.size() / 3); }

// Share of pixels whose channels differ by more than a rounding step.
double DifferingShare(const Image& a, const Image& b) {
  // Pictures of different sizes count as wholly different, which also keeps the loop from indexing
  // past the end of b.
  if (a.width != b.width || a.height != b.height) return 1.0;
  int differing = 0;
  // Steps over four bytes per pixel and compares the first three, so alpha is ignored.
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Channel values of 100 and 102 count as equal, 100 and 103 do not. The break counts a pixel
      // once however many of its channels differ.
      if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 2) {
        ++differing;
        break;
      }
    }
  }
  return static_cast<double>(differing) / (a.width * a.height);
}

TEST_F(Culling, OffScreenChunksOfABigMeshAreLeftOutAndThePictureStaysTheSame) {
  const MeshData standsData = MakeStands();
  // Static, so the upload to the shared renderer happens once and the handle is reused by later
  // calls.
  static const MeshId stands = R().UploadMesh(standsData);
  const int whole = MeshTriangles(standsData);
  struct Case {
    const char* name;
    glm::vec3 eye, target;
  };
  // From the centre spot toward one stand, and from a corner along the length.
  for (const Case& c :
       {Case{"toward a side stand", {0, 2, 0}, {0, 3, 20}}, Case{"along the length", {-18, 3, -8}, {20, 2, 4}}}) {
    SCOPED_TRACE(c.name);
    // Renders one complete frame with the given number of copies at the same place. Shadows are
    // off, so the comparison concerns the scene alone.
    const auto render = [&](int copies) {
      R().BeginFrame(ViewFrom(c.eye, c.target));
      R().SetEnvironment(SkyPreset(SkyMaterial::Sunny));
      Material m;
      m.castsShadow = false;
      for (int i = 0; i < copies; ++i) R().Submit(stands, glm::mat4(1.0f), m);
      R().EndFrame();
      return R().ReadPixels();
    };
    const Image culled = render(1);
    // Has to be read before the next render, because the statistics describe the latest frame.
    const int drawn = R().Stats().triangles;
    // Two copies in one place are one instanced draw of the whole mesh: the picture as it
    // would be without chunks (the second copy fails the depth test everywhere).
    const Image full = render(2);
    EXPECT_EQ(R().Stats().triangles, 2 * whole) << "copies are drawn whole";
    EXPECT_GT(drawn, 0);
    // Integer arithmetic: for a mesh of 1000 triangles, fewer than 700 may be drawn.
    EXPECT_LT(drawn, whole * 7 / 10) << "the stands behind and beside the camera are left out";
    // At 320 x 180 there are 57600 pixels, so at most 115 may differ.
    EXPECT_LT(DifferingShare(culled, full), 0.002) << "nothing that shows is left out";
  }
}

TEST_F(Culling, ASubmitOutsideTheViewIsNotDrawnButStillCastsItsShadow) {
  static const MeshId ball = R().UploadMesh(MakeBall(1.0f));
  static const MeshId ground = R().UploadMesh(MakePitch());
  // The eye is shifted by 0.01 in z because ViewFrom uses +y as its up vector: looking exactly
  // along y would leave lookAt without a sideways direction.
  const auto render = [&](bool castsShadow) {
    Environment env = SkyPreset(SkyMaterial::Sunny);
    // Light falling straight down puts the shadow directly beneath the ball, in the middle of the
    // picture.
    env.keyLightDirection = {0.0f, -1.0f, 0.0f};
    // Looking straight down from 6 m: the ball 3 m above the camera is behind it.
    R().BeginFrame(ViewFrom({0.0f, 6.0f, 0.01f}, {0.0f, 0.0f, 0.0f}));
    R().SetEnvironment(env);
    Material flat;
    // With the ground not casting, the ball is the only possible source of a shadow draw call.
    flat.castsShadow = false;
    R().Submit(ground, glm::mat4(1.0f), flat);
    Material m;
    m.castsShadow = castsShadow;
    R().Submit(ball, glm::translate(glm::mat4(1.0f), {0.0f, 9.0f, 0.0f}), m);
    R().EndFrame();
    return R().ReadPixels();
  };
  // Averages a 20 x 20 pixel patch around the centre (160, 90) of the picture, where the shadow is
  // expected.
  const auto centre = [](const Image& img) { return Luminance(MeanColour(img, {150, 80, 170, 100})); };
  const Image shadowed = render(true);
  const FrameStats stats = R().Stats();
  EXPECT_EQ(stats.culled, 1);
  // Both submits are counted here, the culled one included.
  EXPECT_EQ(stats.instances, 2);
  EXPECT_EQ(stats.sceneDrawCalls, 1) << "only the ground is drawn";
  EXPECT_EQ(stats.shadowDrawCalls, 1) << "the ball still casts";
  const Image open = render(false);
  EXPECT_EQ(R().Stats().shadowDrawCalls, 0);
  // Compares against the same view without the shadow, so the check does not depend on the
  // absolute brightness of the preset.
  EXPECT_LT(centre(shadowed), 0.8f * centre(open)) << "its shadow lies in the view";

  // Far behind a camera that looks along the ground, its shadow falls out of view too.
  Environment env = SkyPreset(SkyMaterial::Sunny);
  // The light is only slightly tilted: from a height of 1 it moves a shadow by 0.2 in x and 0.1 in
  // z. The shadow of the ball at z = -10 therefore stays far behind the camera at z = 0.
  env.keyLightDirection = {0.2f, -1.0f, 0.1f};
  R().BeginFrame(ViewFrom({0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 10.0f}));
  R().SetEnvironment(env);
  R().Submit(ball, glm::translate(glm::mat4(1.0f), {0.0f, 1.0f, -10.0f}));
  R().Submit(ball, glm::translate(glm::mat4(1.0f), {0.0f, 1.0f, 10.0f}));
  R().EndFrame();
  EXPECT_EQ(R().Stats().culled, 1);
  // If the ball behind the camera cast as well, this count would be twice as high.
  EXPECT_EQ(R().Stats().shadowTriangles, MeshTriangles(MakeBall(1.0f))) << "only the ball in view casts";
}

TEST_F(Culling, AShadowOnlyStandInCastsItsShadowButIsNeverDrawn) {
  static const MeshId ball = R().UploadMesh(MakeBall(1.0f, 1));
  static const MeshId ground = R().UploadMesh(MakePitch());
  const auto render = [&](bool shadowOnly) {
    Environment env = SkyPreset(SkyMaterial::Sunny);
    env.keyLightDirection = {0.0f, -1.0f, 0.0f};
    R().BeginFrame(ViewFrom({0.0f, 3.0f, 8.0f}, {0.0f, 1.0f, 0.0f}));
    R().SetEnvironment(env);
    Material flat;
    flat.castsShadow = false;
    R().Submit(ground, glm::mat4(1.0f), flat);
    Material m;
    m.shadowOnly = shadowOnly;
    m.tint = {1.0f, 0.0f, 1.0f, 1.0f};  // magenta: nothing else in the scene is
    R().Submit(ball, glm::translate(glm::mat4(1.0f), {0.0f, 1.5f, 0.0f}), m);
    R().EndFrame();
    return R().ReadPixels();
  };
  // Asks for strong red and blue with green under half of red: (0.6, 0.2, 0.6) passes, while a
  // grey of (0.6, 0.6, 0.6) does not. The ratio lets shaded parts of the ball count too.
  const auto magenta = [](const glm::vec4& c) { return c.r > 0.3f && c.b > 0.3f && c.g < 0.5f * c.r; };
  const Image drawn = render(false);
  // Proves that the predicate finds the ball when it is drawn; without this, the zero expected
  // below could pass for the wrong reason.
  ASSERT_GT(CountPixels(drawn, {0, 0, kViewport.x, kViewport.y}, magenta), 100) << "the ball as drawn";
  const Image standIn = render(true);
  const FrameStats stats = R().Stats();
  EXPECT_EQ(CountPixels(standIn, {0, 0, kViewport.x, kViewport.y}, magenta), 0) << "a stand-in is never seen";
  EXPECT_EQ(stats.sceneDrawCalls, 1);
  EXPECT_EQ(stats.shadowDrawCalls, 1);
  EXPECT_EQ(stats.culled, 0) << "a stand-in is not a mesh culled from view";
  // Belongs to the frame just rendered, so world points projected with it match the pixels of
  // standIn.
  const glm::mat4 vp = R().ViewProjection();
  // Mean brightness of the 5 x 5 pixels around a world point. WorldToScreen and Region both count
  // y from the bottom, so no flip is needed here.
  const auto at = [&](glm::vec3 world) {
    const glm::vec3 p = WorldToScreen(vp, glm::vec2(kViewport), world);
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    return Luminance(MeanColour(standIn, {x - 2, y - 2, x + 3, y + 3}));
  };
  // The light is vertical, so the shadow of the ball at (0, 1.5, 0) is centred on the origin. The
  // ground 2.5 units nearer the camera serves as the lit reference.
  EXPECT_LT(at({0, 0, 0}), 0.8f * at({0, 0, 2.5f})) << "its shadow lies under it";
}

TEST_F(Culling, ShadowQualityFollowsTheOptionAndTheRasteriser) {
  // llvmpipe and softpipe are Mesa's software rasterisers, recognised by name in the driver
  // description.
  const bool software = W().GlDescription().find("llvmpipe") != std::string::npos ||
                        W().GlDescription().find("softpipe") != std::string::npos;
  struct Case {
    RenderQuality asked;
    RenderQuality expected;
    int mapSize;
  };
  // Only the automatic setting depends on the machine; an explicit choice must be kept even on a
  // software rasteriser.
  const RenderQuality automatic = software ? RenderQuality::Light : RenderQuality::Full;
  for (const Case& c : {Case{RenderQuality::Full, RenderQuality::Full, 2048},
                        Case{RenderQuality::Light, RenderQuality::Light, kLightShadowMapSize},
                        Case{RenderQuality::Automatic, automatic, software ? kLightShadowMapSize : 2048}}) {
    RendererOptions o;
    o.quality = c.asked;
    o.loadFonts = false;
    auto r = Renderer::Create(W(), o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Quality(), c.expected);
    EXPECT_EQ(r->ShadowMapSize(), c.mapSize);
  }
  // The renderers made in the loop are gone by now; this makes the shared window's context current
  // again.
  SharedGl().window->MakeCurrent();
}

TEST_F(Culling, PassesAreTimedOnlyWhenAsked) {
  for (bool timed : {false, true}) {
    RendererOptions o;
    o.timePasses = timed;
    o.loadFonts = false;
    auto r = Renderer::Create(W(), o);
    ASSERT_TRUE(r);
    // Uploaded anew on each pass, since the handle belongs to this renderer and not to the shared
    // one.
    const MeshId ball = r->UploadMesh(MakeBall(0.5f));
    r->BeginFrame(ViewFrom({0, 2, 5}, {0, 0, 0}));
    r->Submit(ball, glm::mat4(1.0f));
    // Adds an overlay rectangle, so the frame holds more than scene geometry.
    r->DrawRect({10, 10, 50, 20}, glm::vec4(1.0f));
    r->EndFrame();
    double total = 0.0;
    for (double ms : r->Stats().passMilliseconds) {
      EXPECT_GE(ms, 0.0);
      total += ms;
    }
    // Only the sum has to be positive, because a single pass may measure as zero. With timing off
    // the sum must be exactly zero.
    if (timed)
      EXPECT_GT(total, 0.0);
    else
      EXPECT_EQ(total, 0.0);
  }
}

}  // namespace
}  // namespace zf::render::testing
