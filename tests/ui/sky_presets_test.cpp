// The sky and lighting presets: the glide of the key light, the fog colour and the sky swap.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "platform/http.h"
#include "support/test_world.h"
#include "ui/promotion_manager.h"

namespace zf::test {
namespace {

// Checks how a requested sky preset is reached frame by frame. SkyScene builds render settings, a
// key light and a PromotionManager, and the first Step starts the manager, so changes to its setup
// belong before that step. A request made with DayButton() stays in dayState while later steps
// turn the fog, move the light and at last swap the sky. Tests that count frames pass this fixed
// step.
constexpr double kFrame = 0.016;

/// A view with its render settings showing `sky`, a key light at `intensity`, and the preset
/// manager with the shipped presets (not yet started).
struct SkyScene {
  // The fog is set to a colour that converts to whole channels, 51, 102 and 153, so a test can
  // tell fog left alone from the fog of a preset.
  explicit SkyScene(const std::string& sky = "Sunny", float intensity = 1.0f) {
    settings = &tw.Create("RenderSettings").AddComponent<RenderSettings>();
    settings->skyMaterial = sky;
    settings->fogColor = Color(0.2f, 0.4f, 0.6f, 1.0f);
    light = &tw.Create("Sun").AddComponent<Light>();
    light->intensity = intensity;
    manager = &tw.Create("Presets").AddComponent<PromotionManager>();
    manager->UseShippedPresets();
    manager->keyLight = light;
  }

  TestWorld tw;
  RenderSettings* settings = nullptr;
  Light* light = nullptr;
  PromotionManager* manager = nullptr;
};

TEST(SkyColors, EightBitChannelsReachTheRendererDividedBy255) {
  // Each channel is divided by 255: 51 becomes 0.2 and 102 becomes 0.4.
  EXPECT_EQ(ToColor(Color32{255, 0, 51, 102}), Color(1.0f, 0.0f, 0.2f, 0.4f));
  EXPECT_EQ(ToColor32(Color(1.0f, 0.0f, 0.2f, 0.4f)), (Color32{255, 0, 51, 102}));
  // Values outside 0 to 1 are clamped, so 1.5 gives 255 and -0.5 gives 0. The middle one is 0.5 ×
  // 255 = 127.5, which goes up to 128.
  EXPECT_EQ(ToColor32(Color(1.5f, -0.5f, 0.5f, 1.0f)), (Color32{255, 0, 128, 255})) << "clamped, nearest";
  // The fog of each shipped preset must survive the trip to floats and back unchanged, since other
  // tests compare it in both forms.
  for (const SkyPreset& p : {SUNNY_PRESET, SUNSET_PRESET, NIGHT_PRESET, CLOUDY_PRESET})
    EXPECT_EQ(ToColor32(ToColor(p.fog)), p.fog) << p.material;
}

TEST(SkyPresets, StartTakesTheFogOfTheShownPresetOrReportsAnEmptySky) {
  struct Case {
    std::string sky;
    Color32 fog;
    bool empty;
  };
  const Color32 rendererFog{51, 102, 153, 255};  // the scene's 0.2, 0.4, 0.6
  const std::vector<Case> cases = {
      {"Sunny", SUNNY_PRESET.fog, false},
      {"Sunset", SUNSET_PRESET.fog, false},
      {"Night", NIGHT_PRESET.fog, false},
      {"Cloudy", CLOUDY_PRESET.fog, false},
      {"", rendererFog, true},
      {"Mars", rendererFog, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sky);
    // The capture starts before the scene exists, so it also holds what the manager logs when it
    // starts.
    LogCapture log;
    SkyScene s(c.sky);
    s.tw.Step();
    EXPECT_EQ(s.manager->currentfogColor, c.fog);
    EXPECT_EQ(log.Count("Sky box is empty!"), c.empty ? 1 : 0);
  }
  // An unset preset never matches, not even an empty sky.
  LogCapture log;
  SkyScene s("");
  // The preset name and the sky are now both empty. A plain comparison would call them equal and
  // take the sunset fog instead of reporting the sky.
  s.manager->sunsetMat.clear();
  s.tw.Step();
  EXPECT_EQ(log.Count("Sky box is empty!"), 1);
}

TEST(SkyPresets, RequestingTheShownPresetChangesNothing) {
  SkyScene s("Night", 0.8f);
  s.tw.Step();
  const Color fog = s.settings->fogColor;
  s.manager->DayButton(NIGHT_STATE);
  // Sixty frames are almost a second, long enough for even a slow glide to show in the light.
  for (int i = 0; i < 60; ++i) s.tw.Step(kFrame);
  EXPECT_FLOAT_EQ(s.light->intensity, 0.8f);
  EXPECT_EQ(s.settings->fogColor, fog);
  EXPECT_EQ(s.settings->skyMaterial, "Night");
  EXPECT_EQ(s.manager->dayState, NIGHT_STATE) << "the request stays set";
}

TEST(SkyPresets, TheLightGlides16PercentOfTheGapPerFrameAndTheSkySwapsWithin001) {
  struct Case {
    std::string from;
    float fromIntensity;
    int request;
    SkyPreset to;
  };
  const std::vector<Case> cases = {
      {"Sunny", 1.0f, SUNSET_STATE, SUNSET_PRESET},
      {"Sunny", 1.0f, NIGHT_STATE, NIGHT_PRESET},
      {"Night", 0.45f, CLOUDY_STATE, CLOUDY_PRESET},
      {"Night", 0.45f, DAY_STATE, SUNNY_PRESET},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to.material);
    SkyScene s(c.from, c.fromIntensity);
    // The manager starts on this frame, so the frames counted below begin with the request.
    s.tw.Step(kFrame);
    s.manager->DayButton(c.request);

    // Frames until the gap is within 0.01: gap × 0.84^n <= 0.01.
    const float gap = std::fabs(c.to.intensity - c.fromIntensity);
    // For a gap of 0.5 this is log(0.02) / log(0.84), about 22.4, so 23 frames: after 22 the gap
    // is still about 0.0108, after 23 about 0.0091.
    const int glideFrames = static_cast<int>(std::ceil(std::log(0.01 / gap) / std::log(0.84)));
    for (int frame = 0; frame < glideFrames; ++frame) {
      const float before = s.light->intensity;
      s.tw.Step(kFrame);
      // Each frame closes 16 percent of the gap that is left, not of the first one. From 1.0
      // towards 0.5 the light goes to 0.92 and then to 0.8528.
      EXPECT_NEAR(s.light->intensity, before + (c.to.intensity - before) * 0.16f, 1e-5) << "frame " << frame;
      EXPECT_EQ(s.settings->fogColor, ToColor(c.to.fog)) << "the fog turns at once";
      // The old sky stays even on the frame that brings the light within 0.01. The swap takes a
      // frame of its own after that.
      EXPECT_EQ(s.settings->skyMaterial, c.from) << "frame " << frame;
    }
    EXPECT_LE(std::fabs(s.light->intensity - c.to.intensity), 0.01f);

    const float arrived = s.light->intensity;
    s.tw.Step(kFrame);
    EXPECT_EQ(s.settings->skyMaterial, c.to.material);
    EXPECT_FLOAT_EQ(s.light->intensity, arrived) << "the swap frame does not move the light";
    EXPECT_EQ(s.manager->dayState, NO_DAY_STATE);
    EXPECT_EQ(s.manager->currentfogColor, c.to.fog);

    s.tw.Step(kFrame);
    // The light keeps its small remaining gap and is not snapped to the exact preset value,
    // because the request has been cleared.
    EXPECT_FLOAT_EQ(s.light->intensity, arrived) << "done until the next request";
  }
}

TEST(SkyPresets, AnUnknownRequestIsReportedEveryFrameUntilAnotherRequest) {
  // One value lies above the known states and one below zero, so both ends are covered.
  for (int request : {5, -1}) {
    SCOPED_TRACE(request);
    SkyScene s;
    s.tw.Step(kFrame);
    // Capturing after the first step leaves start messages out, so the count is one per frame: ten
    // frames, ten lines.
    LogCapture log;
    s.manager->DayButton(request);
    for (int i = 0; i < 10; ++i) s.tw.Step(kFrame);
    EXPECT_EQ(log.Count("unknown state"), 10);
    EXPECT_FLOAT_EQ(s.light->intensity, 1.0f);
    EXPECT_EQ(s.settings->skyMaterial, "Sunny");

    s.manager->DayButton(NIGHT_STATE);
    s.tw.Step(kFrame);
    // The new request replaces the unknown one, so the count stays at ten while the light starts
    // to dim towards the night preset.
    EXPECT_EQ(log.Count("unknown state"), 10);
    EXPECT_LT(s.light->intensity, 1.0f);
  }
}

TEST(SkyPresets, ARequestForAnUnsetPresetIsReportedEveryFrame) {
  struct Case {
    int request;
    // A pointer to member lets each case clear just the preset that it then requests.
    std::string PromotionManager::*material;
    const char* line;
  };
  const Case cases[] = {
      {DAY_STATE, &PromotionManager::sunnyMat, "sunnyMat missing"},
      {SUNSET_STATE, &PromotionManager::sunsetMat, "sunsetMat missing"},
      {NIGHT_STATE, &PromotionManager::nightMat, "nightMat missing"},
      {CLOUDY_STATE, &PromotionManager::cloudyMat, "cloudyMat missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Mars is no preset's sky, so no request here can be taken for the one already shown.
    SkyScene s("Mars", 0.6f);
    s.manager->*c.material = "";
    s.tw.Step(kFrame);
    LogCapture log;
    s.manager->DayButton(c.request);
    for (int i = 0; i < 5; ++i) s.tw.Step(kFrame);
    EXPECT_EQ(log.Count(c.line), 5);
    EXPECT_FLOAT_EQ(s.light->intensity, 0.6f);
    EXPECT_EQ(s.settings->skyMaterial, "Mars");
  }
}

TEST(SkyPresets, ALightAlreadyAtThePresetOrNoLightSwapsTheSkyAndFogAtOnce) {
  struct Case {
    const char* name;
    bool withLight;
    float intensity;
  };
  // An offset of 0.009 is just inside the 0.01 limit, so the light counts as arrived before it has
  // moved.
  const Case cases[] = {
      {"light within 0.01", true, CLOUDY_PRESET.intensity + 0.009f},
      {"no key light", false, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkyScene s("Sunny", c.intensity);
    // Only the manager's link is dropped. The light stays in the scene, so the check below can
    // show that it was not touched.
    if (!c.withLight) s.manager->keyLight.reset();
    s.tw.Step(kFrame);
    s.manager->DayButton(CLOUDY_STATE);
    // This single frame has to do everything, with no glide frame before the swap.
    s.tw.Step(kFrame);
    EXPECT_EQ(s.settings->skyMaterial, "Cloudy");
    EXPECT_EQ(s.settings->fogColor, ToColor(CLOUDY_PRESET.fog));
    EXPECT_FLOAT_EQ(s.light->intensity, c.intensity);
    EXPECT_EQ(s.manager->dayState, NO_DAY_STATE);
  }
}

TEST(SkyPresets, TheShippedPresetsDifferInSkyLightAndFog) {
  const SkyPreset presets[] = {SUNNY_PRESET, SUNSET_PRESET, NIGHT_PRESET, CLOUDY_PRESET};
  // Starting j after i compares each of the six pairs once and no preset with itself.
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j) {
      // Making one side a string compares the text and not the addresses.
      EXPECT_NE(std::string(presets[i].material), presets[j].material);
      // The required difference is five times the 0.01 limit, so a change between two shipped
      // presets starts with a visible glide.
      EXPECT_GT(std::fabs(presets[i].intensity - presets[j].intensity), 0.05f) << i << " " << j;
      EXPECT_NE(presets[i].fog, presets[j].fog);
    }
}

}  // namespace
}  // namespace zf::test
