// The browser build's stand-in for the session bus: the browser has none, so the notification
// service's schedule (runtime/notify/notification_schedule.cpp, compiled into this build too)
// writes due notifications to the log, as a desktop without a bus does. Replaces
// runtime/notify/desktop_notifications.cpp and user_scheduler.cpp in that build.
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

DesktopNotificationService::~DesktopNotificationService() { HandOverPending(); }

bool DesktopNotificationService::connected() const { return false; }

bool DesktopNotificationService::awaitingAnswers() const { return false; }

void DesktopNotificationService::CloseShown(int) {}

void DesktopNotificationService::CloseAllShown() {}

void DesktopNotificationService::PumpBus() {}

void DesktopNotificationService::Show(int, const LocalNotification& notification) {
  Log::Info("Notification: " + notification.title + " - " + notification.text);
}

// The browser has no user scheduler: what is pending when the page closes is dropped, and
// reminders for a closed page need a push service (docs/web.md).
UserScheduler::UserScheduler(std::string gameBinary, Runner runner)
    : gameBinary_(std::move(gameBinary)), runner_(runner) {}

bool UserScheduler::Runs() { return false; }

void UserScheduler::CancelHanded() const {}

int UserScheduler::Hand(const std::vector<LaterPost>&) const { return 0; }

}  // namespace zf
