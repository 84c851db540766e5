#pragma once
// The user's stored preferences, process-wide: the camera perspective and the camera look
// sensitivity, kept in the world's settings store.

#include <optional>
#include <string>
#include <string_view>

namespace zf {

class World;

class Settings {
 public:
  static constexpr std::string_view CAMERA_PERSPECTIVE_KEY = "CameraPerspective";
  static constexpr std::string_view SENSITIVITY_KEY = "Sensitivity";
  static constexpr std::string_view DEFAULT_CAMERA_PERSPECTIVE = "Center";
  static constexpr int DEFAULT_SENSITIVITY = 0;

  /// "Center" gives the centred camera offset; any other value the player or keeper offset.
  static inline std::string CameraPerspective{DEFAULT_CAMERA_PERSPECTIVE};
  /// Look sensitivity setting, -100 to 100 on the settings slider.
  static inline int Sensitivity = DEFAULT_SENSITIVITY;

  /// Loads both preferences from the world's settings store (defaults for keys never stored,
  /// and when there is no store).
  static void Initialize(World& world);
  /// Sets one preference and stores it: `value` for "CameraPerspective", `intValue` for
  /// "Sensitivity"; other keys are ignored. The store is flushed to disk in every case.
  static void SetVariable(World& world, std::string_view key, std::string_view value, int intValue);
  /// One preference as text ("Sensitivity" in decimal); none for any other key.
  static std::optional<std::string> GetVariable(std::string_view key);
  /// Back to the built-in defaults, as in a fresh process.
  static void ResetToDefaults();
};

}  // namespace zf
