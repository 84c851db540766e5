/*
 * Lets tests drive the notification scheduler and its sender without a real platform or real time.
 * The fixture installs the recording service in the world when it is constructed, and Open then
 * builds both components, hands them their clocks and configurations, and runs their start. Both
 * clocks read the same field of the fixture, so a test moves time for both by assigning it.
 * Results are read from the service, the stored settings or the captured log.
 */
#pragma once
// The scheduler and its channel on a fake wall clock, with a notification service that keeps
// what is pending (one notification per id, as the platform's) and records every call.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "notifications/date_time.h"
#include "notifications/notification_sender.h"
#include "notifications/notifications_manager.h"
#include "platform/notifications.h"
#include "platform/settings.h"
#include "support/test_world.h"

namespace zf::test {

// Keeps two views of the same traffic: calls is the full history in order, while pending holds
// what would still fire. Cancelling removes an entry from pending but leaves the earlier send in
// the history.
class CapturingNotifications : public INotificationService {
 public:
  struct Call {
    std::string what;  // "send", "cancel", "cancelAll", "permission", "channel"
    int id = 0;
    LocalNotification notification;
  };

  bool HasPermission(const std::string&) const override { return granted; }
  // The permission's name is part of the recorded text, so a test has to compare the whole string
  // and not just the word before the colon.
  void RequestPermission(const std::string& permission) override { calls.push_back({"permission:" + permission}); }
  void RegisterChannel(const NotificationChannel& channel) override {
    calls.push_back({"channel"});
    channels.push_back(channel);
  }
  // A send without an id is recorded under the fixed id 1000 with an empty channel id, so a second
  // one replaces the first in pending.
  int Send(const LocalNotification& n, const std::string&) override {
    SendWithId(n, "", 1000);
    return 1000;
  }
  void SendWithId(const LocalNotification& n, const std::string& channelId, int id) override {
    calls.push_back({"send", id, n});
    channelIds.push_back(channelId);
    pending[id] = n;
  }
  void Cancel(int id) override {
    calls.push_back({"cancel", id});
    pending.erase(id);
  }
  void CancelAll() override {
    calls.push_back({"cancelAll"});
    pending.clear();
  }

  std::vector<Call> Sends() const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == "send") out.push_back(c);
    return out;
  }

  bool granted = false;
  std::vector<Call> calls;
  std::vector<std::string> channelIds;
  std::vector<NotificationChannel> channels;
  std::map<int, LocalNotification> pending;
};

class NotificationsTest : public ::testing::Test {
 protected:
  NotificationsTest() {
    tw.world.services().notifications = &service;
    std::string error;
    // The extra 400 milliseconds make a time cut to whole seconds differ from now.
    now = *LocalDateTime(2026, 3, 10, 9, 15, 20, error) + std::chrono::milliseconds(400);
  }

  /// Builds the channel and the scheduler with `configs` and runs their start.
  NotificationsManager& Open(std::vector<NotificationConfig> configs) {
    GameObject& obj = tw.Create("Notifications");
    // The object is off while it is being assembled, so neither component can start before its
    // clock, sender and configurations are set.
    obj.SetActive(false);
    channel = &obj.AddComponent<NotificationSender>();
    channel->clock = [this] { return now; };
    auto& m = obj.AddComponent<NotificationsManager>();
    m.clock = [this] { return now; };
    m.sender = *channel;
    m.configuredNotifications = std::move(configs);
    obj.SetActive(true);
    tw.Step();
    return m;
  }

  ISettingsStore& settings() { return *tw.world.services().settings; }
  std::string Stored(std::string_view key) { return settings().GetString(key); }

  static NotificationConfig EventConfig(std::string name, NotifDelay unit, float amount) {
    NotificationConfig c;
    c.EventName = std::move(name);
    c.Title = c.EventName + " title";
    c.Message = c.EventName + " text";
    c.NotifType = NotificationType::Event;
    c.EventDelayType = unit;
    c.EventDelayAmount = amount;
    return c;
  }
  // Leaves NotifType at its default and fills the whole-number delay fields. EventConfig uses a
  // separate pair of fields with a fractional amount.
  static NotificationConfig StandardConfig(std::string name, NotifDelay unit, int amount) {
    NotificationConfig c;
    c.EventName = std::move(name);
    c.Title = c.EventName + " title";
    c.Message = c.EventName + " text";
    c.DelayType = unit;
    c.DelayAmount = amount;
    return c;
  }
  static NotificationConfig ScheduledConfig(std::string name, int year, int month, int day, int hour, int minute) {
    NotificationConfig c;
    c.EventName = std::move(name);
    c.Title = c.EventName + " title";
    c.Message = c.EventName + " text";
    c.NotifType = NotificationType::Scheduled;
    c.Year = year;
    c.Month = month;
    c.Day = day;
    c.Hour = hour;
    c.Minute = minute;
    return c;
  }

  TestWorld tw;
  CapturingNotifications service;
  // Null until Open or a derived fixture creates the component, which belongs to its game object
  // and must not be deleted here.
  NotificationSender* channel = nullptr;
  WallTime now;
  LogCapture log;
};

}  // namespace zf::test
