/*
 * Turns a relative delay into an absolute fire time and passes the notification to the platform
 * service. Tagged notifications go through a tag-to-id map, so sending a tag again replaces its
 * earlier notification and the tag can later be cancelled. Every path tolerates a missing service.
 */
#include "notifications/notification_sender.h"

#include "platform/notifications.h"

namespace zf {
namespace {

std::chrono::system_clock::duration DelayOf(NotifDelay unit, int amount) {
  using namespace std::chrono;
  switch (unit) {
    case NotifDelay::Second:
      return seconds(amount);
    case NotifDelay::Minute:
      return minutes(amount);
    case NotifDelay::Hour:
      return hours(amount);
    default:
      // Day lands here, as would a value outside the enumeration: an amount of 2 gives 48 hours.
      return hours(24) * amount;
  }
}

}  // namespace

std::chrono::system_clock::time_point NotificationSender::Now() const {
  // An injected clock takes precedence, so fire times can be computed from a controlled time.
  return clock ? clock() : std::chrono::system_clock::now();
}

INotificationService* NotificationSender::Service() { return world().services().notifications; }

void NotificationSender::RequestAuthorization() {
  INotificationService* service = Service();
  if (!service) return;
  // Asks only when the permission is not yet held, so repeated calls do not prompt a user who has
  // granted it.
  if (!service->HasPermission(POST_NOTIFICATIONS_PERMISSION)) service->RequestPermission(POST_NOTIFICATIONS_PERMISSION);
}

void NotificationSender::RegisterNotificationChannel() {
  if (INotificationService* service = Service())
    service->RegisterChannel({CHANNEL_ID, CHANNEL_NAME, CHANNEL_DESCRIPTION, CHANNEL_IMPORTANCE});
}

void NotificationSender::SendNotificationWithTag(const std::string& title, const std::string& text,
                                                 NotifDelay delayTime, int delay, const std::string& tag) {
  const LocalNotification notification{title, text, Now() + DelayOf(delayTime, delay)};
  // A tag keeps its first id for later sends; only a new tag advances the counter. The id is
  // assigned even when no service exists.
  int id;
  if (auto it = notificationIds.find(tag); it != notificationIds.end()) {
    id = it->second;
  } else {
    id = nextNotificationId++;
    notificationIds.emplace(tag, id);
  }
  if (INotificationService* service = Service()) {
    // Cancelling first withdraws what is pending under this id before the new time is set.
    service->Cancel(id);
    service->SendWithId(notification, CHANNEL_ID, id);
  } else {
    Log::Warning("No notification service: notification " + tag + " is not delivered");
  }
  Log::Info("Scheduled notification with id " + std::to_string(id) + " for tag " + tag);
}

void NotificationSender::SendNotification(const std::string& title, const std::string& text, NotifDelay delayTime,
                                          int delay) {
  // No id is kept for an untagged notification, so CancelNotificationsByTag cannot reach it.
  if (INotificationService* service = Service())
    service->Send({title, text, Now() + DelayOf(delayTime, delay)}, CHANNEL_ID);
}

void NotificationSender::CancelNotificationsByTag(const std::string& tag) {
  const auto it = notificationIds.find(tag);
  // A tag without an id has nothing to cancel. The entry stays in the map afterwards, so the next
  // send reuses the same id.
  if (it == notificationIds.end()) return;
  if (INotificationService* service = Service()) service->Cancel(it->second);
  Log::Info("Cancelled notification with tag: " + tag + ", id: " + std::to_string(it->second));
}

void NotificationSender::CancelAllNotifications() {
  // The tag map is left as it is, so tags keep their ids after this too.
  if (INotificationService* service = Service()) service->CancelAll();
  Log::Info("Cancelled all notifications");
}

}  // namespace zf
