/*
 * Changes sky material, fog colour and key light together, either at once or over several frames.
 * A request is just a number in dayState: DayButton stores it, Update picks the matching preset
 * each frame, and StepToward moves the light and finally swaps the sky, which clears the request.
 * ShowNow skips the glide and is what Start uses for a stored sky. Preset materials must be filled
 * in before either path can show them, since an empty name counts as missing.
 */
#include "ui/promotion_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "platform/settings.h"
#include "rules/settings.h"

namespace zf {

namespace {

/// The key light counts as arrived within this much of the preset's intensity.
constexpr float kIntensityTolerance = 0.01f;

// Clamping first keeps the cast within a byte. Rounding rather than truncating gives 0.5 → 127.5 →
// 128, and lets a colour made by ToColor return to the same bytes.
uint8_t ToByte(float channel) { return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Color ToColor(Color32 c) { return Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

Color32 ToColor32(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

void PromotionManager::UseShippedPresets() {
  sunnyMat = SUNNY_PRESET.material;
  dayIntensity = SUNNY_PRESET.intensity;
  dayFog = SUNNY_PRESET.fog;
  sunsetMat = SUNSET_PRESET.material;
  sunsetIntensity = SUNSET_PRESET.intensity;
  sunsetFog = SUNSET_PRESET.fog;
  nightMat = NIGHT_PRESET.material;
  nightIntensity = NIGHT_PRESET.intensity;
  nightFog = NIGHT_PRESET.fog;
  cloudyMat = CLOUDY_PRESET.material;
  cloudyIntensity = CLOUDY_PRESET.intensity;
  cloudyFog = CLOUDY_PRESET.fog;
}

// An assigned reference wins over the world's current settings. The result can be null, so callers
// check it before use.
RenderSettings* PromotionManager::Sky() const {
  if (renderSettings) return renderSettings.get();
  return RenderSettings::Current(world());
}

int PromotionManager::StateOfSky(std::string_view sky) {
  if (sky == "Day") return DAY_STATE;
  if (sky == "Sunset") return SUNSET_STATE;
  if (sky == "Night") return NIGHT_STATE;
  if (sky == "Cloudy") return CLOUDY_STATE;
  return NO_DAY_STATE;
}

void PromotionManager::ShowNow(int state) {
  RenderSettings* sky = Sky();
  if (!sky) return;
  // Rows must stay in the order of the DayState numbers, because the row is picked as state minus
  // DAY_STATE: night, number 3, reads row 2.
  const struct {
    const std::string* material;
    float intensity;
    Color32 fog;
  } presets[] = {{&sunnyMat, dayIntensity, dayFog},
                 {&sunsetMat, sunsetIntensity, sunsetFog},
                 {&nightMat, nightIntensity, nightFog},
                 {&cloudyMat, cloudyIntensity, cloudyFog}};
  if (state < DAY_STATE || state > CLOUDY_STATE) return;
  const auto& p = presets[state - DAY_STATE];
  if (p.material->empty()) return;
  sky->skyMaterial = *p.material;
  sky->fogColor = ToColor(p.fog);
  if (keyLight) keyLight->intensity = p.intensity;
  currentfogColor = p.fog;
  // Drops a pending request too; otherwise Update would go on gliding toward the earlier preset
  // and replace the one just shown.
  dayState = NO_DAY_STATE;
}

void PromotionManager::Start() {
  RenderSettings* sky = Sky();
  if (!sky) {
    Log::Warning("PromotionManager: no render settings, the presets change nothing");
    return;
  }
  // The store is read here, not the loaded preferences: this may start before the view
  // controller loads them.
  if (ISettingsStore* store = world().services().settings; followStoredSky && store)
    if (const std::string stored = store->GetString(Settings::SKY_KEY); !stored.empty()) ShowNow(StateOfSky(stored));
  // Fallback for a sky that matches no preset: the scene's own fog colour is kept as the current
  // one. It is read after ShowNow, so a stored sky is already in place.
  currentfogColor = ToColor32(sky->fogColor);
  const std::string& shown = sky->skyMaterial;
  // A missing preset ("") never matches, so an empty sky is reported even then.
  if (shown.empty()) {
    Log::Info("Sky box is empty!");
  } else if (shown == sunnyMat) {
    currentfogColor = dayFog;
  } else if (shown == sunsetMat) {
    currentfogColor = sunsetFog;
  } else if (shown == nightMat) {
    currentfogColor = nightFog;
  } else if (shown == cloudyMat) {
    currentfogColor = cloudyFog;
  } else {
    Log::Info("Sky box is empty!");
  }
}

// Only records the request; the next Update acts on it. A request made during a glide replaces the
// old one, and the light carries on from the intensity it has reached.
void PromotionManager::DayButton(int buttonState) { dayState = buttonState; }

void PromotionManager::Update() {
  switch (dayState) {
    case NO_DAY_STATE:
      break;
    case DAY_STATE:
      if (!sunnyMat.empty()) {
        GotoDay();
      } else {
        Log::Info("sunnyMat missing");
      }
      break;
    case SUNSET_STATE:
      if (!sunsetMat.empty()) {
        GotoSunset();
      } else {
        Log::Info("sunsetMat missing");
      }
      break;
    case NIGHT_STATE:
      if (!nightMat.empty()) {
        GotoNight();
      } else {
        Log::Info("nightMat missing");
      }
      break;
    case CLOUDY_STATE:
      if (!cloudyMat.empty()) {
        GotoRain();
      } else {
        Log::Info("cloudyMat missing");
      }
      break;
    default:
      Log::Info("unknown state");
      break;
  }
}

void PromotionManager::GotoDay() { StepToward(sunnyMat, dayIntensity, dayFog); }
void PromotionManager::GotoSunset() { StepToward(sunsetMat, sunsetIntensity, sunsetFog); }
void PromotionManager::GotoNight() { StepToward(nightMat, nightIntensity, nightFog); }
void PromotionManager::GotoRain() { StepToward(cloudyMat, cloudyIntensity, cloudyFog); }

void PromotionManager::StepToward(const std::string& material, float intensity, Color32 fog) {
  RenderSettings* sky = Sky();
  if (!sky || sky->skyMaterial == material) return;
  // Going from sunny (1.0) to night (0.45) starts 0.55 apart, so the light glides and the old sky
  // stays until the light is down to about 0.46. Without a key light there is nothing to wait for,
  // and the sky swaps on the first step.
  if (keyLight && std::fabs(keyLight->intensity - intensity) > kIntensityTolerance) {
    keyLight->intensity = math::Smooth(keyLight->intensity, intensity, world().time().deltaTime(), changeValue);
    sky->fogColor = ToColor(fog);
    return;
  }
  sky->skyMaterial = material;
  // The fog takes the preset's colour here too: a light that is already near the preset's
  // intensity skips the glide, and with it the frame that would have coloured the fog.
  sky->fogColor = ToColor(fog);
  dayState = NO_DAY_STATE;
  currentfogColor = fog;
}

}  // namespace zf
