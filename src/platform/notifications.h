#pragma once
// The platform's local notifications: the runtime permission, channels, notifications
// scheduled for a local date and time, and their cancellation.

#include <chrono>
#include <string>

namespace zf {

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  /// On the service's scale: none 0, low 2, default 3, high 4.
  int importance = 3;
};

struct LocalNotification {
  std::string title;
  std::string text;
  std::chrono::system_clock::time_point fireTime;
};

class INotificationService {
 public:
  virtual ~INotificationService() = default;
  /// True when the user granted the permission (e.g. "android.permission.POST_NOTIFICATIONS").
  virtual bool HasPermission(const std::string& permission) const = 0;
  /// Asks the user for the permission; the answer comes later through HasPermission.
  virtual void RequestPermission(const std::string& permission) = 0;
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  /// Schedules a notification on a channel and returns the id the service gave it.
  virtual int Send(const LocalNotification& notification, const std::string& channelId) = 0;
  /// Schedules a notification on a channel under an explicit id (replacing one with that id).
  virtual void SendWithId(const LocalNotification& notification, const std::string& channelId, int id) = 0;
  /// Cancels the scheduled notification with that id; an unknown id does nothing.
  virtual void Cancel(int id) = 0;
  /// Cancels every notification of the app.
  virtual void CancelAll() = 0;
};

}  // namespace zf
