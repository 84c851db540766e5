/*
 * Holds the preferences in static members that serve as the working copy, with the settings store
 * behind them. Initialize must run before stored values are visible, since GetVariable reads only
 * the statics.
 */
#include "match/settings.h"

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
}

// The key decides which argument counts: "Sensitivity" with intValue 30 ignores `value` and stores
// 30, without a range check.
void Settings::SetVariable(World& world, std::string_view key, std::string_view value, int intValue) {
  ISettingsStore* store = world.services().settings;
  if (!store) Log::Warning("Settings: no settings store, the preference is kept for this run only");
  if (key == CAMERA_PERSPECTIVE_KEY) {
    // The static is set before the store is tried, so the change holds even without one.
    CameraPerspective = std::string(value);
    if (store) store->SetString(CAMERA_PERSPECTIVE_KEY, CameraPerspective);
  } else if (key == SENSITIVITY_KEY) {
    Sensitivity = intValue;
    if (store) store->SetInt(SENSITIVITY_KEY, Sensitivity);
  }
  if (store) store->Save();
}

std::optional<std::string> Settings::GetVariable(std::string_view key) {
  if (key == CAMERA_PERSPECTIVE_KEY) return CameraPerspective;
  if (key == SENSITIVITY_KEY) return std::to_string(Sensitivity);
  return std::nullopt;
}

// Leaves the store untouched, so a later Initialize brings stored values back.
void Settings::ResetToDefaults() {
  CameraPerspective = std::string(DEFAULT_CAMERA_PERSPECTIVE);
  Sensitivity = DEFAULT_SENSITIVITY;
}

}  // namespace zf
