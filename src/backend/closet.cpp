/*
 * Sets up the menu scene for dressing while the view is enabled, turns the character by touch,
 * fills the category tabs with item cards and applies the choice made on them. Opening a tab sends
 * a request, and its callback builds the cards and ties their buttons to the choice. A choice
 * shows at once and joins a queue; the backend's answer then confirms it or puts the previous item
 * back. Two lists carry the state between these steps: one describes the cards on screen, the
 * other holds unanswered choices and must keep the order in which they were sent.
 */
#include "backend/closet.h"

#include <filesystem>

#include "backend/account_controller.h"
#include "backend/api_service.h"
#include "engine/animation.h"
#include "engine/ui.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/resources.h"
#include "player/overlay_menu.h"
#include "ui/rotate.h"

namespace zf {

// ---------------------------------------------------------------------------------------------
// Closet
// ---------------------------------------------------------------------------------------------

void Closet::OnEnable() {
  // The animator states, the ball and the character's turn are set back in OnDisable, so a new
  // change made here needs its counterpart there.
  if (menuCameraAnimator) menuCameraAnimator->SetInteger("MenuState", 1);
  if (menuPlayerAnimator) menuPlayerAnimator->SetInteger("MenuState", 1);
  if (ballObject) ballObject->SetActive(false);
  if (rotateObject) rotateObject->ResetPosition();
  if (characterObject) characterObject->transform().SetLocalEulerAngles({0.0f, CLOSET_CHARACTER_YAW, 0.0f});
}

void Closet::OnDisable() {
  if (menuCameraAnimator) menuCameraAnimator->SetInteger("MenuState", 0);
  if (menuPlayerAnimator) menuPlayerAnimator->SetInteger("MenuState", 0);
  if (ballObject) ballObject->SetActive(true);
  if (characterObject) characterObject->transform().SetLocalEulerAngles({0.0f, 0.0f, 0.0f});
  // A drag cut off by closing the view would otherwise still count as running at the next opening,
  // and a move would turn the character by the distance from an outdated previousTouchX.
  isTouching = false;
}

void Closet::SetCameraState(int state) {
  if (!menuCameraAnimator) return;
  menuCameraAnimator->SetInteger("Tab", state);
  // Picking a category ends the full-body view, so the next ToggleFullBodyView starts from the
  // close framing.
  if (menuCameraAnimator->GetInteger("FullBody") == 1) menuCameraAnimator->SetInteger("FullBody", 0);
}

void Closet::ToggleFullBodyView() {
  if (!menuCameraAnimator) return;
  menuCameraAnimator->SetInteger("FullBody", menuCameraAnimator->GetInteger("FullBody") == 0 ? 1 : 0);
}

void Closet::RotateObjectY(float amount) {
  // Both references are needed: the turn is applied to characterObject, but an unset rotateObject
  // switches it off.
  if (!rotateObject || !characterObject) return;
  characterObject->transform().Rotate({0.0f, 1.0f, 0.0f}, amount, true);
}

void Closet::Update() {
  IInput* input = world().services().input;
  if (!input || input->touchCount() == 0) return;
  const Touch& touch = input->GetTouch(0);
  const int width = input->screenWidth();
  // A width of zero or less is rejected before the division. With the threshold at 0.5 and a width
  // of 1000 pixels, x = 500 gives 0.5 and is ignored, while x = 501 passes.
  if (width <= 0 || touch.position.x / static_cast<float>(width) <= screenWidthThreshold) return;
  switch (touch.phase) {
    case TouchPhase::Began:
      isTouching = true;
      // The press position is the reference for the first move, which then turns the character
      // only by the distance dragged since the press.
      previousTouchX = touch.position.x;
      break;
    case TouchPhase::Moved:
      if (isTouching) {
        // Dragging right turns the character to the left.
        RotateObjectY(rotationSpeed * -(touch.position.x - previousTouchX));
        // Moving the reference along makes each step count its own pixels only. At 0.5 degrees per
        // pixel, a move from 100 to 120 turns by -10 degrees and the next one to 130 by -5, not by
        // -15.
        previousTouchX = touch.position.x;
      }
      break;
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      isTouching = false;
      break;
    case TouchPhase::Stationary:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// ClosetContent
// ---------------------------------------------------------------------------------------------

int ClosetContent::TabIndex(const std::string& tab) const {
  // Unset entries are skipped, so an index of zero or more points at a set tab, which OnTabClick
  // relies on when it dereferences it.
  for (size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i] && tabs[i]->name == tab) return static_cast<int>(i);
  return -1;
}

// Looked up afresh on each call, and null when neither place has one; callers then count the level
// as 0 and leave the slots alone.
AccountController* ClosetContent::accountController() const {
  if (closet && closet->accountController) return closet->accountController.get();
  GameObject* holder = world().Find(AccountController::OBJECT_NAME, true);
  return holder ? holder->GetComponent<AccountController>() : nullptr;
}

Button* ClosetContent::CardButton(GameObject& card) {
  GameObject* content = card.FindChild("Content");
  return content ? content->GetComponent<Button>() : nullptr;
}

void ClosetContent::SwitchTab(const std::string& tab) {
  currentTab = tab;
  // These entries describe the cards destroyed below, so they must go as well.
  cardItems_.clear();
  OnTabClick(tab);
  if (GameObject* holder = contentHolder.get())
    for (GameObject* card : holder->children()) world().Destroy(card);
}

void ClosetContent::OnTabClick(const std::string& tab) {
  // Freeing all the tab buttons first releases the previous tab without having to remember which
  // it was. An unknown name then leaves them all free and the camera where it is, yet its items
  // are still requested.
  for (const ObjectRef& t : tabs)
    if (t)
      if (auto* b = t->GetComponent<Button>()) b->interactable = true;
  const int index = TabIndex(tab);
  if (index >= 0)
    if (auto* b = tabs[index]->GetComponent<Button>()) b->interactable = false;
  if (closet && index >= 0) closet->SetCameraState(index);
  GetItemData(tab);
}

void ClosetContent::GoNextTab() {
  if (tabs.empty()) return;
  const int index = TabIndex(currentTab);
  // With four tabs, index 3 wraps to 0. An unknown current tab has index -1 and so moves to the
  // first tab.
  const int next = (index + 1) % static_cast<int>(tabs.size());
  if (!tabs[next]) return;
  currentTab = tabs[next]->name;
  SwitchTab(currentTab);
}

void ClosetContent::GoPreviousTab() {
  if (tabs.empty()) return;
  const int count = static_cast<int>(tabs.size());
  const int index = TabIndex(currentTab);
  // Index 0 and the -1 of an unknown tab both lead to the last tab; a plain subtraction would give
  // a negative index.
  const int previous = index <= 0 ? count - 1 : index - 1;
  if (!tabs[previous]) return;
  currentTab = tabs[previous]->name;
  SwitchTab(currentTab);
}

void ClosetContent::GetItemData(const std::string& category) {
  IDeviceInfo* device = world().services().device;
  // The callback holds a Ref and checks it, so an answer that arrives after this component is gone
  // is dropped. Without a device service the request carries an empty id.
  APIService::Instance(world()).MakeRequest(
      api::GET_ITEMS,
      [self = Ref<ClosetContent>(this)](std::optional<ItemData> data, const std::string& error) {
        if (self) self->OnItemData(data, error);
      },
      api::GetItemsBody(device ? device->deviceUniqueIdentifier() : std::string(), category));
}

std::string ClosetContent::ThumbnailPath(const std::string& filename) {
  // The empty path tells OnItemData to read no file. With the folder "cache" and the file name
  // "cap", the result is "cap-Thumbnail.png" inside "cache".
  if (thumbnailFolder.empty()) return {};
  return (std::filesystem::path(thumbnailFolder) / (filename + std::string(THUMBNAIL_SUFFIX))).string();
}

// Levels count from 0 in the data and from 1 on screen, so a required level of 4 reads "Level 5".
// SetClosetItem adds the same 1 in its message.
std::string ClosetContent::LockText(int requiredLevel) { return "Level " + std::to_string(requiredLevel + 1); }

void ClosetContent::ShowMessage(const std::string& text) {
  if (overlay) overlay->ShowMessage(text);
  Log::Info("Closet: " + text);
}

void ClosetContent::MarkWorn(const std::string& filename) {
  // A file name that no card carries frees all the cards.
  for (const CardItem& c : cardItems_)
    if (GameObject* card = c.card.get())
      if (Button* b = CardButton(*card)) b->interactable = c.filename != filename;
}

void ClosetContent::OnItemData(const std::optional<ItemData>& data, const std::string& error) {
  if (!error.empty() || !data || !data->success) return;
  GameObject* holder = contentHolder.get();
  if (!holder || !uiCardItem) return;
  IResources* resources = world().services().resources;
  AccountController* account = accountController();
  const int level = account ? account->level : 0;
  for (const Items& item : data->items) {
    GameObject& card = world().Instantiate(uiCardItem, holder);
    // Reaching the required level is enough: an item needing 3 is open at level 3 and locked at
    // level 2. Without an account the level is 0.
    const bool locked = item.required_level > level;
    // SetClosetItem finds the required level through this entry; a card without one would pass its
    // level check.
    cardItems_.push_back({ObjectRef(&card), item.filename, item.name, item.required_level});
    GameObject* content = card.FindChild("Content");
    if (content) {
      if (auto* image = content->GetComponent<Image>()) image->SetEnabled(true);
      if (GameObject* name = content->FindChild("ItemName")) {
        if (auto* text = name->GetComponent<Text>()) {
          text->text = item.name;
          text->SetEnabled(true);
        }
      }
      if (GameObject* iconObj = content->FindChild("Icon")) {
        if (auto* icon = iconObj->GetComponent<Image>()) {
          const std::string path = ThumbnailPath(item.filename);
          std::error_code ec;
          // The template's icon is replaced only after the file has been found, read and decoded.
          // The error_code overload keeps a failing file check from throwing a filesystem error.
          if (resources && !path.empty() && std::filesystem::exists(path, ec)) {
            if (auto bytes = resources->ReadFile(path)) {
              Picture picture = resources->DecodeImage(*bytes);
              if (!picture.empty()) {
                icon->pixels = std::move(picture.rgba);
                icon->pixelWidth = picture.width;
                icon->pixelHeight = picture.height;
                icon->sprite.clear();
              }
            }
          }
          icon->SetEnabled(true);
        }
      }
      // A locked card says the level it needs; the others hide the lock.
      if (GameObject* lock = content->FindChild("Lock")) {
        lock->SetActive(locked);
        if (GameObject* label = lock->FindChild("Text"))
          if (auto* text = label->GetComponent<Text>()) text->text = LockText(item.required_level);
      }
    }
    if (Button* button = CardButton(card)) {
      // Being locked does not switch the button off, so that a press still reaches SetClosetItem,
      // which says the level needed.
      button->interactable = !item.equipped;
      // The item is captured by value because the listener outlives the answer it came from.
      button->onClick.AddListener([self = Ref<ClosetContent>(this), cardRef = ObjectRef(&card), item] {
        if (self && cardRef) self->SetClosetItem(*cardRef, item.type, item.filename, item.id);
      });
    }
    card.SetActive(true);
  }
}

void ClosetContent::SetClosetItem(GameObject& card, const std::string& tag, const std::string& filename, int id) {
  AccountController* account = accountController();
  for (const CardItem& c : cardItems_) {
    if (c.card.get() != &card) continue;
    if (c.requiredLevel > (account ? account->level : 0)) {
      // Nothing is tried: the backend would refuse it, and the item worn stays worn.
      ShowMessage("Reach level " + std::to_string(c.requiredLevel + 1) + " to wear " + c.name + ".");
      return;
    }
  }
  // What is worn now, to put back if the backend refuses the choice: the slot's item, else the
  // card shown as worn.
  std::string previous;
  // This must be read before the slot and the buttons change below, since afterwards both name the
  // new choice.
  if (account)
    if (auto slot = account->itemTypeToIndex.find(tag); slot != account->itemTypeToIndex.end())
      previous = account->equipped_items[slot->second].filename;
  if (previous.empty())
    for (const CardItem& c : cardItems_)
      if (GameObject* other = c.card.get())
        if (Button* b = CardButton(*other); b && !b->interactable) previous = c.filename;
  // Queued before the request goes out, because OnEquipItemData pairs an answer with the front
  // entry and ignores it when the queue is empty.
  pending_.push_back({tag, filename, previous});
  zf::SetCosmeticItem(world(), tag, filename);
  if (GameObject* holder = contentHolder.get())
    for (GameObject* other : holder->children())
      if (Button* b = CardButton(*other)) b->interactable = true;
  if (Button* b = CardButton(card)) b->interactable = false;
  EquipItem(id);
  if (account) {
    // From here on the slot names the new item: a later choice records it as the previous one, and
    // a refusal uses it to see whether its item is still worn.
    if (auto slot = account->itemTypeToIndex.find(tag); slot != account->itemTypeToIndex.end())
      account->equipped_items[slot->second] = EquipData(tag, filename);
  }
}

void ClosetContent::EquipItem(int item_id) {
  IDeviceInfo* device = world().services().device;
  APIService::Instance(world()).MakeRequest(
      api::EQUIP_ITEM,
      [self = Ref<ClosetContent>(this)](std::optional<EquipItemData> data, const std::string& error) {
        if (self) self->OnEquipItemData(data, error);
      },
      api::EquipItemBody(device ? device->deviceUniqueIdentifier() : std::string(), item_id));
}

void ClosetContent::OnEquipItemData(const std::optional<EquipItemData>& data, const std::string& error) {
  // Answers come in the order the choices were sent.
  if (pending_.empty()) return;
  // Copied, because the erase below would invalidate a reference. The entry goes whatever the
  // outcome; a confirmed one left in place would be paired with the next answer.
  const PendingEquip choice = pending_.front();
  pending_.erase(pending_.begin());
  // An answer that reports success but not equipped counts as a refusal.
  if (error.empty() && data && data->success && data->equipped) {
    Log::Info("Item equipped successfully");
    return;
  }
  // Undone only while the refused item is still the one worn: a later choice stands.
  AccountController* account = accountController();
  if (account)
    if (auto slot = account->itemTypeToIndex.find(choice.tag); slot != account->itemTypeToIndex.end()) {
      EquipData& worn = account->equipped_items[slot->second];
      // With A worn and then B and C chosen, a refusal of B finds C in the slot and stops here, so
      // C stays on.
      if (worn.filename != choice.filename) return;
      worn = EquipData(choice.tag, choice.previousFilename);
    }
  if (!choice.previousFilename.empty()) zf::SetCosmeticItem(world(), choice.tag, choice.previousFilename);
  MarkWorn(choice.previousFilename);
  if (data && !data->message.empty())
    ShowMessage(data->message);
  else
    ShowMessage("The item could not be saved (" + (error.empty() ? std::string("no answer") : error) +
                "), so it is not worn.");
}

}  // namespace zf
