#pragma once
// The menu view's holder of the user's account: the profile fetched at start (the backend
// creates the account for a new device), the figures the menu, profile page, leaderboard and
// username dialog show, and the cosmetic items the user has equipped.
//
// Equipping is visual on the device: every cosmetic variant of the avatar is an object tagged
// with its item type and named by the item's file name; equipping a type shows the one
// variant whose name matches and hides the others. The backend owns what is equipped.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "vocabulary/cosmetics.h"

namespace zf {

struct ProfileData;
struct EquippedItemsData;
class Menu;
class Profile;
class GameModeController;
class World;

/// One equipped item: the item type (tag) and the cosmetic variant's name (empty = unknown).
struct EquipData {
  std::string filename;
  std::string type;
  EquipData() = default;
  EquipData(std::string itemType, std::string file) : filename(std::move(file)), type(std::move(itemType)) {}
};

/// Shows, among every loaded object (active or not) tagged `tag`, exactly those named
/// `filename`. A tag nobody carries changes nothing.
void SetCosmeticItem(World& world, const std::string& tag, const std::string& filename);

/// The cosmetic slots' item types to their slot index, in the shared vocabulary's order.
std::map<std::string, int, std::less<>> SlotIndexByItemType();

class AccountController : public Component {
 public:
  /// Object name by which the closet finds the controller.
  static constexpr std::string_view OBJECT_NAME = "AccountController";
  static constexpr int SLOT_COUNT = static_cast<int>(vocab::kCosmeticSlotCount);
  /// Delay of the update popup after a profile that asks for an update, in seconds of game time.
  static constexpr double UPDATE_POPUP_DELAY = 1.0;

  // --- References (menu view) ---
  Ref<Menu> menu;
  Ref<Profile> profile;
  Ref<GameModeController> gameModeController;

  // --- The profile, as the backend last sent it ---
  std::string session;
  std::string username;
  int coins = 0;
  int goals = 0;
  std::string is_guest;  // "1" for a guest account
  int experience = 0;
  int games_played = 0;
  std::string time_played;
  int rank = 0;
  int previous_rank = 0;
  int level = 0;  // zero-based
  std::string current_skin;
  std::string experience_display;
  float experience_percentage = 0.0f;

  /// Set by the menu when a guest has played; suppresses the update popup until a rename.
  bool mustChangeUsername = false;

  /// Equipped item per type, in insertion order of the types.
  std::vector<std::pair<std::string, EquipData>> equippedItems;
  /// Equipped item per slot (index from itemTypeToIndex).
  std::array<EquipData, SLOT_COUNT> equipped_items;
  /// Item type to slot index.
  const std::map<std::string, int, std::less<>> itemTypeToIndex = SlotIndexByItemType();

  /// Empty records in every slot and an empty entry per known type in the map.
  void InitializeEquippedItems();
  /// Sends "create_or_get_account"; the answer lands in OnProfileDataLoaded.
  void LoadAccountData();
  /// The profile was asked for and neither it nor a failure has come back yet (a room made
  /// meanwhile would carry the name and region from before it).
  bool profilePending() const { return profilePending_; }
  /// Copies the profile, names the user process-wide, passes the backend's region on,
  /// refreshes the labels and schedules the update popup when the backend asks for one.
  void OnProfileDataLoaded(const std::optional<ProfileData>& data, const std::string& error);
  /// Sends "get_equipped_items"; the answer lands in OnEquippedItemsLoaded.
  void GetEquippedItems();
  /// Equips every listed item and dresses a running match's avatar.
  void OnEquippedItemsLoaded(const std::optional<EquippedItemsData>& data, const std::string& error);
  /// Records `filename` for `itemType` in the map and (for the six known types) the slot,
  /// then shows it on every avatar.
  void SetEquippedItem(const std::string& itemType, const std::string& filename);
  /// The map's entry for a type, if any.
  std::optional<EquipData> GetEquippedItem(const std::string& itemType) const;
  /// The type has an entry whose file name is `filename`.
  bool IsItemEquipped(const std::string& itemType, const std::string& filename) const;
  /// The map's entries with a file name, in insertion order.
  std::vector<EquipData> GetAllEquippedItems() const;
  /// With an active match controller, shows every filled slot's item (slot order).
  void ApplyEquippedItemsToPlayer();
  /// SetCosmeticItem over this controller's world.
  void SetCosmeticItem(const std::string& tag, const std::string& filename);
  /// Asks the menu for its update popup, unless the user must rename first.
  void ShowUpdatePopup();
  /// Writes the profile into the menu's and the profile page's labels.
  void RefreshUIData();
  /// Takes the new name and lifts the rename requirement (the process-wide name follows with
  /// the next profile load).
  void ChangeUsername(const std::string& newUsername);

  /// The platform's device id ("" without device information).
  std::string DeviceId() const;

 protected:
  void Start() override;

 private:
  bool profilePending_ = false;
};

}  // namespace zf
