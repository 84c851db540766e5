// The bridge from the engine's world to the renderer's: the same picture from both sides of the
// handedness change, meshes that keep their front and their left, the UI clips' looks, the
// HUD's key caps and the environment of a sky material.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/camera.h"
#include "runtime/desktop/input_mapping.h"
#include "runtime/desktop/render_space.h"
#include "runtime/desktop/ui_painter.h"
#include "runtime/desktop/world_renderer.h"
#include "runtime/render/camera.h"
#include "runtime/render/environment.h"

namespace zf::desktop {
namespace {

// Puts w at 1 so the translation part of the matrix counts, and drops the resulting w without
// dividing. That is right for model matrices only, not for a projection.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// A camera placement in the engine's own space, before any change of handedness.
struct CameraPose {
  Vector3 position;
  Vector3 euler;  // pitch, yaw, roll in degrees
};

// Sends the same world points down two paths, the engine camera's WorldToScreenPoint and the
// renderer's view and projection matrices, and expects the same pixel and depth. If they drift
// apart, whatever is placed by the engine's projection no longer sits on what is drawn.
TEST(RenderSpace, RendererDrawsWhereTheEngineCameraProjects) {
  World world;
  GameObject& obj = world.CreateObject("Camera");
  Camera& camera = obj.AddComponent<Camera>();
  // The size must match the aspect ratio and the viewport given to the renderer's functions below,
  // or the two paths would differ by scale alone.
  camera.overrideWidth = 1280;
  camera.overrideHeight = 720;
  camera.fieldOfView = 55.0f;
  const CameraPose poses[] = {
      {{0.0f, 3.2f, -7.0f}, {12.0f, 0.0f, 0.0f}},     // behind the centre spot, looking down the +z side
      {{10.0f, 4.0f, 2.0f}, {20.0f, 90.0f, 0.0f}},    // facing the "Red" goal at +x
      {{-5.0f, 2.0f, 8.0f}, {5.0f, 215.0f, 0.0f}},    // turned round, facing back toward -x, -z
      {{0.0f, 20.0f, 0.0f}, {80.0f, -30.0f, 10.0f}},  // high above, nearly straight down, rolled
  };
  const Vector3 points[] = {{0, 0, 0}, {24, 1.4f, 0}, {-3, 0.2f, 6}, {5, 2, -9}, {1, 0, 12}};
  for (const CameraPose& pose : poses) {
    obj.transform().SetPosition(pose.position);
    obj.transform().SetRotation(math::Euler(pose.euler));
    // ToRenderView expects points that have already been through ToRenderPoint. The view and the
    // points change handedness together; converting only one of them would mirror the picture.
    const glm::mat4 viewProj =
        render::PerspectiveProjection(camera.fieldOfView, 1280.0f / 720.0f, camera.nearClipPlane, camera.farClipPlane) *
        ToRenderView(camera);
    for (const Vector3& p : points) {
      const Vector3 engine = camera.WorldToScreenPoint(p);
      // A point behind the camera has no meaningful screen position. From the first pose, at z =
      // -7 and looking toward +z, the point (5, 2, -9) lies behind and is skipped.
      if (engine.z <= camera.nearClipPlane) continue;
      const glm::vec3 drawn = render::WorldToScreen(viewProj, {1280.0f, 720.0f}, ToRenderPoint(p));
      EXPECT_NEAR(drawn.x, engine.x, 0.05f) << "point " << p.x << "," << p.y << "," << p.z << " yaw " << pose.euler.y;
      EXPECT_NEAR(drawn.y, engine.y, 0.05f);
      // Depth is compared as well as the pixel, so both sides must report z in the same measure,
      // the one held against nearClipPlane above.
      EXPECT_NEAR(drawn.z, engine.z, 1e-3f);
    }
  }
}

// Checks where the unit axes of a mesh land under each facing, at several yaws. Forward carries
// the mesh's +z to the object's forward and its +x to the object's left, while Aligned carries the
// mesh's +x to the object's right.
TEST(RenderSpace, MeshesKeepTheirFrontAndTheirSidesWithoutMirroring) {
  World world;
  GameObject& obj = world.CreateObject("Avatar");
  for (float yaw : {0.0f, 90.0f, 200.0f, -45.0f}) {
    obj.transform().SetPosition({3.0f, 0.0f, -2.0f});
    obj.transform().SetRotation(math::YawRotation(yaw));
    // With a scale other than 1 and a position off the origin, a matrix that loses either one
    // fails. At yaw 0 the mesh point (0, 0, 1) must land at engine point (3, 0, -2 + 1.5), that is
    // (3, 0, -0.5).
    obj.transform().localScale = Vector3(1.5f);
    const Transform& t = obj.transform();
    const Vector3 at = t.position();
    const glm::mat4 forward = ToRenderModel(t.LocalToWorld(), MeshFacing::Forward);
    const glm::mat4 aligned = ToRenderModel(t.LocalToWorld(), MeshFacing::Aligned);
    // Allows for rounding, since the expected points come through the rotation's axes and the
    // actual ones through a whole matrix.
    const auto near = [](const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b) < 1e-4f; };
    // An avatar's mesh faces +z with its left at +x: in the engine, its forward and its left (-right).
    EXPECT_TRUE(near(Apply(forward, {0, 0, 1}), ToRenderPoint(at + t.forward() * 1.5f))) << yaw;
    EXPECT_TRUE(near(Apply(forward, {1, 0, 0}), ToRenderPoint(at - t.right() * 1.5f))) << yaw;
    EXPECT_TRUE(near(Apply(forward, {0, 1, 0}), ToRenderPoint(at + t.up() * 1.5f))) << yaw;
    // A goal's net lies toward its mesh's +x: the object's +x.
    EXPECT_TRUE(near(Apply(aligned, {1, 0, 0}), ToRenderPoint(at + t.right() * 1.5f))) << yaw;
    EXPECT_TRUE(near(Apply(aligned, {0, 1, 0}), ToRenderPoint(at + t.up() * 1.5f))) << yaw;
    // Back-face culling needs a matrix that does not mirror.
    EXPECT_GT(glm::determinant(glm::mat3(forward)), 0.0f);
    // The sign of the upper 3×3 determinant tells whether triangle winding is kept; a negative one
    // would make culling drop the front faces.
    EXPECT_GT(glm::determinant(glm::mat3(aligned)), 0.0f);
  }
}

// Pins the look of each clip state at chosen times. The fades run straight from 0 to 1 and then
// hold: TransitionIn gives alpha 0.5 at 0.5 and is still 1 at 3.0, past its end.
TEST(UiClips, LooksOverTheClipsOfTheGame) {
  struct Case {
    const char* state;
    float t;
    float alpha;
    float scale;
  };
  const Case cases[] = {
      {"Uncovered", 0.5f, 0.0f, 1.0f},     {"Hidden", 0.0f, 0.0f, 1.0f},        {"TransitionIn", 0.0f, 0.0f, 1.0f},
      {"TransitionIn", 0.5f, 0.5f, 1.0f},  {"TransitionIn", 1.0f, 1.0f, 1.0f},  {"TransitionIn", 3.0f, 1.0f, 1.0f},
      {"TransitionOut", 0.0f, 1.0f, 1.0f}, {"TransitionOut", 1.0f, 0.0f, 1.0f}, {"CountDown", 0.5f, 1.0f, 1.0f},
      {"CountDown", 1.0f, 0.0f, 1.0f},     {"AddingScore", 0.4f, 1.0f, 1.0f},   {"AddingScore", 1.0f, 0.0f, 1.0f},
      {"Idle", 0.7f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const ClipLook look = UiClipLook(c.state, c.t);
    EXPECT_NEAR(look.alpha, c.alpha, 1e-4f) << c.state << " at " << c.t;
    EXPECT_NEAR(look.scale, c.scale, 1e-4f) << c.state << " at " << c.t;
  }
  // Table rows fix the settled values; these bounds fix the shape in between. AddingScore starts
  // below 0.6, is past 1.1 at 0.12 and is back at 1.0 by 0.4.
  EXPECT_GT(UiClipLook("CountDown", 0.0f).scale, 1.4f) << "the number pops in large";
  EXPECT_LT(UiClipLook("AddingScore", 0.0f).scale, 0.6f) << "the points grow in";
  EXPECT_GT(UiClipLook("AddingScore", 0.12f).scale, 1.1f) << "past full size";
  EXPECT_GT(UiClipLook("AddingScore", 0.8f).rise, UiClipLook("AddingScore", 0.2f).rise) << "and drift up";
}

// Rebinds some keys and leaves the rest at their defaults, so the captions must come from the
// bindings passed in and not from a fixed list.
TEST(HudKeyCaps, FollowTheBindings) {
  InputBindings b;
  b.passKey = Key::G;
  b.actionKey = Key::Return;
  b.swipeUp = {Key::I, Key::F};
  const std::vector<KeyCap> caps = HudKeyCaps(b);
  // Gathers the captions of one HUD object in the order HudKeyCaps returns them, so the
  // comparisons below check order as well as content. An object without captions gives an empty
  // list.
  const auto on = [&](const std::string& object) {
    std::vector<std::string> keys;
    for (const KeyCap& c : caps)
      if (c.objectName == object) keys.push_back(c.key);
    return keys;
  };
  EXPECT_EQ(on("PassButton"), std::vector<std::string>{"G"});
  EXPECT_EQ(on("ActionButton"), std::vector<std::string>{"Enter"});
  EXPECT_EQ(on("KeeperShootButton"), std::vector<std::string>{"Enter"});
  const std::vector<std::string> pad = on("DribblePad");
  // Stops the test here if the count is wrong, before pad[0] is read.
  ASSERT_EQ(pad.size(), 4u);
  EXPECT_EQ(pad[0], "I") << "the first binding of each swipe";
  EXPECT_EQ(on("CatchPad"), pad) << "the keeper's pad swipes with the same keys";
  const std::vector<std::string> stick = on("JoystickCircle");
  // The movement and sprint keys were not rebound above, so these are the default bindings.
  EXPECT_EQ(stick, (std::vector<std::string>{"W", "A", "S", "D", "Shift"}));
  EXPECT_EQ(KeyCapName(Key::Up), "\u2191");
  EXPECT_EQ(KeyCapName(Key::L), "L");
}

// Follows the scene's settings and light into the renderer's environment: the sky is chosen by
// material name, fog and light strength are copied, and the ambient colour comes from the sky's
// preset.
TEST(Environment, SkyMaterialFogAndKeyLight) {
  World world;
  GameObject& env = world.CreateObject("Environment");
  RenderSettings& sky = env.AddComponent<RenderSettings>();
  GameObject& sun = world.CreateObject("Sun");
  Light& light = sun.AddComponent<Light>();
  // A pitch of 50 degrees tilts the light's forward down to y = -sin 50°, about -0.77, which meets
  // the -0.5 bound below.
  sun.transform().SetRotation(math::Euler(50.0f, 35.0f, 0.0f));

  struct Case {
    const char* material;
    render::SkyMaterial expected;
  };
  // Moon names no known sky and falls back to Sunny, so a scene with an unknown material still
  // gets a usable environment.
  for (const Case& c : {Case{"Sunny", render::SkyMaterial::Sunny}, Case{"Sunset", render::SkyMaterial::Sunset},
                        Case{"Night", render::SkyMaterial::Night}, Case{"Cloudy", render::SkyMaterial::Cloudy},
                        Case{"Moon", render::SkyMaterial::Sunny}, Case{"", render::SkyMaterial::Sunny}}) {
    sky.skyMaterial = c.material;
    EXPECT_EQ(EnvironmentFor(&sky, nullptr).sky, c.expected) << c.material;
  }
  sky.skyMaterial = "Night";
  sky.fogColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
  sky.fogDensity = 0.02f;
  light.intensity = 0.3f;
  render::Environment e = EnvironmentFor(&sky, &light);
  EXPECT_EQ(e.fogColour, glm::vec3(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(e.fogDensity, 0.02f);
  EXPECT_FLOAT_EQ(e.keyLightIntensity, 0.3f);
  EXPECT_EQ(e.ambientColour, render::SkyPreset(render::SkyMaterial::Night).ambientColour) << "the material's ambient";
  const glm::vec3 dir = glm::normalize(e.keyLightDirection);
  EXPECT_LT(dir.y, -0.5f) << "the sun shines down";
  // A direction can go through ToRenderPoint only because that conversion has no offset. The
  // result is normalised first, so its length does not matter here.
  EXPECT_NEAR(glm::length(dir - ToRenderPoint(sun.transform().forward())), 0.0f, 1e-5f);
  sky.fog = false;
  // The switch wins over the density, which is still 0.02 in the settings.
  EXPECT_EQ(EnvironmentFor(&sky, &light).fogDensity, 0.0f);
  EXPECT_EQ(EnvironmentFor(nullptr, nullptr).sky, render::SkyMaterial::Sunny) << "no settings: a sunny day";
}

}  // namespace
}  // namespace zf::desktop
