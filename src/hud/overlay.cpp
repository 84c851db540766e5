#include "hud/overlay.h"

#include "engine/animation.h"
#include "engine/effects.h"
#include "engine/ui.h"
#include "platform/input.h"

namespace zf {

Vector2 TouchPositionAtIndex(const IInput* input, int index) {
  if (!input || index < 0 || index >= input->touchCount()) return Vector2(0.0f);
  return input->GetTouch(index).position;
}

// The view starts without notifications, whatever the holder was built with. The view may
// wire the holder after adding this component, so the first frame tries again.
void Overlay::Awake() { ClearNotifications(); }
void Overlay::Start() { ClearNotifications(); }
// A view closing drops the scheduled hide with it, so the announcement goes now.
void Overlay::OnDisable() { HideAnnouncement(); }

void Overlay::ClearNotifications() {
  if (cleared_) return;
  GameObject* holder = notificationHolder.get();
  if (!holder) return;
  cleared_ = true;
  for (GameObject* child : holder->children()) world().Destroy(child);
}

void Overlay::DismissNotifications() {
  // Hidden, not destroyed: each note's own timed destroy still comes and finds it.
  if (GameObject* holder = notificationHolder.get())
    for (GameObject* child : holder->children()) child->SetActive(false);
}

void Overlay::ShowAddScoreText(const std::string& text) {
  if (addingScoreAnimation) addingScoreAnimation->Play("AddingScore");
  if (addingScoreText) addingScoreText->text = text;
  if (addingScoreSound) addingScoreSound->Play();
}

void Overlay::ShowNotification(const std::string& text) {
  if (!notificationTemplate) {
    Log::Warning("Overlay has no notification template: " + text);
    return;
  }
  GameObject& note = world().Instantiate(notificationTemplate, notificationHolder.get());
  if (GameObject* label = note.FindChild("Background/Text"))
    if (auto* t = label->GetComponent<Text>()) t->text = text;
  note.SetActive(true);
  world().Destroy(&note, NOTIFICATION_SECONDS);
}

void Overlay::ShowAnnouncement(const std::string& text) {
  if (announcementEntity) announcementEntity->SetActive(true);
  if (announcementText) announcementText->text = text;
  Invoke("HideAnnouncement", ANNOUNCEMENT_SECONDS, [this] { HideAnnouncement(); });
}

void Overlay::HideAnnouncement() {
  if (announcementEntity) announcementEntity->SetActive(false);
}

void Overlay::ShowMessage(const std::string& text) {
  if (messageEntity) messageEntity->SetActive(true);
  if (messageText) messageText->text = text;
}

void Overlay::HideMessage() {
  if (messageEntity) messageEntity->SetActive(false);
}

int Overlay::GetTouchId(const PointerEventData& eventData) const { return eventData.pointerId; }

Vector2 Overlay::CastEventData(const PointerEventData& eventData) const { return GetTouchById(eventData.pointerId); }

Vector2 Overlay::GetTouchById(int touchId) const {
  // The id is read as an index into this frame's touch list, as the swipe pads expect.
  return TouchPositionAtIndex(world().services().input, touchId);
}

}  // namespace zf
