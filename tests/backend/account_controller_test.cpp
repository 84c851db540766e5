// The account controller in the menu view: the profile at start, the update popup, the equipped
// items and the cosmetic variants they show.
#include <gtest/gtest.h>

#include "backend/account_controller.h"
#include "backend/account_views_fixture.h"
#include "match/game_mode_controller.h"

namespace zf {
namespace {

using test::AccountViewsTest;

// Checks the account controller by answering or failing the requests that the menu scene has
// already sent when a test body begins, since the fixture loads the scene and steps one frame.
// Replies reach the controller's fields and the static storages, and from there the labels and the
// tagged scene objects, which the tests read by name. The stored username and region index are
// static and outlive a world, so the fixture resets them for each test. Tests that look at the
// match avatar's variants call WaitForViews first, because the game view is loaded beside the
// menu.
TEST_F(AccountViewsTest, TheProfileFillsTheAccountTheLabelsAndTheUsersName) {
  EXPECT_EQ(Sent("create_or_get_account"), 1);
  EXPECT_EQ(Sent("get_equipped_items"), 1);
  const std::string body = LastBody("create_or_get_account");
  EXPECT_NE(body.find(R"("device_type":"Unknown")"), std::string::npos) << body;
  EXPECT_EQ(AccountStorage::username, "Guest") << "the name before any profile";

  // The flag "1" marks a guest. Level 0 and 250 coins come from the arguments; the fixture's
  // Profile supplies the other values checked below, such as 7 goals and region index 2.
  Answer("create_or_get_account", Profile("1", 0, 250));
  AccountController& a = Account();
  EXPECT_EQ(a.session, "sess-1");
  EXPECT_EQ(a.username, "Guest4711");
  EXPECT_EQ(a.goals, 7);
  EXPECT_EQ(a.time_played, "12m");
  EXPECT_FLOAT_EQ(a.experience_percentage, 0.4f);
  EXPECT_EQ(AccountStorage::username, "Guest4711");
  EXPECT_EQ(SharedStorage::regionIndex, 2) << "the backend's region applies while the user never chose one";

  // Answer has already run one frame. One more is stepped so that the label checks do not depend
  // on whether labels are refreshed before or after the reply within a frame.
  t.Step();
  EXPECT_EQ(TextOf("Level"), "1") << "level 0 is shown as 1";
  EXPECT_EQ(TextOf("Coins"), "250 coins");
  EXPECT_EQ(TextOf("Username"), "Guest4711");
  EXPECT_EQ(TextOf("Experience"), "40 / 100");
  EXPECT_EQ(TextOf("RegionButton/Text"), "SA");
  EXPECT_TRUE(Shown("EditNameButton")) << "a guest may rename";
  EXPECT_EQ(TextOf("ProfileGoals"), "7");
  EXPECT_EQ(TextOf("ProfileTime"), "12m");
  EXPECT_EQ(TextOf("ProfileCoins"), "250");
}

TEST_F(AccountViewsTest, AStoredRegionChoiceWinsOverTheBackendsRegion) {
  // The choice must be made before the answer arrives. The profile carries region index 2, so a 1
  // that survives can only be the user's own.
  The<GameModeController>().SetRegionIndex(1);
  Answer("create_or_get_account", Profile("0"));
  EXPECT_EQ(SharedStorage::regionIndex, 1);
  t.Step();
  EXPECT_TRUE(Shown("EditNameButton")) << "a named account may rename again";
}

TEST_F(AccountViewsTest, AFailedProfileIsLoggedAndTheMenuKeepsItsDefaults) {
  LogCapture log;
  Fail("create_or_get_account");
  EXPECT_TRUE(log.Contains("Error getting account details: Couldn't connect to server"));
  t.Step();
  EXPECT_EQ(TextOf("Level"), "1");
  EXPECT_EQ(TextOf("Coins"), "0 coins");
  EXPECT_EQ(TextOf("Username"), "");
  EXPECT_EQ(AccountStorage::username, "Guest");
  EXPECT_TRUE(ButtonNamed("BotMatchButton").interactable) << "the menu stays usable";
}

TEST_F(AccountViewsTest, TheUpdatePopupFollowsOneSecondLaterUnlessTheUserMustRenameFirst) {
  WaitForViews();
  for (const bool mustRename : {false, true}) {
    SCOPED_TRACE(mustRename ? "must rename" : "free");
    Popups().Hide();
    t.Step();
    // Set before the profile arrives, because the flag has to be in place when the reply decides
    // about the popup.
    Account().mustChangeUsername = mustRename;
    Account().LoadAccountData();
    // On the first pass the request sent at start is still waiting too, and Answer replies to
    // every pending one.
    Answer("create_or_get_account", Profile("0", 3, 10, true));
    // 0.8 s stays short of the one-second delay, and the further 0.4 s brings the total to about
    // 1.2 s, so frame rounding cannot tip either check.
    t.RunFor(0.8);
    EXPECT_EQ(Popups().shownPage(), "") << "not before one second";
    t.RunFor(0.4);
    EXPECT_EQ(Popups().shownPage(), mustRename ? "" : "Update");
  }
}

// Searches below one named parent, since the menu character and the match avatar both carry these
// variants and a search of the whole world could return either. Gives null when the parent or the
// object is missing.
GameObject* Named(World& w, const std::string& name, const std::string& under) {
  GameObject* parent = w.Find(under, true);
  GameObject* found = nullptr;
  if (parent)
    parent->VisitDepthFirst(true, [&](GameObject& o) {
      if (o.name == name) found = &o;
      return found != nullptr;
    });
  return found;
}

TEST_F(AccountViewsTest, EquippedItemsShowTheirVariantAmongAllObjectsOfTheirTypeActiveOrNot) {
  WaitForViews();
  // The match avatar's variants are inactive with the game view; they are dressed too.
  LogCapture log;
  Answer("get_equipped_items", R"({"success":true,"equipped_items":[
      {"id":3,"name":"Afro","type":"Hair","filename":"Hair_Afro","equipped":true},
      {"id":9,"name":"?","type":"","filename":"Beard_Full","equipped":true},
      {"id":12,"name":"Striped","type":"Shirt","filename":"Shirt_Striped","equipped":true}]})");
  EXPECT_TRUE(log.Contains("Loading 3 equipped items"));
  EXPECT_TRUE(log.Contains("Equipped Hair: Hair_Afro"));
  EXPECT_FALSE(log.ContainsPrefix("Equipped : "));

  for (GameObject* o : t.world.FindObjectsWithTag("Hair", true))
    EXPECT_EQ(o->activeSelf(), o->name == "Hair_Afro") << o->name << " in " << o->scene();
  // Without this count the loop above would also pass on an empty list.
  EXPECT_GE(t.world.FindObjectsWithTag("Hair", true).size(), 10u) << "menu character and match avatar";
  EXPECT_TRUE(Named(t.world, "Hair_Afro", "MenuStage")->activeSelf());

  AccountController& a = Account();
  EXPECT_EQ(a.equipped_items[0].filename, "Hair_Afro");
  EXPECT_EQ(a.equipped_items[2].filename, "Shirt_Striped");
  EXPECT_EQ(a.equipped_items[1].filename, "") << "an entry without a type is skipped";
  // IsItemEquipped looks at a per-type map, not at the equipped_items slots. A type the map does
  // not hold fails even against an empty name, as Cape shows.
  EXPECT_TRUE(a.IsItemEquipped("Hair", "Hair_Afro"));
  EXPECT_TRUE(a.IsItemEquipped("Beard", "")) << "a known type starts with an empty name";
  EXPECT_FALSE(a.IsItemEquipped("Beard", "Beard_Full"));
  EXPECT_FALSE(a.IsItemEquipped("Cape", ""));
  ASSERT_EQ(a.GetAllEquippedItems().size(), 2u);
  EXPECT_EQ(a.GetAllEquippedItems()[0].type, "Hair");
}

TEST_F(AccountViewsTest, AnUnsuccessfulOrFailedEquippedItemsAnswerChangesNothing) {
  WaitForViews();
  std::vector<bool> before;
  for (GameObject* o : t.world.FindObjectsWithTag("Hair", true)) before.push_back(o->activeSelf());
  LogCapture log;
  Answer("get_equipped_items", R"({"success":false,"equipped_items":[{"type":"Hair","filename":"Hair_Afro"}]})");
  // The first request has been answered, so a second one is needed for Fail to have something to
  // fail.
  Account().GetEquippedItems();
  Fail("get_equipped_items", "Timeout was reached");
  EXPECT_TRUE(log.Contains("Error getting equipped items: Timeout was reached"));
  std::vector<bool> after;
  for (GameObject* o : t.world.FindObjectsWithTag("Hair", true)) after.push_back(o->activeSelf());
  EXPECT_EQ(before, after);
  EXPECT_EQ(Account().equipped_items[0].filename, "");
}

TEST_F(AccountViewsTest, ItemsOutsideTheSixTypesAreShownButTakeNoSlot) {
  // The per-type map accepts a new type, while the slots keep their fixed types.
  Account().SetEquippedItem("Cape", "Cape_Red");
  EXPECT_TRUE(Account().IsItemEquipped("Cape", "Cape_Red"));
  for (const EquipData& slot : Account().equipped_items) EXPECT_NE(slot.type, "Cape");
}

TEST_F(AccountViewsTest, EquippedItemsReachTheMatchAvatarOnlyWhileAMatchRuns) {
  WaitForViews();
  // Writing the slot directly skips the reply handling, so no variant has been switched before the
  // call below.
  Account().equipped_items[0] = EquipData("Hair", "Hair_Long");
  Account().ApplyEquippedItemsToPlayer();
  for (GameObject* o : t.world.FindObjectsWithTag("Hair", true))
    if (o->name == "Hair_Long") {
      EXPECT_FALSE(o->activeSelf()) << "no match runs: nothing changes";
    }

  ButtonNamed("BotMatchButton").Click();
  t.Step();
  EXPECT_EQ(TheMenu().gamesThisSession, 1) << "the bot-match control counts the matches of the run";
  // The match starts with this reply, and only then does the slot written above reach the
  // variants.
  Answer("start_bot_match", R"({"success":"1","match_id":"m-1"})");
  for (GameObject* o : t.world.FindObjectsWithTag("Hair", true))
    EXPECT_EQ(o->activeSelf(), o->name == "Hair_Long") << o->name << " in " << o->scene();
}

}  // namespace
}  // namespace zf
