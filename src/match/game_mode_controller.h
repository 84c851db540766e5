#pragma once
// The menu's choice of the room server region: loaded from the stored settings at start, chosen
// by the user, or suggested by the backend until the user has chosen.

#include <string_view>

#include "engine/engine.h"

namespace zf {

class GameSettings;
class MatchAuthority;

class GameModeController : public Component {
 public:
  /// Stored setting that keeps the user's region choice.
  static constexpr std::string_view REGION_INDEX_KEY = "RegionIndex";

  /// Both filled in by the view controller once the game view has loaded.
  Ref<GameSettings> gameSettings;
  /// The room session (as the match's authority).
  Ref<MatchAuthority> matchAuthority;

  /// Chooses a region and stores the choice.
  void SetRegionIndex(int index);
  /// The backend's suggestion: applies (without being stored) only while the user has never
  /// chosen a region.
  void OverrideRegionIndex(int index);
  /// Leaves any room (bound to menu controls).
  void DisableAll();

 protected:
  /// Loads the stored region (0 when none was stored).
  void Start() override;
};

}  // namespace zf
