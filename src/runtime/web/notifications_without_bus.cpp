// The browser build's local notifications: the desktop service's scheduling, with no session
// bus (the browser has none), so due notifications are written to the log as the headless
// desktop does. Replaces runtime/notify/desktop_notifications.cpp in that build.
#include <utility>
#include <vector>

#include "engine/log.h"
#include "runtime/notify/desktop_notifications.h"
#include "runtime/notify/user_scheduler.h"

namespace zf {

struct DesktopNotificationService::Bus {};

DesktopNotificationService::DesktopNotificationService(std::nullptr_t) {}

std::unique_ptr<DesktopNotificationService> DesktopNotificationService::WithoutBus() {
  return std::unique_ptr<DesktopNotificationService>(new DesktopNotificationService(nullptr));
}

DesktopNotificationService::DesktopNotificationService(const std::string&) {}

DesktopNotificationService::~DesktopNotificationService() = default;

bool DesktopNotificationService::connected() const { return false; }

bool DesktopNotificationService::awaitingAnswers() const { return false; }

// The browser has no user scheduler: what is pending when the page closes is dropped, and
// reminders for a closed page need a push service (docs/web.md).
UserScheduler::UserScheduler(std::string gameBinary, Runner runner)
    : gameBinary_(std::move(gameBinary)), runner_(runner) {}

bool UserScheduler::Runs() { return false; }

void UserScheduler::CancelHanded() const {}

int UserScheduler::Hand(const std::vector<LaterPost>&) const { return 0; }

void DesktopNotificationService::UseUserScheduler(std::unique_ptr<UserScheduler> scheduler) {
  scheduler_ = std::move(scheduler);
}

void DesktopNotificationService::RegisterChannel(const NotificationChannel& channel) {
  channels_[channel.id] = channel;
}

int DesktopNotificationService::Send(const LocalNotification& notification, const std::string& channelId) {
  const int id = nextId_++;
  SendWithId(notification, channelId, id);
  return id;
}

void DesktopNotificationService::SendWithId(const LocalNotification& notification, const std::string& channelId,
                                            int id) {
  if (!channels_.empty() && !channels_.count(channelId))
    Log::Warning("Notification on the unregistered channel " + channelId + " is shown all the same");
  const auto left = notification.fireTime - std::chrono::system_clock::now();
  pending_[id] = Pending{notification, std::chrono::steady_clock::now() +
                                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(left)};
}

void DesktopNotificationService::Cancel(int id) { pending_.erase(id); }

void DesktopNotificationService::CancelAll() { pending_.clear(); }

void DesktopNotificationService::Poll() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::pair<int, LocalNotification>> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.due <= now) {
      due.emplace_back(it->first, std::move(it->second.notification));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [id, notification] : due) Show(id, notification);
}

void DesktopNotificationService::Show(int, const LocalNotification& notification) {
  Log::Info("Notification: " + notification.title + " - " + notification.text);
}

}  // namespace zf
