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

  // Desktop preferences, beside the two above: the camera's follow mode for keyboard and
  // gamepad play ("On"/"Off"), music and effects volumes (0 to 100) and fullscreen ("On"/"Off").
  static constexpr std::string_view CAMERA_FOLLOW_KEY = "CameraFollow";
  static constexpr std::string_view MUSIC_VOLUME_KEY = "MusicVolume";
  static constexpr std::string_view EFFECTS_VOLUME_KEY = "EffectsVolume";
  static constexpr std::string_view FULLSCREEN_KEY = "Fullscreen";
  static constexpr int DEFAULT_MUSIC_VOLUME = 70;
  static constexpr int DEFAULT_EFFECTS_VOLUME = 100;
  /// The camera eases toward the play when a keyboard or gamepad player gives no look input.
  static inline bool CameraFollow = true;
  static inline int MusicVolume = DEFAULT_MUSIC_VOLUME;
  static inline int EffectsVolume = DEFAULT_EFFECTS_VOLUME;
  static inline bool Fullscreen = false;
  /// The sky of the pitch ("Day", "Sunset", "Night" or "Cloudy"); empty until the user picks
  /// one, when the pitch shows the day and the menu stage its evening.
  static constexpr std::string_view SKY_KEY = "Sky";
  static constexpr std::string_view DEFAULT_SKY = "Day";
  static inline std::string Sky;
  /// How well the other side's bots play offline: "Easy", "Normal" or "Hard".
  static constexpr std::string_view BOT_STRENGTH_KEY = "BotStrength";
  static constexpr std::string_view DEFAULT_BOT_STRENGTH = "Normal";
  static inline std::string BotStrength{DEFAULT_BOT_STRENGTH};
  /// Whether the next match opens with the first-match hints ("On"), shown once and then "Off".
  static constexpr std::string_view MATCH_HINTS_KEY = "MatchHints";
  static inline bool MatchHints = true;
  /// A volume preference as a gain from 0 to 1.
  static float Gain(int volume);
  /// Hands the two volumes to the world's audio mix.
  static void ApplyMix(World& world);

  /// Loads both preferences from the world's settings store (defaults for keys never stored,
  /// and when there is no store).
  static void Initialize(World& world);
  /// Sets one preference and stores it: `value` for "CameraPerspective", "Sky", "BotStrength",
  /// "MatchHints", "CameraFollow" and
  /// "Fullscreen" ("On"/"Off"), `intValue` for "Sensitivity" and the volumes; other keys are ignored. The store is
  /// flushed to disk in every case.
  static void SetVariable(World& world, std::string_view key, std::string_view value, int intValue);
  /// One preference as text ("Sensitivity" in decimal); none for any other key.
  static std::optional<std::string> GetVariable(std::string_view key);
  /// Back to the built-in defaults, as in a fresh process.
  static void ResetToDefaults();
};

}  // namespace zf
