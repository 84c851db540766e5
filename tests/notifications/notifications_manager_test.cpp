// The scheduler's rules on a fake wall clock: the install record, event-based notifications
// from it, calendar notifications, delays and their rounding, placeholders, going to the
// background and coming back, and the faults it survives.

#include <chrono>
#include <filesystem>
#include <fstream>

#include "notification_fixture.h"
#include "runtime/core/settings_store.h"

namespace zf::test {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// The start stores the install time and counts the five hours from it. A second pass one second
// later must arrive at the same moment, so its delay shrinks from 18000 to 17999 seconds while the
// fire time in the log stays the same.
TEST_F(NotificationsTest, FirstStartRecordsTheInstallAndSchedulesFiveHoursLaterTwice) {
  Open({EventConfig("comeback5h", NotifDelay::Hour, 5)});
  const std::string installed = RoundTripText(now);
  EXPECT_EQ(Stored("AppInstallTime"), installed);
  EXPECT_EQ(Stored("EventOccurrence_AppInstall"), installed);
  EXPECT_TRUE(log.Contains("Saved install time: " + installed));
  EXPECT_TRUE(log.Contains("Recorded AppInstall event"));

  const std::string fire = RoundTripText(now + hours(5));
  ASSERT_EQ(service.Sends().size(), 1u);
  EXPECT_EQ(service.Sends()[0].id, 1);
  EXPECT_EQ(service.Sends()[0].notification.title, "comeback5h title");
  EXPECT_EQ(service.Sends()[0].notification.text, "comeback5h text");
  EXPECT_EQ(service.Sends()[0].notification.fireTime, now + seconds(5 * 3600)) << "whole seconds from now";
  EXPECT_EQ(Stored("ScheduledNotif_comeback5h"), fire);
  EXPECT_TRUE(log.Contains("Processing AppInstall notification: comeback5h with delay of 5 Hour"));
  EXPECT_TRUE(log.Contains("Scheduled event-based notification for event AppInstall: comeback5h for " + fire +
                           " (5 hours after event) with delay of 18000 seconds from now"));

  // One second of game time later, and of wall time, the same notification again.
  now += seconds(1);
  tw.RunFor(1.0);
  ASSERT_EQ(service.Sends().size(), 2u);
  EXPECT_EQ(service.Sends()[1].id, 1) << "the same tag keeps its id";
  EXPECT_EQ(service.pending.size(), 1u) << "the pending one was replaced";
  EXPECT_TRUE(log.Contains("Scheduled event-based notification for event AppInstall: comeback5h for " + fire +
                           " (5 hours after event) with delay of 17999 seconds from now"));
}

// The delay counts from the stored install and not from this start. An install 2 hours ago leaves
// 5 - 2 = 3 hours to wait, while one 6 hours ago puts the fire time 1 hour in the past, and
// nothing is sent.
TEST_F(NotificationsTest, LaterStartsCountFromTheFirstInstall) {
  const struct {
    int hoursAgo;
    bool sent;
  } cases[] = {{2, true}, {6, false}};
  for (const auto& c : cases) {
    const std::string installed = RoundTripText(now - hours(c.hoursAgo));
    // Both records have to exist before Open: the first keeps the install from being saved anew,
    // and the second is the time from which the event delay is counted.
    settings().SetString("AppInstallTime", installed);
    settings().SetString("EventOccurrence_AppInstall", installed);
    service = {};
    log.Clear();
    Open({EventConfig("comeback5h", NotifDelay::Hour, 5)});
    EXPECT_EQ(Stored("AppInstallTime"), installed) << "never overwritten";
    EXPECT_FALSE(log.ContainsPrefix("Saved install time"));
    const std::string fire = RoundTripText(now - hours(c.hoursAgo) + hours(5));
    if (c.sent) {
      ASSERT_FALSE(service.Sends().empty());
      EXPECT_EQ(service.Sends()[0].notification.fireTime, now + hours(3));
    } else {
      EXPECT_TRUE(service.Sends().empty());
      EXPECT_TRUE(
          log.Contains("Event-based notification comeback5h time is in the past: " + fire + " (5 hours after event)"));
    }
    // A scheduler that is still alive would make the next one remove itself as a copy, so it is
    // destroyed, and the world stepped, before the next case.
    tw.world.Destroy(tw.world.Find("Notifications"));
    tw.Step();
  }
}

// Fractions of a second are cut off, not rounded. From 09:15:20.4 to 09:16:00 are 39.6 seconds,
// which gives 39, and to 10:00:00 are 2679.6, which gives 2679. The full minute 09:15:00 has
// passed by 20.4 seconds and counts as past.
TEST_F(NotificationsTest, CalendarNotificationsWaitTheWholeSecondsLeft) {
  // The clock stands at 09:15:20.4.
  const struct {
    int hour, minute;
    int delay;  // 0: in the past
  } cases[] = {{9, 16, 39}, {9, 15, 0}, {8, 59, 0}, {10, 0, 2679}};
  for (const auto& c : cases) {
    service = {};
    log.Clear();
    // The scheduler of the previous case has to go first, since only one may live in a world.
    tw.world.Destroy(tw.world.Find("Notifications"));
    tw.Step();
    Open({ScheduledConfig("cal", 2026, 3, 10, c.hour, c.minute)});
    std::string error;
    const std::string fire = RoundTripText(*LocalDateTime(2026, 3, 10, c.hour, c.minute, 0, error));
    if (c.delay > 0) {
      ASSERT_EQ(service.Sends().size(), 1u) << c.hour << ":" << c.minute;
      // The fire time is now plus whole seconds, here 09:15:59.4 for the first case, while the log
      // and the stored text name the exact calendar time 09:16:00.
      EXPECT_EQ(service.Sends()[0].notification.fireTime, now + seconds(c.delay));
      EXPECT_TRUE(log.Contains("Scheduled date/time notification: cal for " + fire + " with delay of " +
                               std::to_string(c.delay) + " seconds from now"));
      EXPECT_EQ(Stored("ScheduledNotif_cal"), fire);
    } else {
      EXPECT_TRUE(service.Sends().empty()) << c.hour << ":" << c.minute;
      EXPECT_TRUE(log.Contains("Scheduled notification cal date/time is in the past: " + fire));
    }
  }
}

// Only 0.4 seconds are left until 09:16, which would be cut to 0. The delay is raised to 1, so the
// notification fires at 09:16:00.6 and not immediately.
TEST_F(NotificationsTest, ADelayUnderOneSecondBecomesOneSecond) {
  std::string error;
  now = *LocalDateTime(2026, 3, 10, 9, 15, 59, error) + std::chrono::milliseconds(600);
  Open({ScheduledConfig("soon", 2026, 3, 10, 9, 16)});
  ASSERT_EQ(service.Sends().size(), 1u);
  EXPECT_EQ(service.Sends()[0].notification.fireTime, now + seconds(1));
  EXPECT_TRUE(log.ContainsPrefix("Scheduled date/time notification: soon for "));
  EXPECT_TRUE(log.Contains("Scheduled notification with id 1 for tag soon"));
}

// Amounts may be fractions, so 2.5 minutes become 150 seconds. Units outside the named ones count
// as hours and leave the text in the parentheses empty, as the last two cases show with 2 hours
// and 1 hour.
TEST_F(NotificationsTest, EventDelayUnitsAndAmounts) {
  const struct {
    NotifDelay unit;
    float amount;
    std::chrono::system_clock::duration after;
    const char* text;
  } cases[] = {
      {NotifDelay::Second, 90, seconds(90), "90 seconds"}, {NotifDelay::Minute, 2.5f, seconds(150), "2.5 minutes"},
      {NotifDelay::Day, 1, hours(24), "1 days"},           {static_cast<NotifDelay>(7), 2, hours(2), ""},
      {static_cast<NotifDelay>(-1), 1, hours(1), ""},
  };
  std::vector<NotificationConfig> configs;
  for (size_t i = 0; i < std::size(cases); ++i)
    configs.push_back(EventConfig("e" + std::to_string(i), cases[i].unit, cases[i].amount));
  // All cases go into one scheduler under the names e0 to e4, and the sends come in the order of
  // the configs, so the index links a send to its case.
  Open(configs);
  const auto sends = service.Sends();
  ASSERT_EQ(sends.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string name = "e" + std::to_string(i);
    EXPECT_EQ(sends[i].notification.fireTime, now + c.after) << name;
    EXPECT_TRUE(log.ContainsPrefix("Scheduled event-based notification for event AppInstall: " + name + " for " +
                                   RoundTripText(now + c.after) + " (" + c.text + " after event)"))
        << name;
  }
  EXPECT_TRUE(log.Contains("Processing AppInstall notification: e3 with delay of 2 7"))
      << "an unnamed unit shows its number";
}

// Replaces every occurrence of a key, leaves a placeholder without a value as it stands, and
// ignores a value without a placeholder. The calendar notification goes through the same call but
// keeps its {name}.
TEST_F(NotificationsTest, PlaceholdersFillStandardNotificationsOnly) {
  NotificationConfig standard = StandardConfig("hello", NotifDelay::Minute, 5);
  standard.Title = "{name}, {name}!";
  standard.Message = "{goals} goals for {name} {unknown}";
  NotificationConfig calendar = ScheduledConfig("cal", 2026, 3, 10, 10, 0);
  calendar.Title = "Cup day, {name}";
  auto& m = Open({standard, calendar});
  // Drops what the start has already sent for the calendar entry, so that the two sends counted
  // below come from the two triggers.
  service = {};

  m.TriggerNotification("hello", {{"name", "Ana"}, {"goals", "3"}, {"absent", "x"}});
  m.TriggerNotification("cal", {{"name", "Ana"}});
  const auto sends = service.Sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].notification.title, "Ana, Ana!");
  EXPECT_EQ(sends[0].notification.text, "3 goals for Ana {unknown}");
  EXPECT_EQ(sends[0].notification.fireTime, now + std::chrono::minutes(5));
  EXPECT_TRUE(log.Contains("Standard notification triggered: hello"));
  EXPECT_EQ(sends[1].notification.title, "Cup day, {name}");

  // Placeholder values that look like keys are not filled again.
  m.TriggerNotification("hello", {{"name", "{goals}"}, {"goals", "7"}});
  EXPECT_EQ(service.Sends().back().notification.title, "7, 7!") << "pairs apply in their order";
}

// Neither call may reach the service, not even with a cancel. An event-based config is found by
// its name but refused, because its fire time depends on a recorded event.
TEST_F(NotificationsTest, TriggeringSomethingUnknownOrEventBasedOnlyWarns) {
  auto& m = Open({EventConfig("later", NotifDelay::Hour, 5)});
  service = {};
  m.TriggerNotification("nothing");
  m.TriggerNotification("later");
  EXPECT_TRUE(service.calls.empty());
  EXPECT_TRUE(log.Contains("No notification configuration found for event: nothing"));
  EXPECT_TRUE(log.Contains(
      "Event-based notifications should be triggered via RecordGameEvent method, not TriggerNotification: later"));
}

// Standard notifications are pending only while the app is away. The calendar entry gets id 1 at
// the start, and a and b get 2 and 3 at the first pause, which explains the ids expected below.
TEST_F(NotificationsTest, PauseAndFocusLossScheduleEveryStandardOneAndComingBackCancelsThem) {
  NotificationConfig calendar = ScheduledConfig("cal", 2026, 3, 10, 10, 0);
  Open({StandardConfig("a", NotifDelay::Minute, 10), StandardConfig("b", NotifDelay::Hour, 1), calendar});
  // Clears only the history. The pending calendar entry must stay, or the count after the pause
  // would be 2 and not 3.
  service.calls.clear();

  tw.world.SendApplicationPause(true);
  EXPECT_TRUE(log.Contains("App paused (background) - scheduling standard notifications"));
  auto sends = service.Sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].notification.fireTime, now + std::chrono::minutes(10));
  EXPECT_EQ(sends[1].notification.fireTime, now + hours(1));
  EXPECT_TRUE(log.Contains("Scheduled standard notification on app pause: a"));
  EXPECT_TRUE(log.Contains("Scheduled standard notification on app pause: b"));
  EXPECT_EQ(service.pending.size(), 3u) << "the calendar one and both standard ones";

  service.calls.clear();
  tw.world.SendApplicationPause(false);
  EXPECT_TRUE(log.Contains("App resumed (foreground) - cancelling standard notifications"));
  EXPECT_TRUE(log.Contains("Cancelled notification with tag: a, id: 2"));
  EXPECT_TRUE(log.Contains("Cancelled notification with tag: b, id: 3"));
  ASSERT_EQ(service.pending.size(), 1u) << "only the calendar one is left, scheduled again";
  // The one send after resuming is the calendar entry going out again under its own id, so it
  // replaces itself and the pending count stays at 1.
  EXPECT_EQ(service.Sends().size(), 1u);
  EXPECT_EQ(service.Sends()[0].id, 1);

  // The pause has logged similar lines, so the log is emptied before the same round trip is made
  // through focus.
  log.Clear();
  tw.world.SendApplicationFocus(false);
  EXPECT_TRUE(log.Contains("App lost focus - scheduling standard notifications"));
  EXPECT_TRUE(log.Contains("Scheduled standard notification on focus loss: b"));
  EXPECT_EQ(service.pending.size(), 3u);
  tw.world.SendApplicationFocus(true);
  EXPECT_TRUE(log.Contains("App gained focus - cancelling standard notifications"));
  EXPECT_EQ(service.pending.size(), 1u);
}

// The service reports no permission by default, so the start asks for it first and registers the
// channel second.
TEST_F(NotificationsTest, StartAsksPermissionRegistersTheChannelAndLoadsNamedConfigsOnly) {
  NotificationConfig unnamed = StandardConfig("", NotifDelay::Minute, 1);
  NotificationConfig first = StandardConfig("dup", NotifDelay::Minute, 1);
  NotificationConfig second = StandardConfig("dup", NotifDelay::Minute, 9);
  // Four records leave two configs. The unnamed one is dropped, and the second dup overwrites the
  // first in place, which keeps its position ahead of ev but changes the amount from 1 to 9.
  auto& m = Open({unnamed, first, EventConfig("ev", NotifDelay::Hour, 1), second});
  ASSERT_GE(service.calls.size(), 2u);
  EXPECT_EQ(service.calls[0].what, "permission:android.permission.POST_NOTIFICATIONS");
  EXPECT_EQ(service.calls[1].what, "channel");
  ASSERT_EQ(service.channels.size(), 1u);
  EXPECT_EQ(service.channels[0].id, "channel_id");
  EXPECT_EQ(service.channels[0].name, "Default Channel");
  EXPECT_EQ(service.channels[0].description, "Generic notifications");
  EXPECT_EQ(service.channels[0].importance, 3);

  ASSERT_EQ(m.notificationConfigs().size(), 2u);
  EXPECT_EQ(m.notificationConfigs()[0].first, "dup") << "first added, first in order";
  EXPECT_EQ(m.notificationConfigs()[0].second.DelayAmount, 9) << "the later record wins";
  EXPECT_TRUE(log.Contains("Loaded notification config: dup (Type: Standard, Trigger: AppInstall)"));
  EXPECT_TRUE(log.Contains("Loaded notification config: ev (Type: Event, Trigger: AppInstall)"));
  // Both dup records are logged as they are loaded, although only one remains.
  EXPECT_EQ(log.Count("Loaded notification config: dup (Type: Standard, Trigger: AppInstall)"), 2);
}

// The later scheduler removes its whole object and not just itself, so the object can no longer be
// found by name, and the instance of the world stays the first one.
TEST_F(NotificationsTest, OnlyTheFirstSchedulerLives) {
  auto& first = Open({});
  GameObject& copy = tw.Create("Copy");
  copy.AddComponent<NotificationsManager>();
  tw.Step();
  EXPECT_EQ(tw.world.Find("Copy"), nullptr);
  EXPECT_EQ(NotificationsManager::Instance(tw.world), &first);
}

// Recording overwrites the time of the event but not the install time. The 30 minutes therefore
// count from the new time, two hours after the start.
TEST_F(NotificationsTest, RecordingAnEventStoresItAndSchedulesItsNotifications) {
  auto& m = Open({EventConfig("later", NotifDelay::Minute, 30)});
  // Removes the send made at the start, which was counted from the original install.
  service = {};
  now += hours(2);
  m.RecordGameEvent(EventTriggerType::AppInstall);
  EXPECT_EQ(Stored("EventOccurrence_AppInstall"), RoundTripText(now));
  EXPECT_EQ(Stored("AppInstallTime"), RoundTripText(now - hours(2))) << "the install time stays";
  ASSERT_EQ(service.Sends().size(), 1u);
  EXPECT_EQ(service.Sends()[0].notification.fireTime, now + std::chrono::minutes(30));
}

// Covers a text that is no date, a day that February does not have, and an offset of 25 hours.
// Each one must be logged with the stored text and leave the notification unscheduled, without
// stopping the start.
TEST_F(NotificationsTest, FaultsInStoredTimesAndDatesAreLoggedAndTheGameGoesOn) {
  const struct {
    const char* stored;
    const char* line;
  } cases[] = {
      {"yesterday at noon", "Could not parse event time: yesterday at noon"},
      {"2026-02-30T10:00:00.0000000+00:00", "Could not parse event time: 2026-02-30T10:00:00.0000000+00:00"},
      {"2026-03-10T09:15:20.4+25:00", "Could not parse event time: 2026-03-10T09:15:20.4+25:00"},
  };
  for (const auto& c : cases) {
    settings().SetString("AppInstallTime", c.stored);
    settings().SetString("EventOccurrence_AppInstall", c.stored);
    service = {};
    log.Clear();
    Open({EventConfig("later", NotifDelay::Hour, 5)});
    EXPECT_TRUE(log.Contains(c.line)) << c.stored;
    EXPECT_TRUE(service.Sends().empty());
    tw.world.Destroy(tw.world.Find("Notifications"));
    tw.Step();
  }

  // A calendar date that does not exist.
  log.Clear();
  // April has 30 days and hours end at 23. Two messages are expected from one start, so the
  // failure of the first config must not keep the second from being processed.
  Open({ScheduledConfig("cal", 2026, 4, 31, 12, 0), ScheduledConfig("late", 2026, 3, 10, 24, 0)});
  EXPECT_TRUE(log.Contains("Error creating date/time for notification cal: day 31 is outside 1 to 30 in 2026-4"));
  EXPECT_TRUE(log.Contains("Error creating date/time for notification late: hour 24 is outside 0 to 23"));
  EXPECT_TRUE(service.Sends().empty());
}

// A stored time ahead of the clock is warned about but still used: an install 1 hour from now plus
// a delay of 5 hours fires 6 hours from now.
TEST_F(NotificationsTest, AnInstallStoredInTheFutureIsReportedAndCountedFrom) {
  const std::string installed = RoundTripText(now + hours(1));
  settings().SetString("AppInstallTime", installed);
  settings().SetString("EventOccurrence_AppInstall", installed);
  Open({EventConfig("later", NotifDelay::Hour, 5)});
  EXPECT_TRUE(log.ContainsPrefix("Event AppInstall is stored as happening at " + installed + ", later than now"));
  ASSERT_FALSE(service.Sends().empty());
  EXPECT_EQ(service.Sends()[0].notification.fireTime, now + hours(6));
}

TEST_F(NotificationsTest, AnUnreadableSettingsFileStillGetsTheInstallRecorded) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("zf-notify-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "settings.json";
  // The temporary stream closes at the end of this statement, so the broken text is in the file
  // before the store reads it.
  std::ofstream(file) << "{\"AppInstallTime\": [broken";
  {
    FileSettingsStore store(file);
    tw.world.services().settings = &store;
    Open({EventConfig("later", NotifDelay::Hour, 5)});
    EXPECT_TRUE(log.ContainsPrefix("Stored settings in "));
    EXPECT_TRUE(log.Contains("Saved install time: " + RoundTripText(now)));
    EXPECT_EQ(service.Sends().size(), 1u);
    // The scheduler goes and the world gets its usual store back before this block ends, because
    // the local store dies there and the services would be left with a dangling pointer.
    tw.world.Destroy(tw.world.Find("Notifications"));
    tw.Step();
    tw.world.services().settings = tw.services.settings.get();
  }
  // A new store reads the file again, so the value must have been written to disk and not only
  // kept in memory.
  EXPECT_EQ(FileSettingsStore(file).GetString("AppInstallTime"), RoundTripText(now)) << "saved to the file";
  std::filesystem::remove_all(dir);
}

// 125000 microseconds are 0.125 seconds, written with seven digits as 1250000. Date and time take
// 19 characters, the dot and digits 8, and the offset 6, which makes 33.
TEST(RoundTripText, WritesSevenDigitsAndTheOffsetAndReadsItBack) {
  std::string error;
  const WallTime t = *LocalDateTime(2026, 12, 25, 14, 3, 7, error) + std::chrono::microseconds(125000);
  const std::string text = RoundTripText(t);
  EXPECT_EQ(text.substr(0, 27), "2026-12-25T14:03:07.1250000");
  ASSERT_EQ(text.size(), 33u) << text;
  // The offset depends on the time zone of the machine running the test, so only its sign is
  // checked.
  EXPECT_TRUE(text[27] == '+' || text[27] == '-') << text;
  EXPECT_EQ(ParseRoundTrip(text), t);
  // Z stands for an offset of zero, so the result can be compared with a fixed Unix time in any
  // zone. The next text names 15:03:07.5 at one hour ahead, which is the same second plus 500 ms.
  EXPECT_EQ(ParseRoundTrip("2026-12-25T14:03:07Z"), std::chrono::system_clock::from_time_t(1798207387));
  EXPECT_EQ(ParseRoundTrip("2026-12-25T15:03:07.5+01:00"),
            std::chrono::system_clock::from_time_t(1798207387) + std::chrono::milliseconds(500));
  // Rejects incomplete and loosely written texts: no time, no seconds, month 13, a dot without
  // digits, an offset without its colon, and characters after the end.
  for (const char* bad : {"", "2026-12-25", "2026-12-25T14:03", "2026-13-01T00:00:00Z", "2026-12-25T14:03:07.Z",
                          "2026-12-25T14:03:07+0100", "2026-12-25T14:03:07Z trailing"})
    EXPECT_FALSE(ParseRoundTrip(bad)) << bad;
}

}  // namespace
}  // namespace zf::test
