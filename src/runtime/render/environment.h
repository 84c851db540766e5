#pragma once
// Sky, fog and light of a frame.
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

namespace zf::render {

/// The procedural sky materials. Each one has its own look: Sunny a blue gradient with a
/// sun disc, Sunset an orange horizon under a violet sky with a low sun, Night a dark blue
/// sky with stars and a moon, Cloudy a grey overcast with drifting clouds.
enum class SkyMaterial : std::uint8_t { Sunny, Sunset, Night, Cloudy };

/// The material's name: "Sunny", "Sunset", "Night", "Cloudy".
std::string_view SkyMaterialName(SkyMaterial sky);
/// The material of that exact name, or nothing.
std::optional<SkyMaterial> SkyMaterialFromName(std::string_view name);

/// Everything that lights and colours a frame besides the meshes.
struct Environment {
  SkyMaterial sky = SkyMaterial::Sunny;
  glm::vec3 fogColour{0.70f, 0.80f, 0.92f};             ///< linear RGB in [0, 1]
  float fogDensity = 0.006f;                            ///< exponential-squared fog per world unit
  glm::vec3 keyLightDirection{-0.35f, -0.85f, -0.40f};  ///< the way the light travels (toward the ground)
  glm::vec3 keyLightColour{1.0f, 0.97f, 0.90f};
  float keyLightIntensity = 1.0f;
  glm::vec3 ambientColour{0.38f, 0.42f, 0.50f};
  bool shadows = true;
  glm::vec3 shadowCentre{0.0f};  ///< the middle of the area that receives shadows
  float shadowRadius = 30.0f;    ///< half-size of that area: the pitch by default
  /// The lowest height a shadow falls on (the ground). A caster off screen whose shadow cannot
  /// reach the view above it is left out of the shadow map.
  float shadowFloor = 0.0f;
  float timeSeconds = 0.0f;  ///< drives the drifting clouds and twinkling stars
};

/// The look that goes with a sky material: its fog colour, key light and ambient light.
/// Sunny: intensity 1.0, fog (0.70, 0.80, 0.92). Sunset: 0.75, fog (0.92, 0.58, 0.38).
/// Night: 0.45, fog (0.05, 0.07, 0.15). Cloudy: 0.55, fog (0.62, 0.64, 0.67).
Environment SkyPreset(SkyMaterial sky);

}  // namespace zf::render
