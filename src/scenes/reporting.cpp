/*
 * Creates the objects for analytics and local notifications and fills in the notifications the
 * game schedules. The two Add functions are independent of each other; AddNotifications takes its
 * list from GameNotifications and hands it to the manager together with the sender.
 */
#include "scenes/reporting.h"

#include "analytics/ga_analytics.h"
#include "analytics/tarvik_analytics.h"
#include "notifications/notification_sender.h"
#include "notifications/notifications_manager.h"

namespace zf::scenes {

// Returns three entries of two kinds. The Standard one sets DelayType and DelayAmount, while the
// Event ones set a trigger and the separate EventDelayType and EventDelayAmount pair.
std::vector<NotificationConfig> GameNotifications() {
  NotificationConfig comeBack;
  comeBack.EventName = "come_back";
  comeBack.Title = "The pitch is waiting";
  comeBack.Message = "Your team is one player short. Come back for a quick match!";
  comeBack.NotifType = NotificationType::Standard;
  comeBack.DelayType = NotifDelay::Minute;
  // The amount counts in the unit set above, so this is 15 minutes.
  comeBack.DelayAmount = 15;

  NotificationConfig dayOne;
  dayOne.EventName = "day_after_install";
  dayOne.Title = "Ready for a rematch?";
  dayOne.Message = "A day has passed since your first kick-off. The bots have been training.";
  dayOne.NotifType = NotificationType::Event;
  dayOne.TriggerEvent = EventTriggerType::AppInstall;
  dayOne.EventDelayType = NotifDelay::Day;
  dayOne.EventDelayAmount = 1.0f;

  NotificationConfig weekOne;
  weekOne.EventName = "week_after_install";
  weekOne.Title = "A week on the pitch";
  weekOne.Message = "One week of zanfara! Check where you stand on the leaderboard.";
  weekOne.NotifType = NotificationType::Event;
  weekOne.TriggerEvent = EventTriggerType::AppInstall;
  weekOne.EventDelayType = NotifDelay::Day;
  // Same trigger as dayOne, so one installation starts both delays: 1 day and 7 days.
  weekOne.EventDelayAmount = 7.0f;
  return {comeBack, dayOne, weekOne};
}

void AddAnalytics(World& world, GameObject& app) {
  GameObject& analytics = world.CreateObject("Analytics", &app);
  analytics.AddComponent<TarvikAnalytics>();
  analytics.AddComponent<GAAnalytics>();
}

void AddNotifications(World& world) {
  GameObject& obj = world.CreateObject("LocalNotifications");
  auto& sender = obj.AddComponent<NotificationSender>();
  obj.AddComponent<iOSNotifications>();
  auto& manager = obj.AddComponent<NotificationsManager>();
  // The manager gets its sender by reference, so the sender component has to be added first.
  manager.sender = sender;
  manager.configuredNotifications = GameNotifications();
}

}  // namespace zf::scenes
