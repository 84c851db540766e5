/*
 * Runs the closet screen: Closet sets the camera and character poses and turns the character by
 * touch, while ClosetContent handles the tabs and item cards. Choosing a tab moves the camera and
 * requests that category; when the answer arrives, OnItemData builds a card for each item. A click
 * on a card dresses the avatar, reports the choice to the backend and updates the account
 * controller's list. A tab's position in `tabs` is also the camera's "Tab" value, so reordering
 * the tabs changes which camera state each one selects.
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
#include "ui/rotate.h"

namespace zf {

// ---------------------------------------------------------------------------------------------
// Closet
// ---------------------------------------------------------------------------------------------

void Closet::OnEnable() {
  // Both animators are set to 1 while the closet is open and back to 0 in OnDisable; the two
  // methods must stay mirror images.
  if (menuCameraAnimator) menuCameraAnimator->SetInteger("MenuState", 1);
  if (menuPlayerAnimator) menuPlayerAnimator->SetInteger("MenuState", 1);
  if (ballObject) ballObject->SetActive(false);
  if (rotateObject) rotateObject->ResetPosition();
  // Set after ResetPosition, so the closet's yaw is what the character ends up with.
  if (characterObject) characterObject->transform().SetLocalEulerAngles({0.0f, CLOSET_CHARACTER_YAW, 0.0f});
}

void Closet::OnDisable() {
  if (menuCameraAnimator) menuCameraAnimator->SetInteger("MenuState", 0);
  if (menuPlayerAnimator) menuPlayerAnimator->SetInteger("MenuState", 0);
  if (ballObject) ballObject->SetActive(true);
  if (characterObject) characterObject->transform().SetLocalEulerAngles({0.0f, 0.0f, 0.0f});
  // A drag cut short by closing must not carry on at the next opening, where a Moved touch would
  // be measured from an outdated previousTouchX.
  isTouching = false;
}

void Closet::SetCameraState(int state) {
  if (!menuCameraAnimator) return;
  menuCameraAnimator->SetInteger("Tab", state);
  // Choosing a tab also leaves the full-body view, so the camera shows the part that belongs to
  // the tab.
  if (menuCameraAnimator->GetInteger("FullBody") == 1) menuCameraAnimator->SetInteger("FullBody", 0);
}

void Closet::ToggleFullBodyView() {
  if (!menuCameraAnimator) return;
  // Any value other than 0 counts as on and switches back to 0.
  menuCameraAnimator->SetInteger("FullBody", menuCameraAnimator->GetInteger("FullBody") == 0 ? 1 : 0);
}

void Closet::RotateObjectY(float amount) {
  // Without either reference the call does nothing, so a scene lacking them still runs.
  if (!rotateObject || !characterObject) return;
  characterObject->transform().Rotate({0.0f, 1.0f, 0.0f}, amount, true);
}

void Closet::Update() {
  IInput* input = world().services().input;
  if (!input || input->touchCount() == 0) return;
  const Touch& touch = input->GetTouch(0);
  const int width = input->screenWidth();
  // Touches at or left of the threshold are ignored. With a width of 1000 and a threshold of 0.4,
  // x = 400 is skipped and x = 401 passes. The width test comes first to avoid dividing by zero.
  if (width <= 0 || touch.position.x / static_cast<float>(width) <= screenWidthThreshold) return;
  switch (touch.phase) {
    case TouchPhase::Began:
      isTouching = true;
      previousTouchX = touch.position.x;
      break;
    case TouchPhase::Moved:
      if (isTouching) {
        // Dragging right turns the character to the left.
        RotateObjectY(rotationSpeed * -(touch.position.x - previousTouchX));
        // Moving the start point along makes each step cover only the new distance. At a speed of
        // 0.2, going from 300 to 310 turns by -2; going on to 315 adds -1, not -3.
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
  // Empty entries are skipped and the first match wins. The -1 for an unknown name is relied on by
  // the callers below.
  for (size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i] && tabs[i]->name == tab) return static_cast<int>(i);
  return -1;
}

AccountController* ClosetContent::accountController() const {
  // The controller wired to the closet is preferred; the search by object name is the fallback,
  // and the result can still be null.
  if (closet && closet->accountController) return closet->accountController.get();
  GameObject* holder = world().Find(AccountController::OBJECT_NAME, true);
  return holder ? holder->GetComponent<AccountController>() : nullptr;
}

Button* ClosetContent::CardButton(GameObject& card) {
  // The button sits on the card's "Content" child, not on the card itself; a card built otherwise
  // gives null.
  GameObject* content = card.FindChild("Content");
  return content ? content->GetComponent<Button>() : nullptr;
}

void ClosetContent::SwitchTab(const std::string& tab) {
  currentTab = tab;
  OnTabClick(tab);
  // The request just sent is answered later, so the cards removed here are those already shown,
  // not the new tab's.
  if (GameObject* holder = contentHolder.get())
    for (GameObject* card : holder->children()) world().Destroy(card);
}

void ClosetContent::OnTabClick(const std::string& tab) {
  // Every tab is made clickable first, then the chosen one is disabled, which marks it and stops a
  // second click from requesting it again.
  for (const ObjectRef& t : tabs)
    if (t)
      if (auto* b = t->GetComponent<Button>()) b->interactable = true;
  const int index = TabIndex(tab);
  if (index >= 0)
    if (auto* b = tabs[index]->GetComponent<Button>()) b->interactable = false;
  // An unknown tab leaves the camera alone, yet its items are still requested below.
  if (closet && index >= 0) closet->SetCameraState(index);
  GetItemData(tab);
}

void ClosetContent::GoNextTab() {
  if (tabs.empty()) return;
  const int index = TabIndex(currentTab);
  // The last tab wraps to the first: with 6 tabs, (5 + 1) % 6 = 0. An unknown current tab, -1,
  // also gives 0.
  const int next = (index + 1) % static_cast<int>(tabs.size());
  // An empty entry ends the step here, before currentTab changes.
  if (!tabs[next]) return;
  currentTab = tabs[next]->name;
  // SwitchTab receives a reference to currentTab itself, so its first assignment is a
  // self-assignment, which std::string allows.
  SwitchTab(currentTab);
}

void ClosetContent::GoPreviousTab() {
  if (tabs.empty()) return;
  const int count = static_cast<int>(tabs.size());
  const int index = TabIndex(currentTab);
  // Both the first tab and an unknown one (-1) lead to the last; taking the remainder of a
  // negative number would not wrap in C++.
  const int previous = index <= 0 ? count - 1 : index - 1;
  if (!tabs[previous]) return;
  currentTab = tabs[previous]->name;
  SwitchTab(currentTab);
}

void ClosetContent::GetItemData(const std::string& category) {
  IDeviceInfo* device = world().services().device;
  APIService::Instance(world()).MakeRequest(
      api::GET_ITEMS,
      [self = Ref<ClosetContent>(this)](std::optional<ItemData> data, const std::string& error) {
        // The closet can be closed before the answer arrives, so the reference is tested first.
        // Without device info the request carries an empty id.
        if (self) self->OnItemData(data, error);
      },
      api::GetItemsBody(device ? device->deviceUniqueIdentifier() : std::string(), category));
}

std::string ClosetContent::ThumbnailPath(const std::string& filename) {
  return std::string(THUMBNAIL_PREFIX) + filename + std::string(THUMBNAIL_SUFFIX);
}

void ClosetContent::OnItemData(const std::optional<ItemData>& data, const std::string& error) {
  // An unsuccessful or empty answer adds no cards.
  if (!error.empty() || !data || !data->success) return;
  GameObject* holder = contentHolder.get();
  if (!holder || !uiCardItem) return;
  IResources* resources = world().services().resources;
  for (const Items& item : data->items) {
    GameObject& card = world().Instantiate(uiCardItem, holder);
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
          // The error_code overload keeps a file system error from throwing; it then counts as a
          // missing file. When any step down to decoding fails, the icon keeps the picture of the
          // card template.
          if (resources && std::filesystem::exists(path, ec)) {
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
    }
    if (Button* button = CardButton(card)) {
      // The item being worn cannot be clicked again; its disabled button also marks it.
      button->interactable = !item.equipped;
      // The item is captured by copy, since the answer's list is gone by the time of a click. The
      // card and this component are held by references that are checked then.
      button->onClick.AddListener([self = Ref<ClosetContent>(this), cardRef = ObjectRef(&card), item] {
        if (self && cardRef) self->SetClosetItem(*cardRef, item.type, item.filename, item.id);
      });
    }
    // Activated last, once its texts, icon and click handler are in place.
    card.SetActive(true);
  }
}

void ClosetContent::SetClosetItem(GameObject& card, const std::string& tag, const std::string& filename, int id) {
  // The avatar changes at once, without waiting for the backend's answer.
  zf::SetCosmeticItem(world(), tag, filename);
  // All cards are released before the chosen one is disabled, so the previous choice can be picked
  // again.
  if (GameObject* holder = contentHolder.get())
    for (GameObject* other : holder->children())
      if (Button* b = CardButton(*other)) b->interactable = true;
  if (Button* b = CardButton(card)) b->interactable = false;
  EquipItem(id);
  if (AccountController* account = accountController()) {
    // The account's own list is kept in step with the new look. A type without a slot leaves it
    // untouched, as find adds no entry.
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
  // The look was already applied at the click, so the answer is only logged.
  if (error.empty() && data && data->success) Log::Info("Item equipped successfully");
}

}  // namespace zf
