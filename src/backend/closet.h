#pragma once
// The "Closet" view, where the user dresses the menu character: the camera moves to the
// character (a framing per category and a full-body framing), the ball beside it is hidden, a
// drag on the right half of the screen turns the character, and a row of tabs, one per item
// category, lists the category's items as cards fetched from the backend. Choosing a card shows
// the item at once and tells the backend to equip it.

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace zf {

struct ItemData;
struct EquipItemData;
struct Items;
class AccountController;
class Animator;
class Button;
class Rotate;

class Closet : public Component {
 public:
  Ref<AccountController> accountController;
  Ref<Animator> menuCameraAnimator;
  Ref<Animator> menuPlayerAnimator;
  Ref<Rotate> rotateObject;
  ObjectRef characterObject;
  ObjectRef ballObject;

  bool isTouching = false;
  float previousTouchX = 0.0f;  // pixels
  /// Degrees of turn per pixel of horizontal drag.
  float rotationSpeed = 0.5f;
  /// Fraction of the screen width left of which touches are ignored.
  float screenWidthThreshold = 0.5f;
  /// The character's turn while the closet is shown, in degrees about the vertical.
  static constexpr float CLOSET_CHARACTER_YAW = 59.0f;

  /// The camera's close framing of category `state` (and never the full body).
  void SetCameraState(int state);
  /// Switches between the full-body framing and the category's close framing.
  void ToggleFullBodyView();
  /// Turns the character by `amount` degrees about the world's vertical axis.
  void RotateObjectY(float amount);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

class ClosetContent : public Component {
 public:
  /// Where item thumbnails are read from, relative to the working directory:
  /// prefix + the item's file name + suffix.
  static constexpr std::string_view THUMBNAIL_PREFIX = "Assets/Resources/Textures/Thumbnails/Accessories/";
  static constexpr std::string_view THUMBNAIL_SUFFIX = "-Thumbnail.png";

  /// The tab objects in order; each object's name is its category, and each has a button.
  std::vector<ObjectRef> tabs;
  /// Parent of the cards.
  ObjectRef contentHolder;
  /// The card: "Content" (image and button) with "ItemName" (text) and "Icon" (image).
  Template uiCardItem;
  Ref<Closet> closet;
  std::string currentTab = "Hair";

  /// Opens tab `tab`: marks it, frames its category, fetches its items, drops the old cards.
  void SwitchTab(const std::string& tab);
  /// Marks tab `tab` (its button takes no press), frames its category and fetches its items.
  void OnTabClick(const std::string& tab);
  /// The next / previous tab, wrapping around.
  void GoNextTab();
  void GoPreviousTab();
  /// Sends "get_items" for `category`.
  void GetItemData(const std::string& category);
  /// Builds one card per item; the equipped one takes no press. Failures leave the list empty.
  void OnItemData(const std::optional<ItemData>& data, const std::string& error);
  /// The card choice: shows the item, marks the card, equips it on the backend and in the slot.
  void SetClosetItem(GameObject& card, const std::string& tag, const std::string& filename, int id);
  /// Sends "equip_item&debug=true".
  void EquipItem(int item_id);
  /// Logs a successful equip; failures are ignored (the slot keeps the choice until next start).
  void OnEquipItemData(const std::optional<EquipItemData>& data, const std::string& error);
  /// The thumbnail path of a cosmetic variant.
  static std::string ThumbnailPath(const std::string& filename);

 protected:
  void OnEnable() override { SwitchTab(currentTab); }

 private:
  int TabIndex(const std::string& tab) const;
  /// The closet's account controller, else the one on the object "AccountController".
  AccountController* accountController() const;
  static Button* CardButton(GameObject& card);
};

}  // namespace zf
