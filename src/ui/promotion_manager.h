#pragma once
// The look of the scene: four presets (day, sunset, night, cloudy), each a sky material, a key
// light intensity and a fog colour. A control requests a preset by number; the key light then
// glides to the preset's intensity while the fog takes its colour, and the sky is swapped last.

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace zf {

class Light;
class RenderSettings;

/// A colour with 8 bits per channel, as the presets are written.
struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const Color32&) const = default;
};

/// The renderer's colour of an 8-bit colour: each channel ÷ 255.
Color ToColor(Color32 c);
/// The 8-bit colour nearest to a renderer colour (channels clamped to 0..1).
Color32 ToColor32(const Color& c);

/// One preset as the game ships it.
struct SkyPreset {
  /// The sky material's name, as RenderSettings::skyMaterial holds it.
  const char* material;
  /// The key light's intensity.
  float intensity;
  Color32 fog;
};

/// The shipped presets, one per requested number 1 to 4. They match the renderer's look of each
/// sky material (light and fog), see docs/presentation.md.
inline constexpr SkyPreset SUNNY_PRESET{"Sunny", 1.0f, {179, 204, 235, 255}};
inline constexpr SkyPreset SUNSET_PRESET{"Sunset", 0.75f, {235, 148, 97, 255}};
inline constexpr SkyPreset NIGHT_PRESET{"Night", 0.45f, {13, 18, 38, 255}};
inline constexpr SkyPreset CLOUDY_PRESET{"Cloudy", 0.55f, {158, 163, 171, 255}};

/// Numbers of the presets a control requests.
enum DayState : int { NO_DAY_STATE = 0, DAY_STATE = 1, SUNSET_STATE = 2, NIGHT_STATE = 3, CLOUDY_STATE = 4 };

class PromotionManager : public Component {
 public:
  /// Requested preset: 0 none, 1 day, 2 sunset, 3 night, 4 cloudy.
  int dayState = NO_DAY_STATE;
  /// Rate of the intensity glide.
  float changeValue = 10.0f;
  /// The scene's main light.
  Ref<Light> keyLight;
  /// The sky and fog to change; when unset, the world's current render settings.
  Ref<RenderSettings> renderSettings;
  /// Fog colour of the current preset.
  Color32 currentfogColor;

  // The presets; a preset whose material is "" is missing.
  std::string sunnyMat;
  float dayIntensity = 1.0f;
  Color32 dayFog;
  std::string sunsetMat;
  float sunsetIntensity = 1.0f;
  Color32 sunsetFog;
  std::string nightMat;
  float nightIntensity = 1.0f;
  Color32 nightFog;
  std::string cloudyMat;
  float cloudyIntensity = 1.0f;
  Color32 cloudyFog;

  /// At start, shows the sky the user stored ("Sky" in the settings) at once, without a glide;
  /// nothing when none is stored.
  bool followStoredSky = false;

  /// Fills the four presets with the shipped ones.
  void UseShippedPresets();
  /// Shows preset `state` (1 day .. 4 cloudy) at once: sky, fog and light. Others change nothing.
  void ShowNow(int state);
  /// The preset number of a sky setting ("Day", "Sunset", "Night", "Cloudy"); 0 for another text.
  static int StateOfSky(std::string_view sky);
  /// Requests a preset (bound to the preset controls); another number logs "unknown state"
  /// each frame until the next request.
  void DayButton(int buttonState);
  /// One step toward the day preset, run once per frame while it is requested: nothing once its
  /// sky is shown; else the light glides at `changeValue` and the fog takes the preset's colour;
  /// once the light is within 0.01 of the preset the sky swaps and the request ends.
  void GotoDay();
  /// One step toward the sunset preset, as GotoDay() does for the day.
  void GotoSunset();
  /// One step toward the night preset, as GotoDay() does for the day.
  void GotoNight();
  /// One step toward the cloudy preset, as GotoDay() does for the day.
  void GotoRain();

 protected:
  /// Takes the fog colour of the preset whose sky is shown; logs "Sky box is empty!" when the
  /// sky is none of the four.
  void Start() override;
  /// Runs the requested preset's step.
  void Update() override;

 private:
  RenderSettings* Sky() const;
  void StepToward(const std::string& material, float intensity, Color32 fog);
};

}  // namespace zf
