/*
 * Requests the account profile and the equipped cosmetics at start, keeps the latest answers, and
 * pushes them to the menu labels and the avatar objects. The two requests run independently, so
 * neither answer may rely on the other having arrived. Equipped items are held twice, in a list by
 * type and in an array by slot, and SetEquippedItem updates both before switching the visible
 * variant. A failed request is logged and leaves the earlier values in place.
 */
#include "backend/account_controller.h"

#include "backend/api_service.h"
#include "backend/menu.h"
#include "match/game_controller.h"
#include "match/game_mode_controller.h"
#include "platform/device.h"
#include "rules/account_storage.h"

namespace zf {

std::map<std::string, int, std::less<>> SlotIndexByItemType() {
  std::map<std::string, int, std::less<>> byType;
  for (std::size_t i = 0; i < vocab::kCosmeticSlotCount; ++i)
    byType.emplace(vocab::kCosmeticSlotNames[i], static_cast<int>(i));
  return byType;
}

void SetCosmeticItem(World& world, const std::string& tag, const std::string& filename) {
  // The search must include inactive objects, because the variants hidden by an earlier call are
  // inactive and could not be shown again otherwise.
  for (GameObject* o : world.FindObjectsWithTag(tag, true)) o->SetActive(o->name == filename);
}

void AccountController::Start() {
  // Has to precede the requests, since it wipes both records and would erase items that had
  // already been stored.
  InitializeEquippedItems();
  LoadAccountData();
  GetEquippedItems();
}

std::string AccountController::DeviceId() const {
  IDeviceInfo* device = world().services().device;
  return device ? device->deviceUniqueIdentifier() : std::string();
}

void AccountController::InitializeEquippedItems() {
  equipped_items.fill(EquipData());
  equippedItems.clear();
  // Slot order, so the map lists the types as the closet's tabs do.
  std::vector<std::pair<int, std::string>> bySlot;
  for (const auto& [type, index] : itemTypeToIndex) bySlot.emplace_back(index, type);
  // The map iterates by type name; pairs compare their first member first, so sorting restores the
  // order of the slot indexes.
  std::sort(bySlot.begin(), bySlot.end());
  for (const auto& [index, type] : bySlot) equippedItems.emplace_back(type, EquipData(type, ""));
}

void AccountController::LoadAccountData() {
  IDeviceInfo* device = world().services().device;
  // Without device information the request is still sent, with empty fields and the type
  // "Unknown".
  std::string body = device ? api::CreateOrGetAccountBody(device->deviceUniqueIdentifier(), device->deviceModel(),
                                                          api::DeviceTypeName(device->platform()),
                                                          device->systemLanguage(), device->appVersion())
                            : api::CreateOrGetAccountBody("", "", "Unknown", "", "");
  // Set before the request because MakeRequest calls back at once when the service is inactive;
  // set afterwards, the flag would stay true with no answer left to clear it.
  profilePending_ = true;
  APIService::Instance(world()).MakeRequest(
      api::CREATE_OR_GET_ACCOUNT,
      [self = Ref<AccountController>(this)](std::optional<ProfileData> data, const std::string& error) {
        if (self) self->OnProfileDataLoaded(data, error);
      },
      std::move(body));
}

void AccountController::OnProfileDataLoaded(const std::optional<ProfileData>& data, const std::string& error) {
  profilePending_ = false;
  // An empty answer brings neither a record nor an error text, so both have to be tested before
  // data is read.
  if (!error.empty() || !data) {
    Log::Error("Error getting account details: " + (error.empty() ? std::string("empty answer") : error));
    return;
  }
  session = data->session;
  username = data->username;
  level = data->level;
  goals = data->goals;
  is_guest = data->is_guest;
  games_played = data->games_played;
  time_played = data->time_played;
  coins = data->coins;
  experience = data->experience;
  rank = data->rank;
  previous_rank = data->previous_rank;
  current_skin = data->current_skin;
  experience_display = data->experience_display;
  experience_percentage = data->experience_percentage;

  AccountStorage::username = data->username;
  if (gameModeController) gameModeController->OverrideRegionIndex(data->region_index);
  RefreshUIData();
  if (data->needs_update) {
    Invoke("ShowUpdatePopup", UPDATE_POPUP_DELAY, [self = Ref<AccountController>(this)] {
      if (self) self->ShowUpdatePopup();
    });
  }
}

void AccountController::GetEquippedItems() {
  APIService::Instance(world()).MakeRequest(
      api::GET_EQUIPPED_ITEMS,
      [self = Ref<AccountController>(this)](std::optional<EquippedItemsData> data, const std::string& error) {
        if (self) self->OnEquippedItemsLoaded(data, error);
      },
      api::GetEquippedItemsBody(DeviceId()));
}

void AccountController::OnEquippedItemsLoaded(const std::optional<EquippedItemsData>& data, const std::string& error) {
  if (!error.empty()) {
    Log::Error("Error getting equipped items: " + error);
    return;
  }
  if (!data || !data->success) return;
  Log::Info("Loading " + std::to_string(data->equipped_items.size()) + " equipped items");
  for (const Items& item : data->equipped_items) {
    if (item.type.empty()) continue;
    SetEquippedItem(item.type, item.filename);
    Log::Info("Equipped " + item.type + ": " + item.filename);
  }
  ApplyEquippedItemsToPlayer();
}

// An existing entry is overwritten in place, so the list keeps its order and one entry per type.
// If "Hair" arrives with "a" and then "b", one "Hair" entry remains, holding "b". A type without a
// slot is appended to the list only.
void AccountController::SetEquippedItem(const std::string& itemType, const std::string& filename) {
  auto entry =
      std::find_if(equippedItems.begin(), equippedItems.end(), [&](const auto& e) { return e.first == itemType; });
  if (entry != equippedItems.end())
    entry->second = EquipData(itemType, filename);
  else
    equippedItems.emplace_back(itemType, EquipData(itemType, filename));
  if (auto slot = itemTypeToIndex.find(itemType);
      slot != itemTypeToIndex.end() && slot->second >= 0 && slot->second < static_cast<int>(equipped_items.size()))
    equipped_items[slot->second] = EquipData(itemType, filename);
  SetCosmeticItem(itemType, filename);
}

// Returns a copy. A known type with nothing equipped yields an entry with an empty file name, not
// nullopt.
std::optional<EquipData> AccountController::GetEquippedItem(const std::string& itemType) const {
  for (const auto& [type, data] : equippedItems)
    if (type == itemType) return data;
  return std::nullopt;
}

bool AccountController::IsItemEquipped(const std::string& itemType, const std::string& filename) const {
  const auto item = GetEquippedItem(itemType);
  return item && item->filename == filename;
}

std::vector<EquipData> AccountController::GetAllEquippedItems() const {
  std::vector<EquipData> out;
  for (const auto& [type, data] : equippedItems)
    if (!data.filename.empty()) out.push_back(data);
  return out;
}

void AccountController::ApplyEquippedItemsToPlayer() {
  if (!world().FindObjectOfType<GameController>()) return;
  // An unfilled slot has no type to use as a tag, so it is skipped.
  for (const EquipData& slot : equipped_items)
    if (!slot.filename.empty()) SetCosmeticItem(slot.type, slot.filename);
}

void AccountController::SetCosmeticItem(const std::string& tag, const std::string& filename) {
  // The zf:: qualifier is needed because the member of the same name hides the free function here.
  zf::SetCosmeticItem(world(), tag, filename);
}

void AccountController::ShowUpdatePopup() {
  // Tested when the delayed call fires, so a rename requirement set during the delay still holds
  // the popup back.
  if (mustChangeUsername) return;
  if (menu) menu->ShowUpdatePopup();
}

void AccountController::RefreshUIData() {
  if (menu) menu->SetProfileData();
  if (profile) profile->SetProfileData();
}

void AccountController::ChangeUsername(const std::string& newUsername) {
  username = newUsername;
  mustChangeUsername = false;
}

}  // namespace zf
