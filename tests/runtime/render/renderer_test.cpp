/*
 * Each test renders a small scene at 320 by 180, then checks the pixels it reads back or the
 * counters of the frame. Pixel checks count colours in a region or average a patch, with loose
 * bounds, so they look for an effect and not an exact picture. A frame runs BeginFrame,
 * SetEnvironment where the sky matters, the submissions, then EndFrame; ReadPixels, Stats and
 * ViewProjection are asked afterwards and describe the frame just ended. The match scene is
 * uploaded once and shared, while some tests add meshes of their own.
 */
#include <cstdio>
#include <filesystem>

#include <unistd.h>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "runtime/render/camera.h"
#include "runtime/render/gl_fixture.h"
#include "runtime/render/humanoid.h"
#include "runtime/render/match_scene.h"

namespace zf::render::testing {
namespace {

// A region is two corners, x0, y0, x1, y1, so the right half of the picture is {160, 0, 320, 180}.
constexpr Region kWhole{0, 0, 320, 180};

// A ratio and not a brightness floor, so shaded grass still counts: (0.2, 0.3, 0.2) passes because
// 0.3 > 0.23, while black fails because 0 > 0 is false.
bool Green(const glm::vec4& c) { return c.g > c.r * 1.15f && c.g > c.b * 1.15f; }
// The floor of 0.35 keeps out dark pixels, where a tiny difference would already satisfy the
// ratios. (0.5, 0.2, 0.2) passes; (0.5, 0.3, 0.2) fails, as 0.5 is below 0.6.
bool Red(const glm::vec4& c) { return c.r > 0.35f && c.r > 2.0f * c.g && c.r > 2.0f * c.b; }
// The margin over green is smaller than the one over red, so a sky-like blue such as (0.2, 0.4,
// 0.5) passes: 0.5 > 0.32 and 0.5 > 0.48.
bool Blue(const glm::vec4& c) { return c.b > 0.30f && c.b > 1.6f * c.r && c.b > 1.2f * c.g; }
bool White(const glm::vec4& c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; }

class Renderer3D : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be tested here before
    // the renderer is used.
    if (IsSkipped()) return;
    // Uploaded by the first test that is not skipped and reused by the rest, which relies on R()
    // giving the same renderer throughout the run.
    static MatchScene scene = MatchScene::Upload(R());
    scene_ = &scene;
  }
  Image RenderWorld(const FrameView& view, const Environment& env) {
    R().BeginFrame(view);
    R().SetEnvironment(env);
    scene_->SubmitWorld(R());
    R().EndFrame();
    return R().ReadPixels();
  }
  // Points at the static in SetUp and owns nothing; it is set anew for each test because gtest
  // builds a new fixture object every time.
  MatchScene* scene_ = nullptr;
};

TEST_F(Renderer3D, MatchCameraSeesMostlyGreenPitchInTheLowerHalf) {
  const Image image = RenderWorld(MatchScene::MatchCamera(kViewport), SkyPreset(SkyMaterial::Sunny));
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 180);
  // Rows count up from the bottom of the picture, so the lower half is y from 0 to 90.
  const Region lower{0, 0, 320, 90};
  const int green = CountPixels(image, lower, Green);
  // Seven tenths of the 28,800 pixels, that is 20,160, which leaves room for lines, players and
  // stands.
  EXPECT_GT(green, 320 * 90 * 7 / 10) << "green pixels in the lower half: " << green;
  // The markings show as near-white pixels on the grass.
  EXPECT_GT(CountPixels(image, lower, White), 100);
}

TEST_F(Renderer3D, FourSkyPresetsLookClearlyDifferent) {
  // The view climbs 3.8 units over 10, about 21 degrees, so the top 60 rows averaged below hold
  // sky.
  const FrameView up = ViewFrom({0.0f, 1.7f, 0.0f}, {10.0f, 5.5f, 0.0f});
  const SkyMaterial skies[] = {SkyMaterial::Sunny, SkyMaterial::Sunset, SkyMaterial::Night, SkyMaterial::Cloudy};
  glm::vec3 mean[4];
  for (int i = 0; i < 4; ++i) mean[i] = MeanColour(RenderWorld(up, SkyPreset(skies[i])), {0, 120, 320, 180});
  // Compares all six pairs by their distance in RGB, so no two presets may drift close together.
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      EXPECT_GT(glm::length(mean[i] - mean[j]), 0.12f)
          << SkyMaterialName(skies[i]) << " vs " << SkyMaterialName(skies[j]);
    }
  }
  // Four skies could differ and still be swapped; the checks from here on tie each index to the
  // look its preset must have.
  const glm::vec3 sunny = mean[0], sunset = mean[1], night = mean[2], cloudy = mean[3];
  EXPECT_LT(Luminance(night), 0.3f * Luminance(sunny)) << "night is dark";
  EXPECT_GT(sunny.b, sunny.r + 0.2f) << "a blue day sky";
  EXPECT_GT(sunset.r, sunset.b) << "a warm sunset";
  EXPECT_GT(night.b, night.r) << "a dark blue night";
  // The gap between the strongest and the weakest channel measures how far a colour is from grey:
  // (0.60, 0.65, 0.70) has a gap of 0.10 and passes.
  EXPECT_LT(std::max({cloudy.r, cloudy.g, cloudy.b}) - std::min({cloudy.r, cloudy.g, cloudy.b}), 0.12f)
      << "a grey overcast";
}

TEST_F(Renderer3D, NightSkyHasStars) {
  const Image night = RenderWorld(ViewFrom({0, 1.7f, 0}, {3, 10, 0}), SkyPreset(SkyMaterial::Night));
  const int bright = CountPixels(night, {0, 90, 320, 180}, [](const glm::vec4& c) { return Luminance(c) > 0.35f; });
  EXPECT_GT(bright, 3);
  // A twentieth of the upper half is 1,440 pixels; together with the lower bound this rejects both
  // an empty sky and one that is bright all over.
  EXPECT_LT(bright, 320 * 90 / 20) << "stars are points, not a bright sky";
}

TEST_F(Renderer3D, RedAndBlueKitsShowAsRedAndBluePlayers) {
  // Against the grey overcast alone: the crowd in the stands wears red and blue too.
  R().BeginFrame(ViewFrom({0.0f, 1.3f, 3.2f}, {0.0f, 0.9f, 0.0f}));
  R().SetEnvironment(SkyPreset(SkyMaterial::Cloudy));
  // The camera stands on the +z side and looks back at the origin, so negative x lands in the left
  // half of the image.
  const glm::mat4 left = glm::translate(glm::mat4(1.0f), {-0.55f, 0.0f, 0.0f});
  const glm::mat4 right = glm::translate(glm::mat4(1.0f), {0.55f, 0.0f, 0.0f});
  SubmitHumanoid(R(), scene_->humans, left, ComputePose("Idle", 0.0f), HumanoidLook::ForSide("Red"));
  SubmitHumanoid(R(), scene_->humans, right, ComputePose("Idle", 0.0f), HumanoidLook::ForSide("Blue"));
  R().EndFrame();
  const Image image = R().ReadPixels();
  const Region leftHalf{0, 0, 160, 180}, rightHalf{160, 0, 320, 180};
  const int redLeft = CountPixels(image, leftHalf, Red), redRight = CountPixels(image, rightHalf, Red);
  const int blueLeft = CountPixels(image, leftHalf, Blue), blueRight = CountPixels(image, rightHalf, Blue);
  EXPECT_GT(redLeft, 300);
  EXPECT_GT(blueRight, 300);
  // Compares the two sides with each other, so a few stray pixels are tolerated: with 400 red
  // pixels on the left, up to 39 may appear on the right.
  EXPECT_LT(redRight * 10, redLeft);
  EXPECT_LT(blueLeft * 10, blueRight);
}

TEST_F(Renderer3D, KeyLightCastsShadows) {
  static const MeshId ball = R().UploadMesh(MakeBall(0.5f));
  const auto render = [&](bool shadows) {
    Environment env = SkyPreset(SkyMaterial::Sunny);
    // Light from straight above puts the ball's shadow right under it, at the origin, which is the
    // point sampled below.
    env.keyLightDirection = {0.0f, -1.0f, 0.0f};
    env.shadows = shadows;
    R().BeginFrame(ViewFrom({0.0f, 3.0f, 8.0f}, {0.0f, 0.0f, 0.0f}));
    R().SetEnvironment(env);
    Material ground;
    // With the ground left out, the ball is the only shadow caster in the scene.
    ground.castsShadow = false;
    R().Submit(scene_->pitch, glm::mat4(1.0f), ground);
    R().Submit(ball, glm::translate(glm::mat4(1.0f), {0.0f, 1.5f, 0.0f}));
    R().EndFrame();
    return R().ReadPixels();
  };
  const Image shadowed = render(true);
  // The frame without shadows must come last, because the shadow counter checked at the end
  // belongs to the latest frame. The camera is the same in both, so one view-projection matrix
  // serves both images.
  const Image plain = render(false);
  const glm::mat4 vp = R().ViewProjection();
  // Projects a world point to its pixel and averages a small patch around it, so one odd pixel
  // does not decide the result.
  const auto at = [&](const Image& img, glm::vec3 world) {
    const glm::vec3 s = WorldToScreen(vp, glm::vec2(kViewport), world);
    const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
    return Luminance(MeanColour(img, {x - 2, y - 2, x + 3, y + 3}));
  };
  // The pitch stripes differ in shade, so compare points on the same stripe (same x).
  EXPECT_LT(at(shadowed, {0, 0, 0}), 0.8f * at(shadowed, {0, 0, 2.5f})) << "the ground under the ball is in shadow";
  EXPECT_NEAR(at(plain, {0, 0, 0}), at(plain, {0, 0, 2.5f}), 0.05f) << "without shadows it is lit like the rest";
  EXPECT_EQ(R().Stats().shadowDrawCalls, 0) << "no shadow pass when shadows are off";
}

TEST_F(Renderer3D, DenseFogTurnsTheDistanceIntoTheFogColour) {
  Environment env = SkyPreset(SkyMaterial::Sunny);
  // Magenta has no green, so thick fog turns grass from strongest in green to weakest in green,
  // which neither sky nor pitch would do by itself.
  env.fogColour = {1.0f, 0.0f, 1.0f};
  env.fogDensity = 0.08f;
  const Image image = RenderWorld(ViewFrom({-20.0f, 1.0f, 0.0f}, {20.0f, 0.0f, 0.0f}), env);
  const glm::mat4 vp = R().ViewProjection();
  // The two points lie 3 and 40 units ahead of the camera. Both are on its centre line, so the
  // patches are taken around column 160 and only their rows are computed.
  const glm::vec3 near = WorldToScreen(vp, glm::vec2(kViewport), {-17.0f, 0.0f, 0.0f});
  const glm::vec3 far = WorldToScreen(vp, glm::vec2(kViewport), {20.0f, 0.0f, 0.0f});
  const glm::vec3 nearColour =
      MeanColour(image, {150, static_cast<int>(near.y) - 2, 170, static_cast<int>(near.y) + 2});
  const glm::vec3 farColour = MeanColour(image, {150, static_cast<int>(far.y) - 1, 170, static_cast<int>(far.y) + 2});
  EXPECT_TRUE(Green(glm::vec4(nearColour, 1.0f))) << "the near grass stays green";
  EXPECT_GT(farColour.r, 0.7f);
  EXPECT_GT(farColour.b, 0.7f);
  EXPECT_LT(farColour.g, 0.3f);
}

TEST_F(Renderer3D, RepeatedMeshIsOneInstancedDraw) {
  static const MeshId ball = R().UploadMesh(MakeBall(0.2f));
  // Lays out the copies in rows of ten and returns the counters of that one frame. With
  // mixTransparency every odd copy is blended, which splits a hundred into fifty and fifty.
  const auto frame = [&](int count, bool mixTransparency) {
    R().BeginFrame(ViewFrom({0, 8, 12}, {0, 0, 0}));
    R().SetEnvironment(SkyPreset(SkyMaterial::Sunny));
    for (int i = 0; i < count; ++i) {
      Material m;
      // Tints vary from copy to copy on purpose: a single draw is only possible if the tint
      // travels with the instance and does not split the batch.
      m.tint = glm::vec4(static_cast<float>(i % 10) / 10.0f, 0.5f, 1.0f, 1.0f);
      if (mixTransparency && i % 2 == 1) {
        m.transparent = true;
        m.tint.a = 0.5f;
      }
      R().Submit(
          ball,
          glm::translate(glm::mat4(1.0f), {static_cast<float>(i % 10) - 5.0f, 0.5f, static_cast<float>(i / 10) - 5.0f}),
          m);
    }
    R().EndFrame();
    return R().Stats();
  };
  // The frame with one copy is the baseline, so whatever else a frame draws cancels out in the
  // comparison of total draw calls.
  const FrameStats one = frame(1, false);
  const FrameStats hundred = frame(100, false);
  EXPECT_EQ(hundred.sceneDrawCalls, 1);
  EXPECT_EQ(hundred.shadowDrawCalls, 1);
  EXPECT_EQ(hundred.instances, 100);
  EXPECT_EQ(hundred.drawCalls, one.drawCalls) << "a hundred copies cost no more draw calls than one";
  // Exact only while nothing but the copies adds triangles: one fixed extra triangle would give
  // 100n + 1 against 100(n + 1).
  EXPECT_EQ(hundred.triangles, 100 * one.triangles);
  const FrameStats mixed = frame(100, true);
  EXPECT_EQ(mixed.sceneDrawCalls, 2) << "opaque and blended copies make one draw each";
  EXPECT_EQ(mixed.shadowDrawCalls, 1) << "only the opaque half casts";
}

TEST_F(Renderer3D, TenAvatarsShareTheirPartDraws) {
  R().BeginFrame(MatchScene::MatchCamera(kViewport));
  scene_->SubmitPlayers(R(), 0.4f);
  R().EndFrame();
  const FrameStats s = R().Stats();
  EXPECT_GE(s.instances, 200) << "ten avatars of twenty-odd parts";
  EXPECT_LE(s.sceneDrawCalls, 40) << "one draw per distinct part mesh, not per part";
  // Demands more than five instances per draw on average; at 200 instances that allows at most 39
  // draws.
  EXPECT_LT(s.sceneDrawCalls * 5, s.instances);
}

TEST_F(Renderer3D, UnknownCosmeticShowsTheDefaultAndWarnsOnce) {
  HumanoidLook odd = HumanoidLook::ForSide("Red");
  // Equip judges the slot, not the variant: an unknown hair is accepted here and replaced when the
  // avatar is built, while an unknown slot is refused at once.
  EXPECT_TRUE(odd.Equip("Hair", "Hair_Rainbow"));
  EXPECT_FALSE(odd.Equip("Hat", "Hat_Top"));
  const HumanoidLook plain = HumanoidLook::ForSide("Red");
  LogCapture capture;
  std::vector<PartDraw> a, b;
  // The odd look is built twice so that the log check can tell one warning in all from one per
  // build.
  BuildHumanoid(scene_->humans, glm::mat4(1.0f), ComputePose("Idle", 0), odd, a);
  BuildHumanoid(scene_->humans, glm::mat4(1.0f), ComputePose("Idle", 0), odd, a);
  BuildHumanoid(scene_->humans, glm::mat4(1.0f), ComputePose("Idle", 0), plain, b);
  BuildHumanoid(scene_->humans, glm::mat4(1.0f), ComputePose("Idle", 0), plain, b);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].mesh, b[i].mesh);
  EXPECT_EQ(capture.Count("Renderer: unknown Hair variant \"Hair_Rainbow\", showing Hair_Short"), 1);
  // Equipping a real variant changes the avatar's meshes.
  HumanoidLook mohawk = plain;
  mohawk.Equip("Hair", "Hair_Mohawk");
  std::vector<PartDraw> c;
  BuildHumanoid(scene_->humans, glm::mat4(1.0f), ComputePose("Idle", 0), mohawk, c);
  // Relies on BuildHumanoid appending to its vector: b took two builds and c one, so equal avatars
  // would give c.size() * 2 == b.size(). The loop then compares c with the first build in b.
  bool differs = c.size() * 2 != b.size();
  for (std::size_t i = 0; !differs && i < c.size(); ++i) differs = !(c[i].mesh == b[i].mesh);
  EXPECT_TRUE(differs);
}

TEST_F(Renderer3D, GoalCelebrationParticlesLightUpTheNight) {
  ParticleSystem goal(GoalEffect(), 4);
  goal.Play({0.0f, 0.0f, 0.0f});
  // Thirty steps of a sixtieth bring the effect half a second in, and it stays frozen there while
  // both pictures are drawn.
  for (int i = 0; i < 30; ++i) goal.Tick(1.0f / 60.0f);
  const auto render = [&](bool withParticles) {
    R().BeginFrame(ViewFrom({0, 4, 14}, {0, 4, 0}));
    R().SetEnvironment(SkyPreset(SkyMaterial::Night));
    if (withParticles) R().SubmitParticles(goal.Particles());
    R().EndFrame();
    return R().ReadPixels();
  };
  const auto bright = [](const glm::vec4& c) { return std::max({c.r, c.g, c.b}) > 0.5f; };
  // The plain night frame gives the count of pixels that are bright anyway. It is drawn first so
  // that the particle counter below reads the frame with particles.
  const int without = CountPixels(render(false), kWhole, bright);
  const int with = CountPixels(render(true), kWhole, bright);
  EXPECT_GT(with, without + 100);
  EXPECT_GT(R().Stats().particles, 200);
}

TEST_F(Renderer3D, InvalidMeshesAndIdsAreRefusedWithoutHarm) {
  LogCapture capture;
  MeshData broken = MakeGroundMarker();
  // An index far past the marker's last vertex must be caught at upload, before any draw could use
  // it.
  broken.indices.push_back(100000);
  EXPECT_FALSE(R().UploadMesh(broken));
  EXPECT_FALSE(R().UploadMesh(MeshData{}));
  EXPECT_TRUE(capture.ContainsPrefix("Renderer: mesh not uploaded"));
  const MeshId marker = R().UploadMesh(MakeGroundMarker());
  ASSERT_TRUE(marker);
  R().ReleaseMesh(marker);
  R().BeginFrame(ViewFrom({0, 5, 5}, {0, 0, 0}));
  // Three kinds of dead id go through one frame: the null id, one already released and one never
  // handed out. None may produce a draw, and the frame must still finish.
  R().Submit(MeshId{}, glm::mat4(1.0f));
  R().Submit(marker, glm::mat4(1.0f));
  R().Submit(MeshId{999999}, glm::mat4(1.0f));
  R().EndFrame();
  EXPECT_EQ(R().Stats().sceneDrawCalls, 0);
  // A released id cannot be revived by giving it new data.
  EXPECT_FALSE(R().UpdateMesh(marker, MakeGroundMarker()));
  EXPECT_FALSE(R().UploadTexture(Image{}));
  EXPECT_FALSE(R().LoadTexture("/nonexistent/flag.png"));
}

TEST_F(Renderer3D, ScreenshotPngIsWrittenAndReadsBackIdentical) {
  R().BeginFrame(MatchScene::MatchCamera(kViewport));
  R().SetEnvironment(SkyPreset(SkyMaterial::Sunset));
  scene_->SubmitWorld(R());
  scene_->SubmitBall(R(), {0.0f, 0.25f, 0.0f});
  Material halfAlpha;  // alpha in an opaque material must not leak into the picture
  halfAlpha.tint.a = 0.5f;
  R().Submit(scene_->ball, glm::translate(glm::mat4(1.0f), {2.0f, 0.25f, 0.0f}), halfAlpha);
  // A half-transparent overlay is a second way for alpha below one to reach the frame.
  R().DrawRect({10, 10, 100, 30}, {0, 0, 0, 0.5f}, 8.0f);
  R().EndFrame();
  const Image frame = R().ReadPixels();
  // The process id in the name keeps test runs going on side by side from overwriting each other's
  // file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zf_render_test_shot_" + std::to_string(::getpid()) + ".png"))
          .string();
  ASSERT_TRUE(R().SavePng(path));
  const auto loaded = LoadImageFile(path);
  // Deleted before the checks on its content, so a failed one leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->width, frame.width);
  EXPECT_EQ(loaded->height, frame.height);
  // Bytes can be compared exactly because PNG is lossless; it also means that writing and loading
  // agree on the row order.
  EXPECT_EQ(loaded->rgba, frame.rgba);
  EXPECT_EQ(CountPixels(frame, kWhole, [](const glm::vec4& c) { return c.a < 1.0f; }), 0) << "screenshots are opaque";
  EXPECT_FALSE(SavePng(Image{}, path));
  EXPECT_FALSE(R().SavePng("/nonexistent/dir/shot.png"));
}

}  // namespace
}  // namespace zf::render::testing
