#pragma once
// The configured notifications: their kinds, delay units and the record the game view fills
// in for each one.

#include <chrono>
#include <functional>
#include <string>

namespace zf {

/// Unit of a delay.
enum class NotifDelay { Second = 0, Minute = 1, Hour = 2, Day = 3 };
/// Standard: sent whenever the app goes to the background, cancelled when it comes back.
/// Scheduled: fires at a calendar date and time. Event: fires a delay after a recorded event.
enum class NotificationType { Standard = 0, Scheduled = 1, Event = 2 };
/// The events that event-based notifications follow.
enum class EventTriggerType { AppInstall = 0 };

/// The enumeration value's name ("Minute"), or its number when it has none.
std::string NameOf(NotifDelay unit);
std::string NameOf(NotificationType type);
std::string NameOf(EventTriggerType event);

/// Today's local date, for the defaults of a scheduled notification.
struct LocalDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  static LocalDate Today();
};

/// One configured notification.
struct NotificationConfig {
  /// Unique name: the key of the configuration, the tag it is scheduled and cancelled under,
  /// and part of its stored key.
  std::string EventName;
  std::string Title;
  std::string Message;
  NotificationType NotifType = NotificationType::Standard;
  /// The event a Scheduled or Event notification belongs to.
  EventTriggerType TriggerEvent = EventTriggerType::AppInstall;
  /// Kept with the record; scheduling does not use it.
  std::string CustomEventId;
  /// Delay of a Standard notification after the app goes to the background.
  NotifDelay DelayType = NotifDelay::Minute;
  int DelayAmount = 5;
  /// Local calendar date and time of a Scheduled notification.
  int Year = LocalDate::Today().year;
  int Month = LocalDate::Today().month;
  int Day = LocalDate::Today().day;
  int Hour = 12;
  int Minute = 0;
  /// Delay of an Event notification after its event; the amount may have a fraction.
  NotifDelay EventDelayType = NotifDelay::Hour;
  float EventDelayAmount = 5.0f;
};

/// Wall-clock time as the notifications see it; tests hand in their own.
using NotificationClock = std::function<std::chrono::system_clock::time_point()>;

}  // namespace zf
