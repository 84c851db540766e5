/*
 * Keeps the user's preferences in process-wide statics and mirrors them to the world's settings
 * store, one key each. Initialize fills the statics from the store and SetVariable changes one,
 * writes it back and flushes. GetVariable reads the statics alone, so stored values show only once
 * Initialize has run. Both volumes also reach the world's services as gains, through ApplyMix.
 */
#include "rules/settings.h"

#include <algorithm>
#include "engine/engine.h"
#include "platform/settings.h"

namespace zf {

void Settings::Initialize(World& world) {
  ISettingsStore* store = world.services().settings;
  if (!store) {
    Log::Warning("Settings: no settings store, using the default preferences");
    ResetToDefaults();
    return;
  }
  CameraPerspective = store->GetString(CAMERA_PERSPECTIVE_KEY, DEFAULT_CAMERA_PERSPECTIVE);
  Sensitivity = store->GetInt(SENSITIVITY_KEY, DEFAULT_SENSITIVITY);
  // Only the exact word "Off" turns this off; a missing key or unknown text leaves it on.
  CameraFollow = store->GetString(CAMERA_FOLLOW_KEY, "On") != "Off";
  // Clamped because the store may hold any integer: 140 loads as 100, -5 as 0.
  MusicVolume = std::clamp(store->GetInt(MUSIC_VOLUME_KEY, DEFAULT_MUSIC_VOLUME), 0, 100);
  EffectsVolume = std::clamp(store->GetInt(EFFECTS_VOLUME_KEY, DEFAULT_EFFECTS_VOLUME), 0, 100);
  // The opposite test to CameraFollow: anything but "On" means not fullscreen.
  Fullscreen = store->GetString(FULLSCREEN_KEY, "Off") == "On";
  Sky = store->GetString(SKY_KEY, "");
  BotStrength = store->GetString(BOT_STRENGTH_KEY, DEFAULT_BOT_STRENGTH);
  // "Normal" passes through here too and comes out unchanged, as it is the default.
  if (BotStrength != "Easy" && BotStrength != "Hard") BotStrength = std::string(DEFAULT_BOT_STRENGTH);
  MatchHints = store->GetString(MATCH_HINTS_KEY, "On") != "Off";
  ApplyMix(world);
}

void Settings::ApplyMix(World& world) {
  world.services().musicVolume = Gain(MusicVolume);
  world.services().effectsVolume = Gain(EffectsVolume);
}

// The cast comes before the division, since 70 / 100 in integers would be 0 instead of 0.7.
float Settings::Gain(int volume) { return static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f; }

// Each branch updates the static first, then stores the normalized result rather than the raw
// input: "abc" for "CameraFollow" is stored as "On", and a volume of 130 as 100.
void Settings::SetVariable(World& world, std::string_view key, std::string_view value, int intValue) {
  ISettingsStore* store = world.services().settings;
  if (!store) Log::Warning("Settings: no settings store, the preference is kept for this run only");
  if (key == CAMERA_PERSPECTIVE_KEY) {
    CameraPerspective = std::string(value);
    if (store) store->SetString(CAMERA_PERSPECTIVE_KEY, CameraPerspective);
  } else if (key == SENSITIVITY_KEY) {
    Sensitivity = intValue;
    if (store) store->SetInt(SENSITIVITY_KEY, Sensitivity);
  } else if (key == CAMERA_FOLLOW_KEY) {
    CameraFollow = value != "Off";
    if (store) store->SetString(CAMERA_FOLLOW_KEY, CameraFollow ? "On" : "Off");
  } else if (key == BOT_STRENGTH_KEY) {
    BotStrength = value == "Easy" || value == "Hard" ? std::string(value) : std::string(DEFAULT_BOT_STRENGTH);
    if (store) store->SetString(BOT_STRENGTH_KEY, BotStrength);
  } else if (key == MATCH_HINTS_KEY) {
    MatchHints = value != "Off";
    if (store) store->SetString(MATCH_HINTS_KEY, MatchHints ? "On" : "Off");
  } else if (key == SKY_KEY) {
    Sky = std::string(value);
    if (store) store->SetString(SKY_KEY, Sky);
  } else if (key == FULLSCREEN_KEY) {
    Fullscreen = value == "On";
    if (store) store->SetString(FULLSCREEN_KEY, Fullscreen ? "On" : "Off");
  } else if (key == MUSIC_VOLUME_KEY) {
    MusicVolume = std::clamp(intValue, 0, 100);
    if (store) store->SetInt(MUSIC_VOLUME_KEY, MusicVolume);
  } else if (key == EFFECTS_VOLUME_KEY) {
    EffectsVolume = std::clamp(intValue, 0, 100);
    if (store) store->SetInt(EFFECTS_VOLUME_KEY, EffectsVolume);
  }
  // Runs for any key; the gains are recomputed from the statics, so only a volume change alters
  // them.
  ApplyMix(world);
  if (store) store->Save();
}

std::optional<std::string> Settings::GetVariable(std::string_view key) {
  if (key == CAMERA_PERSPECTIVE_KEY) return CameraPerspective;
  if (key == SENSITIVITY_KEY) return std::to_string(Sensitivity);
  if (key == CAMERA_FOLLOW_KEY) return std::string(CameraFollow ? "On" : "Off");
  if (key == FULLSCREEN_KEY) return std::string(Fullscreen ? "On" : "Off");
  // An unpicked sky reads as the default here, while `Sky` itself stays empty.
  if (key == SKY_KEY) return Sky.empty() ? std::string(DEFAULT_SKY) : Sky;
  if (key == BOT_STRENGTH_KEY) return BotStrength;
  if (key == MATCH_HINTS_KEY) return std::string(MatchHints ? "On" : "Off");
  if (key == MUSIC_VOLUME_KEY) return std::to_string(MusicVolume);
  if (key == EFFECTS_VOLUME_KEY) return std::to_string(EffectsVolume);
  return std::nullopt;
}

// Resets the statics only: stored values remain, and the gains follow at the next ApplyMix.
void Settings::ResetToDefaults() {
  CameraPerspective = std::string(DEFAULT_CAMERA_PERSPECTIVE);
  Sensitivity = DEFAULT_SENSITIVITY;
  CameraFollow = true;
  MusicVolume = DEFAULT_MUSIC_VOLUME;
  EffectsVolume = DEFAULT_EFFECTS_VOLUME;
  Fullscreen = false;
  Sky.clear();
  BotStrength = std::string(DEFAULT_BOT_STRENGTH);
  MatchHints = true;
}

}  // namespace zf
