/*
 * Keeps SharedStorage::regionIndex in step with the settings store. Start loads it, SetRegionIndex
 * writes both places, and OverrideRegionIndex touches the shared index alone. The presence of
 * REGION_INDEX_KEY marks a user's choice, so a suggestion must not be stored under it.
 */
#include "match/game_mode_controller.h"

#include "platform/settings.h"
#include "rules/match_authority.h"
#include "rules/shared_storage.h"

namespace zf {

void GameModeController::Start() {
  ISettingsStore* store = world().services().settings;
  const int stored = store ? store->GetInt(REGION_INDEX_KEY, 0) : 0;
  // Valid indices run from 0 to size - 1: with three regions, a stored 3 or -1 selects region 0.
  if (stored < 0 || stored >= static_cast<int>(SharedStorage::regions.size())) {
    Log::Warning("GameModeController: stored region " + std::to_string(stored) + " is unknown; using " +
                 SharedStorage::regions[0]);
    SharedStorage::regionIndex = 0;
    return;
  }
  SharedStorage::regionIndex = stored;
}

void GameModeController::SetRegionIndex(int index) {
  SharedStorage::regionIndex = index;
  ISettingsStore* store = world().services().settings;
  if (!store) {
    Log::Warning("GameModeController: no settings store, the region is kept for this run only");
    return;
  }
  store->SetInt(REGION_INDEX_KEY, index);
  // The user's choice must survive a crash: it overrides the backend's suggestion for good.
  store->Save();
}

void GameModeController::OverrideRegionIndex(int index) {
  ISettingsStore* store = world().services().settings;
  // A missing store counts as no recorded choice, so the suggestion applies.
  if (store && store->HasKey(REGION_INDEX_KEY)) return;
  SharedStorage::regionIndex = index;
}

void GameModeController::DisableAll() {
  if (matchAuthority) matchAuthority->DestroyRoom();
}

}  // namespace zf
