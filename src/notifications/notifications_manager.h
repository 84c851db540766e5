#pragma once
// The notification scheduler. It turns the game view's configured notifications into local
// notifications through the channel: standard ones whenever the app goes to the background
// (cancelled when it comes back), scheduled ones at a calendar date and time, and event-based
// ones a delay after a recorded event (the installation). One instance lives for the whole run;
// later copies destroy themselves. The install time, each event's last occurrence and each
// scheduled fire time are kept in the stored settings as round-trip date-time text.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "notifications/notification_config.h"
#include "notifications/notification_sender.h"

namespace zf {

/// Pairs of (key, value); each "{key}" in a title and a text becomes the value, in this order.
using NotificationPlaceholders = std::vector<std::pair<std::string, std::string>>;

class NotificationsManager : public Component {
 public:
  static constexpr std::string_view INSTALL_TIME_KEY = "AppInstallTime";
  static constexpr std::string_view EVENT_OCCURRENCE_PREFIX = "EventOccurrence_";
  static constexpr std::string_view SCHEDULED_NOTIF_PREFIX = "ScheduledNotif_";
  /// Game seconds after start when the install notifications are scheduled once more.
  static constexpr double INSTALL_RESCHEDULE_DELAY = 1.0;

  /// The channel the notifications go through (set by the view).
  Ref<NotificationSender> sender;
  /// The configured notifications (set by the view).
  std::vector<NotificationConfig> configuredNotifications;
  /// Wall clock; empty uses the system clock.
  NotificationClock clock;

  /// The live instance of `world`, or null.
  static NotificationsManager* Instance(const World& world);

  /// Stores now as the event's occurrence, saves, and schedules every event-based notification
  /// that follows the event.
  void RecordGameEvent(EventTriggerType eventType, const std::string& customEventId = "");
  /// Schedules one configured notification by name, with placeholders for a standard one.
  void TriggerNotification(const std::string& eventName, const NotificationPlaceholders& placeholders = {});
  /// Cancels every notification of the app on the channel.
  void CancelAllNotifications();
  /// Cancels the notification scheduled under the tag `eventName`.
  void CancelNotificationsByTag(const std::string& eventName);
  /// Cancels, by tag, every configured standard notification.
  void CancelStandardNotifications();
  /// Schedules every scheduled notification, and every event-based one whose event was recorded.
  void ScheduleAllPersistentNotifications();

  /// Reads `configuredNotifications` into the configuration by name (done at start; again when
  /// the configuration is changed while the game runs).
  void LoadNotificationConfigs();
  /// The configuration by name, in the order names were first loaded.
  const std::vector<std::pair<std::string, NotificationConfig>>& notificationConfigs() const { return configs_; }
  /// True for the one live instance (a later copy is being destroyed).
  bool isInstance() const { return isInstance_; }

  /// The stored key of an event's last occurrence ("EventOccurrence_AppInstall").
  static std::string EventKey(EventTriggerType eventType);

 protected:
  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;

 private:
  std::chrono::system_clock::time_point Now() const;
  const NotificationConfig* Find(std::string_view name) const;
  void ScheduleNotificationForEvent(const NotificationConfig& config, EventTriggerType eventType,
                                    const std::string& customEventId);
  void ScheduleDateTime(const NotificationConfig& config);
  void ScheduleAfterEvent(const NotificationConfig& config, EventTriggerType eventType);
  void ScheduleEventNotifications(EventTriggerType eventType, const std::string& customEventId);
  void StoreAndSave(std::string_view key, const std::string& value);
  void GoToBackground(const char* headline, const char* perNotification);
  void ComeBack(const char* headline);

  std::vector<std::pair<std::string, NotificationConfig>> configs_;
  bool isInstance_ = false;
};

}  // namespace zf
