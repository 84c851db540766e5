// The notification service's schedule, the same with a session bus or without one: channels,
// ids, fire times on the steady clock, what came due, and the hand-over at the close. What
// shows and closes a notification is the bus's (desktop_notifications.cpp; the browser build's
// stand-in in runtime/web/page_notifications.cpp).
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "runtime/notify/desktop_notifications.h"

namespace zf {

void DesktopNotificationService::RegisterChannel(const NotificationChannel& channel) {
  channels_[channel.id] = channel;
}

int DesktopNotificationService::Send(const LocalNotification& notification, const std::string& channelId) {
  // The counter only goes up, so an id is not handed out again after a cancel.
  const int id = nextId_++;
  SendWithId(notification, channelId, id);
  return id;
}

void DesktopNotificationService::SendWithId(const LocalNotification& notification, const std::string& channelId,
                                            int id) {
  // With no channel registered at all the check is skipped, so the warning needs at least one
  // known channel.
  if (!channels_.empty() && !channels_.count(channelId))
    Log::Warning("Notification on the unregistered channel " + channelId + " is shown all the same");
  // Only the time left comes from the wall clock: 10 s ahead becomes steady now plus 10 s. A past
  // fire time gives a negative remainder, so the next Poll shows it.
  const auto left = notification.fireTime - std::chrono::system_clock::now();
  const auto due =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(left);
  pending_[id] = Pending{notification, due};
}

void DesktopNotificationService::Cancel(int id) {
  pending_.erase(id);
  // Runs even when nothing was pending, because a notification leaves pending_ once Poll shows it.
  CloseShown(id);
}

void DesktopNotificationService::CancelAll() {
  pending_.clear();
  CloseAllShown();
}

void DesktopNotificationService::Poll() {
  const auto now = std::chrono::steady_clock::now();
  // Due entries leave the map before the first Show, so no iterator into pending_ is live during
  // those calls. They come out by ascending id, not by fire time.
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
  PumpBus();
}

void DesktopNotificationService::UseUserScheduler(std::unique_ptr<UserScheduler> scheduler) {
  scheduler_ = std::move(scheduler);
  if (scheduler_ && UserScheduler::Runs()) scheduler_->CancelHanded();
}

void DesktopNotificationService::HandOverPending() {
  if (pending_.empty()) return;
  if (!scheduler_) {
    Log::Info(std::to_string(pending_.size()) + " pending notification(s) dropped as the game closes");
  } else if (!UserScheduler::Runs()) {
    Log::Info(std::to_string(pending_.size()) +
              " pending notification(s) dropped as the game closes: no user scheduler runs to deliver them later");
  } else {
    // Both clocks are read once for the batch: a post due in 90 s gets wallNow plus 90 s, even if
    // the wall clock was changed since it was scheduled.
    const auto steadyNow = std::chrono::steady_clock::now();
    const auto wallNow = std::chrono::system_clock::now();
    std::vector<LaterPost> posts;
    for (const auto& [id, p] : pending_)
      posts.push_back({id, p.notification.title, p.notification.text,
                       wallNow + std::chrono::duration_cast<std::chrono::system_clock::duration>(p.due - steadyNow)});
    // Hand skips posts whose time has passed, so the count may be lower without a refusal.
    const int handed = scheduler_->Hand(posts);
    Log::Info(std::to_string(handed) + " of " + std::to_string(posts.size()) +
              " pending notification(s) handed to the user's scheduler as the game closes");
  }
}

}  // namespace zf
