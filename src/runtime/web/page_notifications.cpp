// The browser build's notification bus: the page's Notification API through its service worker
// (web/site/notifications.js). The schedule (runtime/notify/notification_schedule.cpp, compiled
// into this build too) keeps the pending notifications and their times as on the desktop; a
// due one is shown by the worker under the tag "zanfara-<id>", so a newer one of the same id
// replaces it and a cancel closes it by its tag. The permission is the browser's: the game's
// request only tells the page that the game would like to notify, and the page asks the player
// at a moment of its own, from a tap (docs/web.md). Without a page (the headless runner under
// node), without the permission or without a service worker, due notifications are written to
// the log, as a desktop without a bus does. Replaces runtime/notify/desktop_notifications.cpp
// and user_scheduler.cpp in that build.
#include <emscripten.h>

#include <utility>
#include <vector>

#include "engine/log.h"
#include "runtime/notify/desktop_notifications.h"
#include "runtime/notify/user_scheduler.h"

namespace zf {
namespace {

// The page's notification side, if there is a page: window.zanfaraNotifications.
EM_JS(int, zf_notify_permission, (), {
  const n = typeof window != "undefined" && window.zanfaraNotifications;
  return n && n.permission() == "granted" ? 1 : 0;
});

EM_JS(void, zf_notify_wanted, (), {
  const n = typeof window != "undefined" && window.zanfaraNotifications;
  if (n) n.wanted();
});

// 1 when the page took the notification (the worker shows it), 0 when it cannot show one.
EM_JS(int, zf_notify_show, (int id, const char* title, const char* text), {
  const n = typeof window != "undefined" && window.zanfaraNotifications;
  return n && n.show(id, UTF8ToString(title), UTF8ToString(text)) ? 1 : 0;
});

// Closes the notification of `id` on screen, or every one of the game's with -1.
EM_JS(void, zf_notify_close, (int id), {
  const n = typeof window != "undefined" && window.zanfaraNotifications;
  if (n) n.close(id);
});

}  // namespace

// A service on the page (an empty Bus) shows through the worker; one without (headless) logs.
struct DesktopNotificationService::Bus {};

DesktopNotificationService::DesktopNotificationService(std::nullptr_t) {}

std::unique_ptr<DesktopNotificationService> DesktopNotificationService::WithoutBus() {
  return std::unique_ptr<DesktopNotificationService>(new DesktopNotificationService(nullptr));
}

DesktopNotificationService::DesktopNotificationService(const std::string&) : bus_(std::make_unique<Bus>()) {}

DesktopNotificationService::~DesktopNotificationService() { HandOverPending(); }

bool DesktopNotificationService::HasPermission(const std::string&) const {
  return bus_ != nullptr && zf_notify_permission() == 1;
}

void DesktopNotificationService::RequestPermission(const std::string&) {
  if (bus_) zf_notify_wanted();
}

bool DesktopNotificationService::connected() const { return bus_ != nullptr && zf_notify_permission() == 1; }

bool DesktopNotificationService::awaitingAnswers() const { return false; }

void DesktopNotificationService::CloseShown(int id) {
  if (bus_) zf_notify_close(id);
}

void DesktopNotificationService::CloseAllShown() {
  if (bus_) zf_notify_close(-1);
}

void DesktopNotificationService::PumpBus() {}

void DesktopNotificationService::Show(int id, const LocalNotification& notification) {
  if (bus_ && zf_notify_show(id, notification.title.c_str(), notification.text.c_str()) == 1) {
    Log::Info("Notification " + std::to_string(id) + " shown: " + notification.title);
    return;
  }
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
