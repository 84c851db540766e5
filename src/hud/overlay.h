#pragma once
// The match HUD's texts: the points popup, stacked notifications that vanish by themselves, a
// timed announcement and a message box. It also turns a HUD control's pointer event into a
// touch id and a screen position for the swipe pads.

#include <string>

#include "engine/engine.h"

namespace zf {

class Animator;
class AudioSource;
class IInput;
class Text;
struct PointerEventData;

/// The screen position of the touch at `index` of the current touch list; (0, 0) when the
/// index is outside it or there is no input. HUD controls' pointer ids are read this way.
Vector2 TouchPositionAtIndex(const IInput* input, int index);

class Overlay : public Component {
 public:
  /// How long a notification stays, and how long until an announcement hides itself.
  static constexpr float NOTIFICATION_SECONDS = 3.0f;
  static constexpr float ANNOUNCEMENT_SECONDS = 3.0f;

  /// One notification: a panel with a child "Background" that has a child "Text" with a label.
  Template notificationTemplate;
  /// Parent of the notifications.
  ObjectRef notificationHolder;
  /// The announcement banner and its text.
  ObjectRef announcementEntity;
  Ref<Text> announcementText;
  /// Plays the clip "AddingScore" with the points text.
  Ref<Animator> addingScoreAnimation;
  Ref<Text> addingScoreText;
  Ref<AudioSource> addingScoreSound;
  /// The message box and its text.
  ObjectRef messageEntity;
  Ref<Text> messageText;

  /// Shows the points text (e.g. "+2 pass"), restarting its clip and playing its sound.
  void ShowAddScoreText(const std::string& text);
  /// Adds a notification under the holder; it is destroyed 3 s later. Several may show at once.
  void ShowNotification(const std::string& text);
  /// Shows the announcement with `text`; a hide is scheduled 3 s later (an earlier scheduled
  /// hide still runs, so a second announcement may be hidden sooner).
  void ShowAnnouncement(const std::string& text);
  /// Takes every notification shown now off the screen (a kick-off's countdown starts clean).
  void DismissNotifications();
  /// Hides the announcement banner.
  void HideAnnouncement();
  /// Shows the message box with `text` / hides it.
  void ShowMessage(const std::string& text);
  void HideMessage();

  /// The pointer identifier of a HUD control's event.
  int GetTouchId(const PointerEventData& eventData) const;
  /// The screen position of the touch at index (the event's pointer id) of the current touch
  /// list; (0, 0) when the index is outside it.
  Vector2 CastEventData(const PointerEventData& eventData) const;
  /// The screen position of the touch at index `touchId` of the current touch list; (0, 0)
  /// when outside it.
  Vector2 GetTouchById(int touchId) const;

 protected:
  void Awake() override;
  void Start() override;
  void OnDisable() override;

 private:
  void ClearNotifications();
  bool cleared_ = false;
};

}  // namespace zf
