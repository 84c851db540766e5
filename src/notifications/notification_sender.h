#pragma once
// The notification sender: the thin layer between the scheduler and the platform's local
// notification service. It asks for the permission to post, registers the one channel every
// notification uses, and sends and cancels notifications by tag, keeping one id per tag so that
// sending under a tag again replaces its pending notification. Ids are handed out from 1 in the
// order tags are first used in a run and kept for the rest of the run (in memory only).

#include <map>
#include <string>

#include "engine/engine.h"
#include "notifications/notification_config.h"

namespace zf {

class NotificationSender : public Component {
 public:
  static constexpr const char* CHANNEL_ID = "channel_id";
  static constexpr const char* CHANNEL_NAME = "Default Channel";
  static constexpr const char* CHANNEL_DESCRIPTION = "Generic notifications";
  /// Default importance on the service's scale (none 0, low 2, default 3, high 4).
  static constexpr int CHANNEL_IMPORTANCE = 3;
  static constexpr const char* POST_NOTIFICATIONS_PERMISSION = "android.permission.POST_NOTIFICATIONS";

  /// Tag to notification id; filled as tags are first used.
  std::map<std::string, int> notificationIds;
  /// The id the next new tag gets.
  int nextNotificationId = 1;
  /// Wall clock of the fire times; empty uses the system clock.
  NotificationClock clock;

  /// Asks for the permission to post notifications when it has not been granted.
  void RequestAuthorization();
  /// Registers the channel "channel_id".
  void RegisterNotificationChannel();
  /// Schedules a notification `delay` units from now under `tag`, replacing the one pending
  /// under that tag. `Day` and any unit outside the four count in days.
  void SendNotificationWithTag(const std::string& title, const std::string& text, NotifDelay delayTime, int delay,
                               const std::string& tag);
  /// Schedules a notification on the channel with no tag (the service picks its id).
  void SendNotification(const std::string& title, const std::string& text, NotifDelay delayTime, int delay);
  /// Cancels the notification of a known tag; an unknown tag does nothing.
  void CancelNotificationsByTag(const std::string& tag);
  /// Cancels every notification of the app.
  void CancelAllNotifications();

 private:
  std::chrono::system_clock::time_point Now() const;
  class INotificationService* Service();
};

/// The iOS counterpart of the channel; nothing is delivered on iOS.
class iOSNotifications : public Component {};

}  // namespace zf
