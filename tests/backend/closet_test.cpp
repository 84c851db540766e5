// The closet: tabs in their order, cards from the backend, choosing an item, the camera's
// framings and turning the character by dragging.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "backend/account_views_fixture.h"
#include "backend/closet.h"
#include "engine/animation.h"

namespace zf {
namespace {

using test::AccountViewsTest;

// Drives the closet through its buttons and cards, then checks the requests sent, the animator
// integers that frame the camera and the variants worn in the scene. Opening the closet asks for
// the Hair list; a test answers it, and the cards appear under the content holder in the order of
// the reply. Choosing a card dresses the character before the backend has answered, and a refusal
// puts the earlier item back. The working directory and ClosetContent::thumbnailFolder are shared
// by the whole process, so whatever changes them must restore them.
const char* kHairItems = R"({"success":true,"items":[
    {"id":1,"name":"Short","type":"Hair","filename":"Hair_Short","equipped":true},
    {"id":2,"name":"Mohawk","type":"Hair","filename":"Hair_Mohawk","equipped":false},
    {"id":3,"name":"Afro","type":"Hair","filename":"Hair_Afro","equipped":false}]})";

class ClosetView : public AccountViewsTest {
 protected:
  // Thumbnails are read relative to the working directory: start from an empty one.
  ClosetView() : previous_(std::filesystem::current_path()) {
    // Member initialisers run before this body, so empty_ is already set although it is declared
    // further down. The base class has by then loaded the menu in the old directory.
    std::filesystem::create_directories(empty_);
    std::filesystem::current_path(empty_);
  }
  ~ClosetView() override {
    // The process must leave the directory before it is removed. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(empty_, ec);
  }
  std::filesystem::path previous_;
  // The process id keeps test processes that run side by side out of each other's directory.
  std::filesystem::path empty_ =
      std::filesystem::temp_directory_path() / ("zf-closet-cwd-" + std::to_string(::getpid()));

  // Leaves the get_items request unanswered, so each test supplies the list it needs.
  void Open() {
    WaitForViews();
    ButtonNamed("ClosetButton").Click();
    t.Step();
  }
  ClosetContent& Content() { return The<ClosetContent>(); }
  Animator& Camera() { return *The<Closet>().menuCameraAnimator; }
  // Call this again after a tab switch: the old cards are dropped, and pointers from an earlier
  // call must not be used any more.
  std::vector<GameObject*> Cards() { return Content().contentHolder->children(); }
  static Button& CardButton(GameObject& card) { return *card.FindChild("Content")->GetComponent<Button>(); }
  // Reads the category out of the last get_items body, or gives "" when there is none. The
  // searched text is 12 characters long: in {"category":"Hair"} it starts at 1, the value at 13
  // and the closing quote is at 17, so the length is 17 - 13 = 4.
  std::string Category() {
    const std::string body = LastBody("get_items");
    const auto at = body.find(R"("category":")");
    return at == std::string::npos ? "" : body.substr(at + 12, body.find('"', at + 12) - at - 12);
  }
};

TEST_F(ClosetView, OpeningTheClosetListsTheHairItemsWithTheEquippedOneSelected) {
  Open();
  EXPECT_EQ(Views().currentView, "Closet");
  EXPECT_TRUE(Shown("ClosetPanel"));
  EXPECT_FALSE(Shown("BotMatchButton"));
  EXPECT_TRUE(Shown("Turntable")) << "the character stays in view";
  EXPECT_FALSE(Shown("MenuBall"));
  EXPECT_EQ(Camera().GetInteger("MenuState"), 1);
  EXPECT_EQ(Camera().GetInteger("Tab"), 0);
  EXPECT_EQ(Category(), "Hair");
  // The current tab is marked by making its own button unclickable.
  EXPECT_FALSE(ButtonNamed("Hair").interactable);
  EXPECT_TRUE(ButtonNamed("Beard").interactable);

  Answer("get_items", kHairItems);
  const auto cards = Cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[1]->FindChild("Content/ItemName")->GetComponent<Text>()->text, "Mohawk");
  EXPECT_FALSE(CardButton(*cards[0]).interactable) << "the equipped card";
  EXPECT_TRUE(CardButton(*cards[1]).interactable);
  EXPECT_EQ(cards[2]->FindChild("Content/Icon")->GetComponent<Image>()->sprite, "Textures/Thumbnails/Template")
      << "no thumbnail file: the template icon stays";

  ButtonNamed("ClosetBackButton").Click();
  t.Step();
  EXPECT_EQ(Camera().GetInteger("MenuState"), 0);
  EXPECT_TRUE(Shown("MenuBall"));
}

TEST_F(ClosetView, NextAndPreviousWrapAroundTheTabs) {
  Open();
  const std::vector<std::string> order = {"Hair", "Beard", "Shirt", "Shorts", "Socks", "Shoes"};
  ButtonNamed("PreviousTabButton").Click();
  EXPECT_EQ(Content().currentTab, "Shoes") << "previous on the first goes to the last";
  EXPECT_EQ(Category(), "Shoes");
  EXPECT_EQ(Camera().GetInteger("Tab"), 5);
  // The loop starts on Shoes, so its first click must wrap round to Hair at index 0, and the sixth
  // ends on Shoes again. The animator's Tab integer follows the same order.
  for (size_t i = 0; i < order.size(); ++i) {
    ButtonNamed("NextTabButton").Click();
    EXPECT_EQ(Content().currentTab, order[i]);
    EXPECT_EQ(Camera().GetInteger("Tab"), static_cast<int>(i));
  }
  ButtonNamed("Socks").Click();
  EXPECT_EQ(Content().currentTab, "Socks");
  EXPECT_FALSE(ButtonNamed("Socks").interactable);
  EXPECT_TRUE(ButtonNamed("Hair").interactable);
}

TEST_F(ClosetView, ChoosingACardDressesEveryVariantOfItsTypeAndEquipsIt) {
  Open();
  Answer("get_items", kHairItems);
  auto cards = Cards();
  CardButton(*cards[2]).Click();
  // No frame is stepped after the click: the variants change inside the click itself, in the menu
  // and on the match avatar alike.
  for (GameObject* o : t.world.FindObjectsWithTag("Hair", true))
    EXPECT_EQ(o->activeSelf(), o->name == "Hair_Afro") << o->name << " in " << o->scene();
  EXPECT_FALSE(CardButton(*cards[2]).interactable);
  EXPECT_TRUE(CardButton(*cards[0]).interactable) << "the card equipped before is free again";
  EXPECT_TRUE(CardButton(*cards[1]).interactable);
  // The fixture takes everything after "?request=" as the route, so the debug parameter belongs to
  // the name. The numeric id 3 is sent as a string.
  EXPECT_EQ(LastBody("equip_item&debug=true").find(R"("item_id":"3")") != std::string::npos, true);
  EXPECT_EQ(Account().equipped_items[0].filename, "Hair_Afro");
  EXPECT_FALSE(Account().IsItemEquipped("Hair", "Hair_Afro")) << "the per-type map waits for the next start";

  LogCapture log;
  Answer("equip_item&debug=true", R"({"success":true,"message":"","equipped":true})");
  EXPECT_TRUE(log.Contains("Item equipped successfully"));
}

TEST_F(ClosetView, AFailedListLeavesNoCardsAndAnswersAreNotMatchedToTheirTab) {
  Open();
  Answer("get_items", kHairItems);
  ButtonNamed("Beard").Click();
  // Right after the click the old cards may still be there or already be gone; both are accepted,
  // and only the next frame must show an empty list.
  EXPECT_TRUE(Cards().empty() || Cards().size() == 3u);
  t.Step();
  EXPECT_TRUE(Cards().empty()) << "a tab switch drops the old cards";
  Fail("get_items");
  EXPECT_TRUE(Cards().empty());
  // Two quick switches leave two list requests waiting. The same three items answer both, and
  // since neither reply is tied to a tab the result is 2 x 3 = 6 cards.
  ButtonNamed("Shirt").Click();
  ButtonNamed("Shoes").Click();
  Answer("get_items", kHairItems);
  EXPECT_EQ(Cards().size(), 6u) << "both answers add their cards";
}

TEST_F(ClosetView, ATabSwitchLeavesTheFullBodyFraming) {
  Open();
  ButtonNamed("FullBodyButton").Click();
  EXPECT_EQ(Camera().GetInteger("FullBody"), 1);
  ButtonNamed("Shirt").Click();
  EXPECT_EQ(Camera().GetInteger("FullBody"), 0);
  EXPECT_EQ(Camera().GetInteger("Tab"), 2);
  // The button is a toggle: from 0 the first click gives 1 and the second gives 0 again.
  ButtonNamed("FullBodyButton").Click();
  ButtonNamed("FullBodyButton").Click();
  EXPECT_EQ(Camera().GetInteger("FullBody"), 0);
}

TEST_F(ClosetView, DraggingOnTheRightHalfTurnsTheCharacter) {
  Open();
  Transform& character = The<Closet>().characterObject->transform();
  EXPECT_NEAR(character.localEulerAngles().y, Closet::CLOSET_CHARACTER_YAW, 0.01f);
  const float w = static_cast<float>(t.services.input.screenWidth());
  // Steps a frame after each touch event so that press, move and release are seen one by one, then
  // returns the change in yaw.
  auto drag = [&](float fromX, float toX) {
    const float startYaw = character.eulerAngles().y;
    t.services.input.TouchDown(0, {fromX, 300.0f});
    t.Step();
    t.services.input.TouchMove(0, {toX, 300.0f});
    t.Step();
    t.services.input.TouchUp(0);
    t.Step();
    float turned = character.eulerAngles().y - startYaw;
    // Brings the difference back into half a turn either way. If the yaw goes from 340 to 30, the
    // raw difference is -310, and adding 360 gives the real turn of 50.
    if (turned > 180.0f) turned -= 360.0f;
    if (turned < -180.0f) turned += 360.0f;
    return turned;
  };
  // Half a degree per pixel, with the sign reversed: -100 px gives +50 and +40 px gives -20. Both
  // drags start right of the middle, at 0.8 and 0.6 of the width; the last starts at 0.3.
  EXPECT_NEAR(drag(w * 0.8f, w * 0.8f - 100.0f), 50.0f, 0.05f) << "100 px to the left turns by +50 degrees";
  EXPECT_NEAR(drag(w * 0.6f, w * 0.6f + 40.0f), -20.0f, 0.05f);
  EXPECT_NEAR(drag(w * 0.3f, w * 0.3f - 100.0f), 0.0f, 1e-4f) << "the left half belongs to the cards";
}

TEST_F(ClosetView, AThumbnailFileReplacesTheTemplateIcon) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zf-closet-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Must be set before ThumbnailPath is asked for the file names below, and before the cards are
  // built.
  ClosetContent::thumbnailFolder = dir.string();
  {
    // A 1x1 red PNG.
    const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                                 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
                                 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
                                 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The stream is a temporary, so the file is closed at the end of the statement and complete
    // before the closet reads it.
    std::ofstream(ClosetContent::ThumbnailPath("Hair_Mohawk"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    std::ofstream(ClosetContent::ThumbnailPath("Hair_Afro"), std::ios::binary) << "not a picture";
  }
  Open();
  Answer("get_items", kHairItems);
  // The cards have read their pictures by now, so the folder can go. Resetting the static before
  // the assertions keeps a failed one from leaving the path to later tests.
  ClosetContent::thumbnailFolder.clear();
  fs::remove_all(dir);
  const auto cards = Cards();
  ASSERT_EQ(cards.size(), 3u);
  auto* icon = cards[1]->FindChild("Content/Icon")->GetComponent<Image>();
  EXPECT_EQ(icon->pixelWidth, 1);
  // One pixel with four channels; the first is red.
  ASSERT_EQ(icon->pixels.size(), 4u);
  EXPECT_EQ(icon->pixels[0], 255);
  auto* broken = cards[2]->FindChild("Content/Icon")->GetComponent<Image>();
  EXPECT_TRUE(broken->pixels.empty()) << "an unreadable file keeps the template icon";
  EXPECT_EQ(broken->sprite, "Textures/Thumbnails/Template");
}

// What the closet shows is what the backend keeps: a card the account's level does not reach
// shows the level it needs and is not tried, and a choice the backend refuses is undone with
// its message, so the item worn now is the one worn after the next start.
TEST_F(ClosetView, LockedCardsShowTheirLevelAndARefusedChoiceIsUndoneWithTheBackendsMessage) {
  Open();
  // Gives the account a worn item first, so that a refused choice has something to go back to.
  Answer("get_equipped_items",
         R"({"success":true,"equipped_items":[{"id":1,"name":"Short","type":"Hair","filename":"Hair_Short"}]})");
  // Levels count from 0 but are shown from 1, so a required_level of 2 reads "Level 3". The third
  // item has no required_level and counts as unlocked.
  Answer("get_items", R"({"success":true,"items":[
    {"id":1,"name":"Short","type":"Hair","filename":"Hair_Short","equipped":true,"required_level":0},
    {"id":2,"name":"Mohawk","type":"Hair","filename":"Hair_Mohawk","equipped":false,"required_level":2},
    {"id":3,"name":"Afro","type":"Hair","filename":"Hair_Afro","equipped":false}]})");
  auto cards = Cards();
  ASSERT_EQ(cards.size(), 3u);
  GameObject* lock = cards[1]->FindChild("Content/Lock");
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->activeSelf());
  EXPECT_EQ(lock->FindChild("Text")->GetComponent<Text>()->text, "Level 3");
  EXPECT_FALSE(cards[0]->FindChild("Content/Lock")->activeSelf());
  EXPECT_FALSE(cards[2]->FindChild("Content/Lock")->activeSelf());
  // Only the menu scene is searched, because the match avatar's variants carry the same tag.
  auto wornHair = [&] {
    std::string worn;
    for (GameObject* o : t.world.FindObjectsWithTag("Hair", true))
      if (o->activeSelf() && o->scene() == "Menu") worn = o->name;
    return worn;
  };
  GameObject* box = t.world.Find("ClosetMessageBox", true);
  ASSERT_NE(box, nullptr);
  auto message = [&] { return box->FindChild("Text")->GetComponent<Text>()->text; };

  // The locked card: nothing is sent, nothing changes, the level is said.
  const size_t sent = http->requests().size();
  CardButton(*cards[1]).Click();
  t.Step();
  EXPECT_EQ(http->requests().size(), sent) << "a locked item is not sent to the backend";
  EXPECT_EQ(wornHair(), "Hair_Short");
  EXPECT_TRUE(box->activeInHierarchy());
  EXPECT_EQ(message(), "Reach level 3 to wear Mohawk.");

  // A choice the backend refuses: worn at once, then undone with the backend's own words.
  CardButton(*cards[2]).Click();
  // Checked before any answer, which shows that the item is put on without waiting for the
  // backend.
  EXPECT_EQ(wornHair(), "Hair_Afro");
  // This card had no level of its own, so the click is sent, and the "level 5" in the message can
  // only come from the reply.
  Answer("equip_item&debug=true", R"({"equipped":false,"message":"Reach level 5 to wear Afro.","success":false})");
  t.Step();
  EXPECT_EQ(wornHair(), "Hair_Short") << "the refused item is taken off again";
  EXPECT_FALSE(CardButton(*cards[0]).interactable) << "the card worn before is marked again";
  EXPECT_TRUE(CardButton(*cards[2]).interactable);
  EXPECT_EQ(Account().equipped_items[0].filename, "Hair_Short") << "the match avatar wears what the backend keeps";
  EXPECT_EQ(message(), "Reach level 5 to wear Afro.");

  // An accepted one stays.
  CardButton(*cards[2]).Click();
  // The second click on this card only works because the refusal made it clickable again. With
  // success true, neither the variant nor the account's slot is rolled back.
  Answer("equip_item&debug=true", R"({"success":true,"message":"Afro equipped.","equipped":true})");
  t.Step();
  EXPECT_EQ(wornHair(), "Hair_Afro");
  EXPECT_EQ(Account().equipped_items[0].filename, "Hair_Afro");
}

}  // namespace
}  // namespace zf
