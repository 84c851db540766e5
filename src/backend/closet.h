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
class OverlayMenu;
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
  /// Item thumbnails are read from `thumbnailFolder` + the item's file name + suffix. The app
  /// sets the folder (the user's cache folder on a desktop) before the closet opens; while it
  /// is empty no file is read and every card keeps the template icon.
  static inline std::string thumbnailFolder;
  static constexpr std::string_view THUMBNAIL_SUFFIX = "-Thumbnail.png";
  /// The text of a locked card: "Level " + the level the item needs, as the menu counts levels.
  static std::string LockText(int requiredLevel);

  /// The tab objects in order; each object's name is its category, and each has a button.
  std::vector<ObjectRef> tabs;
  /// Parent of the cards.
  ObjectRef contentHolder;
  /// The card: "Content" (image and button) with "ItemName" (text) and "Icon" (image).
  Template uiCardItem;
  Ref<Closet> closet;
  /// The closet's message box: a refused choice is explained here.
  Ref<OverlayMenu> overlay;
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
  /// Builds one card per item; the equipped one takes no press, and one the account's level
  /// does not reach yet shows its "Lock" with the level it needs. Failures leave the list empty.
  void OnItemData(const std::optional<ItemData>& data, const std::string& error);
  /// The card choice: shows the item, marks the card, equips it on the backend and in the slot.
  /// A locked card changes nothing and says which level it needs.
  void SetClosetItem(GameObject& card, const std::string& tag, const std::string& filename, int id);
  /// Sends "equip_item&debug=true".
  void EquipItem(int item_id);
  /// Logs a successful equip. A refused or failed one undoes the choice (the item worn before
  /// is shown and kept again, its card marked) and shows the backend's message, so that what
  /// the player sees is what the backend keeps for the next start.
  void OnEquipItemData(const std::optional<EquipItemData>& data, const std::string& error);
  /// The thumbnail path of a cosmetic variant; empty while no folder is set.
  static std::string ThumbnailPath(const std::string& filename);

 protected:
  void OnEnable() override { SwitchTab(currentTab); }

 private:
  int TabIndex(const std::string& tab) const;
  /// The closet's account controller, else the one on the object "AccountController".
  AccountController* accountController() const;
  static Button* CardButton(GameObject& card);
  void ShowMessage(const std::string& text);
  /// Marks the card of `filename` as the worn one (it takes no press), frees the others.
  void MarkWorn(const std::string& filename);
  /// A choice sent to the backend and not answered yet, with what was worn before it.
  struct PendingEquip {
    std::string tag;
    std::string filename;
    std::string previousFilename;
  };
  std::vector<PendingEquip> pending_;
  /// The file name and required level of each card's item, by card.
  struct CardItem {
    ObjectRef card;
    std::string filename;
    std::string name;
    int requiredLevel = 0;
  };
  std::vector<CardItem> cardItems_;
};

}  // namespace zf
