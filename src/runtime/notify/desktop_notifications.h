#pragma once
// Local notifications on a Linux desktop. Notifications wait in memory until their fire time
// and are then shown through the freedesktop notification service on the session D-Bus
// (org.freedesktop.Notifications). Poll(), called once per frame on the main thread, shows the
// ones that came due and reads the service's answers without waiting; a minimised game keeps
// polling, so its notifications arrive too. Fire times are kept on the steady clock from the
// moment a notification is scheduled, so a wall clock set back or forward moves nothing.
//
// Re-sending under an id drops its pending notification; cancelling an id also closes its
// notification on screen. What is still pending when the game closes is handed to the user's
// session scheduler when the app gave one and it runs (user_scheduler.h), so the reminders
// arrive after the game has quit; otherwise it is dropped, with a log line saying why (the
// scheduler schedules again at the next start).
// Without a session bus (or without a notification service on it) due notifications are
// written to the log instead.

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/notifications.h"
#include "runtime/notify/user_scheduler.h"

namespace zf {

class DesktopNotificationService final : public INotificationService {
 public:
  /// The app name the service shows beside each notification.
  static constexpr const char* APP_NAME = "zanfara";

  /// Connects to the session bus at `busAddress`, or, when empty, the user's session bus
  /// (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). A bus that cannot be reached is
  /// logged once and due notifications go to the log.
  explicit DesktopNotificationService(const std::string& busAddress = "");
  /// A service that never touches a bus (headless runs): due notifications go to the log.
  static std::unique_ptr<DesktopNotificationService> WithoutBus();
  ~DesktopNotificationService() override;
  DesktopNotificationService(const DesktopNotificationService&) = delete;
  DesktopNotificationService& operator=(const DesktopNotificationService&) = delete;

  /// A desktop asks no permission: always true. (A browser asks: the page's answer.)
  bool HasPermission(const std::string& permission) const override;
  /// Nothing on a desktop; a browser page asks at a moment of its own (docs/web.md).
  void RequestPermission(const std::string& permission) override;
  /// Remembers the channel; the desktop shows every channel the same way.
  void RegisterChannel(const NotificationChannel& channel) override;
  /// Schedules under an id of the service's own (from 1000000 up) and returns it.
  int Send(const LocalNotification& notification, const std::string& channelId) override;
  /// Schedules under `id`, dropping what was pending under it.
  void SendWithId(const LocalNotification& notification, const std::string& channelId, int id) override;
  /// Drops the pending notification of `id` and closes the one on screen.
  void Cancel(int id) override;
  /// Drops everything pending and closes everything on screen.
  void CancelAll() override;

  /// Shows the notifications that came due and reads the bus without waiting.
  void Poll();
  /// Hands what is pending at the close to `scheduler` (when a user scheduler runs), and
  /// stops at once the timers an earlier run left, since this run schedules again itself.
  void UseUserScheduler(std::unique_ptr<UserScheduler> scheduler);
  /// A notification handed to the bus waits for the service's answer.
  bool awaitingAnswers() const;

  /// True while the session bus is connected.
  bool connected() const;
  /// Notifications waiting for their fire time.
  size_t pendingCount() const { return pending_.size(); }

 private:
  struct Bus;
  struct Pending {
    LocalNotification notification;
    std::chrono::steady_clock::time_point due;
  };
  DesktopNotificationService(std::nullptr_t);

  // The schedule (notification_schedule.cpp) is the same wherever the service runs; what
  // shows a notification is the bus's (desktop_notifications.cpp, or the browser build's
  // stand-in without a bus).
  /// Shows a notification that came due.
  void Show(int id, const LocalNotification& notification);
  /// Closes the notification of `id` on screen, now or once the service has answered for it.
  void CloseShown(int id);
  /// Closes every notification on screen.
  void CloseAllShown();
  /// Reads the bus without waiting.
  void PumpBus();
  /// At the close: hands what is pending to the user's scheduler, or says why it is dropped.
  void HandOverPending();

  std::unique_ptr<Bus> bus_;
  std::unique_ptr<UserScheduler> scheduler_;
  std::map<int, Pending> pending_;
  std::map<std::string, NotificationChannel> channels_;
  int nextId_ = 1'000'000;  // ids the service picks, far from the channel's own
};

}  // namespace zf
