/*
 * Checks how the HUD overlay shows and hides its texts over simulated time. The fixture builds the
 * objects the overlay refers to, wires them into its fields and steps once so that it has started;
 * the tests then call its methods and advance the world to just before or after the moment when
 * something is due to vanish. The last test turns pointer ids into touch positions.
 */
#include "hud/overlay.h"

#include <gtest/gtest.h>

#include "engine/animation.h"
#include "engine/effects.h"
#include "engine/ui.h"
#include "platform/http.h"
#include "player/overlay_menu.h"
#include "support/test_world.h"

namespace zf {
namespace {

class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() {
    GameObject& hud = tw.Create("Hud");
    holder = &tw.Create("Notifications", &hud);
    // Present before the overlay exists, so that a test can see it cleared from the holder at the
    // start.
    tw.Create("Leftover", holder);
    announcement = &tw.Create("Announcement", &hud);
    announcement->SetActive(false);
    message = &tw.Create("Message", &hud);
    message->SetActive(false);
    popText = &tw.Create("AddingScore", &hud).AddComponent<Text>();
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->clips = {{"Idle", 1.0f, true, {}}, {"AddingScore", 0.5f, false, {}}};
    ctrl->states = {{"Idle", "Idle"}, {"AddingScore", "AddingScore"}};
    ctrl->defaultState = "Idle";
    popAnimation = &popText->gameObject().AddComponent<Animator>();
    popAnimation->controller = ctrl;
    popSound = &popText->gameObject().AddComponent<AudioSource>();
    auto clip = std::make_shared<AudioClip>();
    clip->name = "Pop";
    clip->samples.assign(4410, 0);
    popSound->clip = clip;

    overlay = &tw.Create("Overlay").AddComponent<Overlay>();
    overlay->notificationHolder = ObjectRef(holder);
    // The path Background/Text built here is the one NotificationTexts looks up; renaming either
    // object would make notifications drop out of its list without an error.
    overlay->notificationTemplate = {"Notification", [](GameObject& root) {
                                       GameObject& bg = root.world().CreateObject("Background", &root);
                                       root.world().CreateObject("Text", &bg).AddComponent<Text>();
                                     }};
    overlay->announcementEntity = ObjectRef(announcement);
    overlay->announcementText = &announcement->AddComponent<Text>();
    overlay->addingScoreAnimation = popAnimation;
    overlay->addingScoreText = popText;
    overlay->addingScoreSound = popSound;
    overlay->messageEntity = ObjectRef(message);
    overlay->messageText = &message->AddComponent<Text>();
    tw.Step();
  }

  // Lists the labels in child order, so comparing the vector checks order and content together. A
  // child without a Background/Text label is skipped.
  std::vector<std::string> NotificationTexts() const {
    std::vector<std::string> out;
    for (GameObject* n : holder->children())
      if (GameObject* label = n->FindChild("Background/Text")) out.push_back(label->GetComponent<Text>()->text);
    return out;
  }

  test::TestWorld tw;
  GameObject* holder = nullptr;
  GameObject* announcement = nullptr;
  GameObject* message = nullptr;
  Text* popText = nullptr;
  Animator* popAnimation = nullptr;
  AudioSource* popSound = nullptr;
  Overlay* overlay = nullptr;
};

TEST_F(OverlayTest, StartsWithoutTheNotificationsTheViewWasBuiltWith) { EXPECT_EQ(holder->childCount(), 0); }

TEST_F(OverlayTest, PointsTextRestartsItsClipAndSound) {
  overlay->ShowAddScoreText("+2 pass");
  EXPECT_EQ(popText->text, "+2 pass");
  EXPECT_EQ(popAnimation->currentState(), "AddingScore");
  EXPECT_EQ(tw.services.audio.PlayCount("Pop"), 1);
  tw.RunFor(0.2);
  // No frame is stepped between this reading and the later, lower one, so the second call itself
  // must rewind the clip.
  const float before = popAnimation->currentTime();
  EXPECT_GT(before, 0.1f);
  overlay->ShowAddScoreText("+1 dribble");
  EXPECT_EQ(popText->text, "+1 dribble");
  EXPECT_LT(popAnimation->currentTime(), before);
  EXPECT_EQ(tw.services.audio.PlayCount("Pop"), 2);
}

TEST_F(OverlayTest, StackedNotificationsVanishInOrderThreeSecondsEach) {
  overlay->ShowNotification("Red scored!");
  tw.RunFor(0.4);
  overlay->ShowNotification("Blue scored!");
  tw.RunFor(0.4);
  overlay->ShowNotification("Guest scored!");
  tw.Step();
  EXPECT_EQ(NotificationTexts(), (std::vector<std::string>{"Red scored!", "Blue scored!", "Guest scored!"}));
  // Shown at 0, 0.4 and 0.8 s, the three fall due at 3.0, 3.4 and 3.8 s. This run brings the clock
  // to 3.05 s, just past the first; the two runs of 0.4 s land at 3.45 and 3.85 s.
  tw.RunFor(3.0 - 0.8 - 1.0 / 60 + 0.05);
  EXPECT_EQ(NotificationTexts(), (std::vector<std::string>{"Blue scored!", "Guest scored!"}));
  tw.RunFor(0.4);
  EXPECT_EQ(NotificationTexts(), (std::vector<std::string>{"Guest scored!"}));
  tw.RunFor(0.4);
  EXPECT_TRUE(NotificationTexts().empty());
}

// A later announcement neither cancels nor postpones a hide already scheduled. Shown at 0 and 2 s,
// the banner goes at 3 s; the third text, shown at 3.05 s, goes at 5 s, not at 6.05 s with its own
// hide.
TEST_F(OverlayTest, AnnouncementHidesThreeSecondsAfterTheFirstOfTwo) {
  overlay->ShowAnnouncement("Game Over!");
  EXPECT_TRUE(announcement->activeSelf());
  EXPECT_EQ(overlay->announcementText->text, "Game Over!");
  tw.RunFor(2.0);
  overlay->ShowAnnouncement("Again");
  EXPECT_EQ(overlay->announcementText->text, "Again");
  tw.RunFor(0.95);
  EXPECT_TRUE(announcement->activeSelf());
  tw.RunFor(0.1);
  EXPECT_FALSE(announcement->activeSelf());  // the first scheduled hide
  overlay->ShowAnnouncement("Third");
  EXPECT_TRUE(announcement->activeSelf());
  tw.RunFor(2.0);
  EXPECT_FALSE(announcement->activeSelf());  // the second one's hide, 3 s after it
}

// Pressing Continue on the result screen closes the game view before the "Game Over!" hide
// comes due; that dropped hide must not leave the banner over the next match.
TEST_F(OverlayTest, AnAnnouncementDoesNotOutliveTheViewClosingBeforeItsHide) {
  overlay->ShowAnnouncement("Game Over!");
  tw.RunFor(1.0);
  overlay->gameObject().SetActive(false);
  // Only 1.5 s have passed by now, so the 3 s hide cannot be what clears the banner; closing or
  // reopening the view must.
  tw.RunFor(0.5);
  overlay->gameObject().SetActive(true);
  tw.Step();
  EXPECT_FALSE(announcement->activeSelf());
}

TEST_F(OverlayTest, MessageBoxesStayUntilHidden) {
  overlay->ShowMessage("Hello");
  // Longer than the 3 s after which announcements hide, as a message box has no such timer.
  tw.RunFor(5.0);
  EXPECT_TRUE(message->activeSelf());
  EXPECT_EQ(overlay->messageText->text, "Hello");
  overlay->HideMessage();
  EXPECT_FALSE(message->activeSelf());

  GameObject& menuBox = tw.Create("MenuBox");
  menuBox.SetActive(false);
  auto& menu = tw.Create("OverlayMenu").AddComponent<OverlayMenu>();
  menu.messageEntity = ObjectRef(menuBox);
  menu.messageText = &menuBox.AddComponent<Text>();
  menu.ShowMessage("Disconnected from server!");
  EXPECT_TRUE(menuBox.activeSelf());
  EXPECT_EQ(menu.messageText->text, "Disconnected from server!");
  menu.HideMessage();
  EXPECT_FALSE(menuBox.activeSelf());
}

TEST_F(OverlayTest, PointerIdsAreReadAsIndexesIntoTheTouchList) {
  ScriptedInput& in = tw.services.input;
  // Finger ids 7 and 3 differ from the list indexes 0 and 1, so a lookup by finger id would miss.
  // The lower id lands later and still gets index 1: order of landing counts.
  in.TouchDown(7, {100, 200});
  PointerEventData e;
  e.pointerId = 1;
  EXPECT_EQ(overlay->GetTouchId(e), 1);
  EXPECT_EQ(overlay->CastEventData(e), Vector2(0.0f));  // a single touch: index 1 is outside
  in.TouchDown(3, {900, 400});
  EXPECT_EQ(overlay->CastEventData(e), Vector2(900, 400));  // whichever finger is second
  e.pointerId = 0;
  EXPECT_EQ(overlay->CastEventData(e), Vector2(100, 200));
  // With two touches, indexes -1 and 2 lie outside the list and give the zero vector instead of
  // failing.
  EXPECT_EQ(overlay->GetTouchById(-1), Vector2(0.0f));
  EXPECT_EQ(overlay->GetTouchById(2), Vector2(0.0f));
  EXPECT_EQ(overlay->GetTouchById(1), Vector2(900, 400));
}

}  // namespace
}  // namespace zf
