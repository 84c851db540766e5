/*
 * Holds the configured notifications in a table keyed by name and turns each entry into a tagged
 * send, using the name as the tag. Fire times are worked out as absolute wall-clock times, from a
 * calendar date or from an event time read back from the settings, and only then turned into
 * seconds from now. That lets the same scheduling pass run at start and on every return to the
 * foreground without adding duplicates. Awake claims the single instance and records the
 * installation; Start must follow it, because it loads the table that the scheduling reads.
 */
#include "notifications/notifications_manager.h"

#include <cmath>

#include "notifications/date_time.h"
#include "platform/settings.h"

namespace zf {
namespace {

// The search resumes after the inserted text, so a value that itself contains the pattern is not
// expanded again. An empty pattern matches at every position and would keep the loop running
// forever, hence the early return.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// The delay of an event-based notification as a duration; any unit outside the four is hours.
std::chrono::system_clock::duration EventDelay(NotifDelay unit, float amount) {
  // Widened to double before scaling; 1.5 hours becomes 5400 seconds, and the cast at the end
  // drops any fraction below the clock's tick.
  double seconds = amount;
  switch (unit) {
    case NotifDelay::Second:
      break;
    case NotifDelay::Minute:
      seconds *= 60.0;
      break;
    case NotifDelay::Day:
      seconds *= 86400.0;
      break;
    default:
      seconds *= 3600.0;
      break;
  }
  return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

// Serves the log lines only; a unit outside the four gives an empty text.
std::string AmountText(NotifDelay unit, float amount) {
  const std::string n = LogNumber(amount);
  switch (unit) {
    case NotifDelay::Second:
      return n + " seconds";
    case NotifDelay::Minute:
      return n + " minutes";
    case NotifDelay::Hour:
      return n + " hours";
    case NotifDelay::Day:
      return n + " days";
  }
  return {};
}

}  // namespace

// A value outside the enumerators falls past the switch and is shown as its number.
std::string NameOf(NotifDelay unit) {
  switch (unit) {
    case NotifDelay::Second:
      return "Second";
    case NotifDelay::Minute:
      return "Minute";
    case NotifDelay::Hour:
      return "Hour";
    case NotifDelay::Day:
      return "Day";
  }
  return std::to_string(static_cast<int>(unit));
}

std::string NameOf(NotificationType type) {
  switch (type) {
    case NotificationType::Standard:
      return "Standard";
    case NotificationType::Scheduled:
      return "Scheduled";
    case NotificationType::Event:
      return "Event";
  }
  return std::to_string(static_cast<int>(type));
}

// This text becomes part of the stored key through EventKey, so changing a name would cut the app
// off from occurrences already saved under the old one.
std::string NameOf(EventTriggerType event) {
  if (event == EventTriggerType::AppInstall) return "AppInstall";
  return std::to_string(static_cast<int>(event));
}

// Reads the system clock, not the manager's `clock`. The C library counts years from 1900 and
// months from 0, so a raw 124 and 0 become 2024 and 1.
LocalDate LocalDate::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// A copy that has not been through Awake still has its flag unset and is passed over, which is how
// Awake tells a live instance from itself.
NotificationsManager* NotificationsManager::Instance(const World& world) {
  for (NotificationsManager* m : world.FindObjectsOfType<NotificationsManager>(true))
    if (m->isInstance_) return m;
  return nullptr;
}

std::string NotificationsManager::EventKey(EventTriggerType eventType) {
  return std::string(EVENT_OCCURRENCE_PREFIX) + NameOf(eventType);
}

std::chrono::system_clock::time_point NotificationsManager::Now() const {
  return clock ? clock() : std::chrono::system_clock::now();
}

// Saves after every single write. Without a store it returns silently, so callers go on and still
// send their notification.
void NotificationsManager::StoreAndSave(std::string_view key, const std::string& value) {
  ISettingsStore* settings = world().services().settings;
  if (!settings) return;
  settings->SetString(key, value);
  settings->Save();
}

// A later copy destroys its whole game object and leaves `isInstance_` false, which turns its
// Start, pause and focus handlers into no-ops. The flag is set before the store is checked, so the
// instance still serves standard and calendar notifications when there is no store.
void NotificationsManager::Awake() {
  if (NotificationsManager* live = Instance(world()); live && live != this) {
    world().Destroy(&gameObject());
    return;
  }
  // The engine never unloads a view, so this object lives to the end of the run as it is.
  isInstance_ = true;
  ISettingsStore* settings = world().services().settings;
  if (!settings) {
    Log::Warning("No settings store: the install time is not recorded and event notifications are not scheduled");
    return;
  }
  // Written on the first run only. Recording it again would move the installation forward, and
  // with it every fire time counted from it.
  if (settings->HasKey(INSTALL_TIME_KEY)) return;
  const std::string now = RoundTripText(Now());
  StoreAndSave(INSTALL_TIME_KEY, now);
  Log::Info("Saved install time: " + now);
  StoreAndSave(EventKey(EventTriggerType::AppInstall), now);
  Log::Info("Recorded AppInstall event");
}

// Permission and channel are requested before anything is sent, and the table is loaded before it
// is scheduled from. The delayed second pass over the install notifications reuses their tags, so
// it replaces the pending ones rather than doubling them.
void NotificationsManager::Start() {
  if (!isInstance_) return;
  if (sender) {
    sender->RequestAuthorization();
    sender->RegisterNotificationChannel();
  }
  LoadNotificationConfigs();
  ScheduleAllPersistentNotifications();
  Invoke("ScheduleInstallNotifications", INSTALL_RESCHEDULE_DELAY,
         [this] { ScheduleEventNotifications(EventTriggerType::AppInstall, ""); });
}

// Rebuilds the table from scratch but neither sends nor cancels anything. Entries without a name
// are dropped, since the name is both lookup key and tag. For a repeated name the later entry wins
// in the earlier one's place: A, B, A' loads as A', B.
void NotificationsManager::LoadNotificationConfigs() {
  configs_.clear();
  for (const NotificationConfig& config : configuredNotifications) {
    if (config.EventName.empty()) continue;
    bool replaced = false;
    for (auto& [name, existing] : configs_)
      if (name == config.EventName) {
        existing = config;
        replaced = true;
      }
    if (!replaced) configs_.emplace_back(config.EventName, config);
    Log::Info("Loaded notification config: " + config.EventName + " (Type: " + NameOf(config.NotifType) +
              ", Trigger: " + NameOf(config.TriggerEvent) + ")");
  }
}

// The pointer refers into `configs_` and is good only until the next load, so TriggerNotification
// copies what it points to.
const NotificationConfig* NotificationsManager::Find(std::string_view name) const {
  for (const auto& [key, config] : configs_)
    if (key == name) return &config;
  return nullptr;
}

// The time must be stored first, because ScheduleAfterEvent reads it back from the settings. It
// overwrites the previous occurrence, so delays count from the latest one.
void NotificationsManager::RecordGameEvent(EventTriggerType eventType, const std::string& customEventId) {
  StoreAndSave(EventKey(eventType), RoundTripText(Now()));
  ScheduleEventNotifications(eventType, customEventId);
}

void NotificationsManager::ScheduleEventNotifications(EventTriggerType eventType, const std::string& customEventId) {
  // Iterates over a copy, so a reload of `configs_` during the loop could not invalidate the entry
  // in use.
  const auto configs = configs_;
  for (const auto& [name, config] : configs)
    if (config.NotifType == NotificationType::Event && config.TriggerEvent == eventType)
      ScheduleNotificationForEvent(config, eventType, customEventId);
}

// Can be repeated freely: the tag replaces the pending notification and the fire time stays put
// while the delay shrinks. For an event at 10:00 with a 2 hour delay, a pass at 10:30 sends 5400
// seconds and one at 11:30 sends 1800. Standard entries are left out.
void NotificationsManager::ScheduleAllPersistentNotifications() {
  const ISettingsStore* settings = world().services().settings;
  const auto configs = configs_;
  for (const auto& [name, config] : configs) {
    if (config.NotifType == NotificationType::Scheduled) {
      ScheduleNotificationForEvent(config, config.TriggerEvent, config.CustomEventId);
    } else if (config.NotifType == NotificationType::Event) {
      if (settings && settings->HasKey(EventKey(config.TriggerEvent)))
        ScheduleNotificationForEvent(config, config.TriggerEvent, config.CustomEventId);
      else
        Log::Info("Skipping event notification " + name + " as event " + NameOf(config.TriggerEvent) +
                  " has not occurred yet");
    }
  }
}

// A standard entry matches neither branch, so nothing is scheduled for it here.
void NotificationsManager::ScheduleNotificationForEvent(const NotificationConfig& config, EventTriggerType eventType,
                                                        const std::string&) {
  if (eventType == EventTriggerType::AppInstall)
    Log::Info("Processing AppInstall notification: " + config.EventName + " with delay of " +
              LogNumber(config.EventDelayAmount) + " " + NameOf(config.EventDelayType));
  if (config.NotifType == NotificationType::Scheduled) ScheduleDateTime(config);
  if (config.NotifType == NotificationType::Event) ScheduleAfterEvent(config, eventType);
}

void NotificationsManager::ScheduleDateTime(const NotificationConfig& config) {
  std::string error;
  const auto fire = LocalDateTime(config.Year, config.Month, config.Day, config.Hour, config.Minute, 0, error);
  if (!fire) {
    Log::Error("Error creating date/time for notification " + config.EventName + ": " + error);
    return;
  }
  const auto now = Now();
  const std::string fireText = RoundTripText(*fire);
  // A time equal to now already counts as past. Once the date has gone by, each later pass ends
  // here, so the notification is not sent again.
  if (*fire <= now) {
    Log::Warning("Scheduled notification " + config.EventName + " date/time is in the past: " + fireText);
    return;
  }
  const int delay = WholeSecondsUntil(now, *fire);
  if (sender)
    sender->SendNotificationWithTag(config.Title, config.Message, NotifDelay::Second, delay, config.EventName);
  StoreAndSave(std::string(SCHEDULED_NOTIF_PREFIX) + config.EventName, fireText);
  Log::Info("Scheduled date/time notification: " + config.EventName + " for " + fireText + " with delay of " +
            std::to_string(delay) + " seconds from now");
}

void NotificationsManager::ScheduleAfterEvent(const NotificationConfig& config, EventTriggerType eventType) {
  const std::string eventKey = NameOf(eventType);
  const ISettingsStore* settings = world().services().settings;
  // A missing store and an empty stored text are treated alike, as an event that has not happened.
  const std::string stored = settings ? settings->GetString(EventKey(eventType)) : std::string();
  if (stored.empty()) {
    Log::Warning("Event " + eventKey + " has not occurred yet, cannot schedule related notification " +
                 config.EventName);
    return;
  }
  const auto eventTime = ParseRoundTrip(stored);
  if (!eventTime) {
    Log::Error("Could not parse event time: " + stored);
    return;
  }
  const auto now = Now();
  // Only a warning; scheduling goes on. With an event stored at 12:00, a clock now at 11:00 and a
  // 1 hour delay, the fire time is 13:00 and the delay 7200 seconds.
  if (*eventTime > now)
    Log::Warning("Event " + eventKey + " is stored as happening at " + stored +
                 ", later than now; the clock went back since, so the notification waits for that time");
  const auto fire = *eventTime + EventDelay(config.EventDelayType, config.EventDelayAmount);
  const std::string fireText = RoundTripText(fire);
  const std::string amount = AmountText(config.EventDelayType, config.EventDelayAmount);
  // Strictly later than now: a delay of 0 on an event already past takes the other branch and
  // sends nothing.
  if (fire > now) {
    const int delay = WholeSecondsUntil(now, fire);
    if (sender)
      sender->SendNotificationWithTag(config.Title, config.Message, NotifDelay::Second, delay, config.EventName);
    StoreAndSave(std::string(SCHEDULED_NOTIF_PREFIX) + config.EventName, fireText);
    Log::Info("Scheduled event-based notification for event " + eventKey + ": " + config.EventName + " for " +
              fireText + " (" + amount + " after event) with delay of " + std::to_string(delay) + " seconds from now");
  } else {
    Log::Warning("Event-based notification " + config.EventName + " time is in the past: " + fireText + " (" + amount +
                 " after event)");
  }
}

void NotificationsManager::TriggerNotification(const std::string& eventName,
                                               const NotificationPlaceholders& placeholders) {
  const NotificationConfig* found = Find(eventName);
  if (!found) {
    Log::Warning("No notification configuration found for event: " + eventName);
    return;
  }
  const NotificationConfig config = *found;
  std::string title = config.Title;
  std::string text = config.Message;
  // Pairs apply one after another, so a later key also matches text an earlier value brought in:
  // with a = "{b}" and b = "x", "{a}" ends as "x".
  for (const auto& [key, value] : placeholders) {
    title = ReplaceAll(std::move(title), "{" + key + "}", value);
    text = ReplaceAll(std::move(text), "{" + key + "}", value);
  }
  switch (config.NotifType) {
    case NotificationType::Standard:
      // The configured unit and amount go through unconverted, unlike the other two types, which
      // send seconds.
      if (sender) sender->SendNotificationWithTag(title, text, config.DelayType, config.DelayAmount, eventName);
      Log::Info("Standard notification triggered: " + eventName);
      break;
    case NotificationType::Scheduled:
      ScheduleNotificationForEvent(config, config.TriggerEvent, config.CustomEventId);
      break;
    case NotificationType::Event:
      Log::Warning(
          "Event-based notifications should be triggered via RecordGameEvent method, not TriggerNotification: " +
          eventName);
      break;
  }
}

// The table and stored times stay, so scheduled and event-based entries still due are set again on
// the next return to the foreground.
void NotificationsManager::CancelAllNotifications() {
  if (sender) sender->CancelAllNotifications();
}

void NotificationsManager::CancelNotificationsByTag(const std::string& eventName) {
  if (sender) sender->CancelNotificationsByTag(eventName);
}

void NotificationsManager::CancelStandardNotifications() {
  for (const auto& [name, config] : configs_)
    if (config.NotifType == NotificationType::Standard) CancelNotificationsByTag(name);
}

// Each standard delay starts counting from this moment. If pause and focus loss both arrive for
// one switch, the second pass replaces the first under the same tags.
void NotificationsManager::GoToBackground(const char* headline, const char* perNotification) {
  Log::Info(headline);
  const auto configs = configs_;
  for (const auto& [name, config] : configs) {
    if (config.NotifType != NotificationType::Standard) continue;
    CancelNotificationsByTag(name);
    TriggerNotification(name);
    Log::Info(perNotification + name);
  }
}

// Scheduled and event-based notifications are not cancelled, just sent again with delays measured
// from the current clock.
void NotificationsManager::ComeBack(const char* headline) {
  Log::Info(headline);
  CancelStandardNotifications();
  ScheduleAllPersistentNotifications();
}

// The guard keeps a copy awaiting destruction from sending or cancelling under the live instance's
// tags.
void NotificationsManager::OnApplicationPause(bool paused) {
  if (!isInstance_) return;
  if (paused)
    GoToBackground("App paused (background) - scheduling standard notifications",
                   "Scheduled standard notification on app pause: ");
  else
    ComeBack("App resumed (foreground) - cancelling standard notifications");
}

void NotificationsManager::OnApplicationFocus(bool focused) {
  if (!isInstance_) return;
  if (!focused)
    GoToBackground("App lost focus - scheduling standard notifications",
                   "Scheduled standard notification on focus loss: ");
  else
    ComeBack("App gained focus - cancelling standard notifications");
}

}  // namespace zf
