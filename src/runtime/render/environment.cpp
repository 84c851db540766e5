/*
 * Converts sky materials to and from their names and builds the matching fog and light settings. A
 * preset starts from the defaults of Environment, and each sky overwrites only what differs.
 */
#include "runtime/render/environment.h"

namespace zf::render {

std::string_view SkyMaterialName(SkyMaterial sky) {
  switch (sky) {
    case SkyMaterial::Sunny:
      return "Sunny";
    case SkyMaterial::Sunset:
      return "Sunset";
    case SkyMaterial::Night:
      return "Night";
    case SkyMaterial::Cloudy:
      return "Cloudy";
  }
  // An out-of-range value falls back to the name of the default sky.
  return "Sunny";
}

std::optional<SkyMaterial> SkyMaterialFromName(std::string_view name) {
  // A new material must be added to this list too, or its name will not be found.
  for (SkyMaterial s : {SkyMaterial::Sunny, SkyMaterial::Sunset, SkyMaterial::Night, SkyMaterial::Cloudy}) {
    if (SkyMaterialName(s) == name) return s;
  }
  return std::nullopt;
}

Environment SkyPreset(SkyMaterial sky) {
  Environment e;
  e.sky = sky;
  switch (sky) {
    case SkyMaterial::Sunny:
      // Sunny is the struct's own default look, so changing those initialisers changes this
      // preset.
      break;
    case SkyMaterial::Sunset:
      e.fogColour = {0.92f, 0.58f, 0.38f};
      e.keyLightDirection = {-0.85f, -0.30f, -0.30f};  // a low sun throws long shadows
      e.keyLightColour = {1.0f, 0.62f, 0.38f};
      e.keyLightIntensity = 0.75f;
      e.ambientColour = {0.40f, 0.30f, 0.36f};
      e.fogDensity = 0.008f;
      break;
    case SkyMaterial::Night:
      e.fogColour = {0.05f, 0.07f, 0.15f};
      // Floodlights rather than the moon: steep, cold and weaker than the sun.
      e.keyLightDirection = {0.25f, -0.92f, 0.30f};
      e.keyLightColour = {0.80f, 0.86f, 1.0f};
      e.keyLightIntensity = 0.45f;
      e.ambientColour = {0.12f, 0.14f, 0.24f};
      e.fogDensity = 0.009f;
      break;
    case SkyMaterial::Cloudy:
      e.fogColour = {0.62f, 0.64f, 0.67f};
      e.keyLightDirection = {-0.2f, -0.95f, -0.25f};
      e.keyLightColour = {0.92f, 0.93f, 0.95f};
      e.keyLightIntensity = 0.55f;
      e.ambientColour = {0.45f, 0.46f, 0.48f};
      e.fogDensity = 0.012f;
      break;
  }
  // Shadow settings and timeSeconds still hold their defaults here, so a caller that replaces a
  // whole Environment with a preset must set its own values again.
  return e;
}

}  // namespace zf::render
