/*
 * Shows notifications through the D-Bus session bus, or writes them to the log when there is no
 * connection. Show sends a Notify call and keeps it in `calls` without waiting for the answer.
 * PumpBus later reads the bus, and Collect turns each good answer into an entry of `shown`, which
 * gives the service's id needed to replace or close that notification. PumpBus therefore has to be
 * called again and again after Show for answers to be noticed.
 */
#include "runtime/notify/desktop_notifications.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <dbus/dbus.h>

#include "engine/log.h"

namespace zf {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long the bus may take to answer a Notify call before it counts as failed.
constexpr int kNotifyReplyTimeoutMs = 5000;
// Let the notification service choose how long a notification stays.
constexpr dbus_int32_t kServerDefaultExpiry = -1;

// The address variable wins; otherwise a socket named "bus" in the runtime folder is used if it
// exists, so /run/user/1000 gives "unix:path=/run/user/1000/bus". An empty variable counts as
// unset, and an empty result means that no bus was found.
std::string SessionBusAddress() {
  if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) return env;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code ec;
    if (std::filesystem::exists(socket, ec)) return "unix:path=" + socket.string();
  }
  return {};
}

}  // namespace

struct DesktopNotificationService::Bus {
  DBusConnection* connection = nullptr;
  struct Call {
    int id;
    DBusPendingCall* call;
    std::string title;  // written to the log when the service refuses it
    std::string text;
  };
  std::vector<Call> calls;             // Notify calls waiting for their answer
  std::map<int, dbus_uint32_t> shown;  // our id -> the service's id of what is on screen
  // Ids closed while their Notify call was unanswered. The service's id is not known at that
  // point, so Collect does the closing when the answer comes; the key being present is what
  // counts.
  std::map<int, bool> closeWhenAnswered;
  bool reportedFailure = false;

  ~Bus() {
    for (Call& c : calls) {
      dbus_pending_call_cancel(c.call);
      dbus_pending_call_unref(c.call);
    }
    if (connection) {
      // Close requests and notifications may still be queued; flushing blocks until they are
      // written out. A private connection must then be closed before its last reference is
      // dropped.
      dbus_connection_flush(connection);
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
    }
  }

  void Pump() {
    if (!connection) return;
    // The zero timeout reads and writes only what is possible now, so a frame is not held up. One
    // read can bring several messages, hence the loop that follows.
    dbus_connection_read_write(connection, 0);
    while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
  }

  void Close(dbus_uint32_t serverId) {
    DBusMessage* msg = dbus_message_new_method_call(kService, kPath, kInterface, "CloseNotification");
    if (!msg) return;
    dbus_message_append_args(msg, DBUS_TYPE_UINT32, &serverId, DBUS_TYPE_INVALID);
    // Nobody looks at the result of a close, so no pending call has to be tracked for it.
    dbus_message_set_no_reply(msg, TRUE);
    dbus_connection_send(connection, msg, nullptr);
    dbus_message_unref(msg);
    Pump();
  }

  void Collect() {
    for (size_t i = 0; i < calls.size();) {
      // A copy, because the entry is erased before its id and texts are last used.
      Call c = calls[i];
      if (!dbus_pending_call_get_completed(c.call)) {
        ++i;
        continue;
      }
      // The index stays put after an erase: with calls A, B, C and B answered, C moves to index 1
      // and is looked at next.
      calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i));
      DBusMessage* reply = dbus_pending_call_steal_reply(c.call);
      dbus_pending_call_unref(c.call);
      // Taken before the reply is examined, so a refused call leaves no mark that would close a
      // later notification with the same id.
      const bool closeNow = closeWhenAnswered.erase(c.id) > 0;
      if (!reply) continue;
      dbus_uint32_t serverId = 0;
      DBusError err;
      dbus_error_init(&err);
      // A call that ran into its timeout ends here too, since libdbus then makes an error reply
      // itself. The warning is given once per connection, while the text of each refused
      // notification still reaches the log.
      if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
        if (!reportedFailure) {
          const char* name = dbus_message_get_error_name(reply);
          Log::Warning(std::string("The desktop notification service refused a notification: ") +
                       (name ? name : "unknown error"));
        }
        reportedFailure = true;
        Log::Info("Notification: " + c.title + " - " + c.text);
      } else if (dbus_message_get_args(reply, &err, DBUS_TYPE_UINT32, &serverId, DBUS_TYPE_INVALID)) {
        if (closeNow)
          Close(serverId);
        else
          shown[c.id] = serverId;
      } else {
        Log::Warning(std::string("The desktop notification service gave an unreadable answer: ") + err.message);
        dbus_error_free(&err);
      }
      dbus_message_unref(reply);
    }
  }
};

// Leaves bus_ null, which sends Show to the log and makes the closing and pumping methods do
// nothing.
DesktopNotificationService::DesktopNotificationService(std::nullptr_t) {}

bool DesktopNotificationService::HasPermission(const std::string&) const { return true; }

void DesktopNotificationService::RequestPermission(const std::string&) {}

std::unique_ptr<DesktopNotificationService> DesktopNotificationService::WithoutBus() {
  return std::unique_ptr<DesktopNotificationService>(new DesktopNotificationService(nullptr));
}

DesktopNotificationService::DesktopNotificationService(const std::string& busAddress) {
  const std::string address = busAddress.empty() ? SessionBusAddress() : busAddress;
  if (address.empty()) {
    Log::Info("No session bus: notifications are written to the log");
    return;
  }
  DBusError err;
  dbus_error_init(&err);
  // A private connection is not shared with other users of libdbus in the process, so this class
  // may close it. Unlike the shared kind it is not registered with the bus automatically, which is
  // why that step follows.
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &err);
  if (connection && !dbus_bus_register(connection, &err)) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
  }
  if (!connection) {
    Log::Warning("The session bus cannot be reached (" + std::string(err.message ? err.message : "unknown error") +
                 "): notifications are written to the log");
    dbus_error_free(&err);
    return;
  }
  // Registering turns exit-on-disconnect on, so this has to come after it; otherwise losing the
  // bus would end the whole process.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  bus_ = std::make_unique<Bus>();
  bus_->connection = connection;
}

// The body runs before the members are destroyed, so bus_ is still usable during this call.
DesktopNotificationService::~DesktopNotificationService() { HandOverPending(); }

bool DesktopNotificationService::awaitingAnswers() const { return bus_ && !bus_->calls.empty(); }

// Asked afresh each time, because the bus can go away after a successful start; Show then falls
// back to the log.
bool DesktopNotificationService::connected() const {
  return bus_ && dbus_connection_get_is_connected(bus_->connection);
}

void DesktopNotificationService::CloseShown(int id) {
  if (!bus_) return;
  // An id can be on screen and also have a newer Notify call unanswered, so both places are
  // checked: the first is closed now, the second is marked for Collect.
  if (auto it = bus_->shown.find(id); it != bus_->shown.end()) {
    bus_->Close(it->second);
    bus_->shown.erase(it);
  }
  for (const auto& c : bus_->calls)
    if (c.id == id) bus_->closeWhenAnswered[id] = true;
}

void DesktopNotificationService::CloseAllShown() {
  if (!bus_) return;
  for (const auto& [id, serverId] : bus_->shown) bus_->Close(serverId);
  bus_->shown.clear();
  for (const auto& c : bus_->calls) bus_->closeWhenAnswered[c.id] = true;
}

void DesktopNotificationService::PumpBus() {
  if (!bus_) return;
  // Pumping first completes the calls whose answers have just arrived, so Collect finds them in
  // the same round.
  bus_->Pump();
  bus_->Collect();
}

void DesktopNotificationService::Show(int id, const LocalNotification& notification) {
  if (!connected()) {
    Log::Info("Notification: " + notification.title + " - " + notification.text);
    return;
  }
  // libdbus refuses strings that are not UTF-8 (and complains on the console).
  if (!dbus_validate_utf8(notification.title.c_str(), nullptr) ||
      !dbus_validate_utf8(notification.text.c_str(), nullptr)) {
    Log::Warning("A notification whose text is not UTF-8 is not shown");
    return;
  }
  DBusMessage* msg = dbus_message_new_method_call(kService, kPath, kInterface, "Notify");
  if (!msg) return;
  const char* app = APP_NAME;
  const char* icon = "";
  const char* summary = notification.title.c_str();
  const char* body = notification.text.c_str();
  // Zero asks for a new notification. If this id is already on screen as, say, 42 at the service,
  // sending 42 replaces it instead of adding a second one.
  dbus_uint32_t replaces = 0;
  if (auto it = bus_->shown.find(id); it != bus_->shown.end()) replaces = it->second;
  const dbus_int32_t expiry = kServerDefaultExpiry;
  DBusMessageIter args, actions, hints;
  // The order and types must match the Notify signature: app, replaced id, icon, summary, body,
  // actions, hints, expiry. The two arrays stay empty but still have to be present.
  dbus_message_iter_init_append(msg, &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &body);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions);
  dbus_message_iter_close_container(&args, &actions);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
  dbus_message_iter_close_container(&args, &hints);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expiry);
  DBusPendingCall* call = nullptr;
  // The call can be null even on success, when the connection dropped after the check above.
  if (!dbus_connection_send_with_reply(bus_->connection, msg, &call, kNotifyReplyTimeoutMs) || !call) {
    Log::Warning("A notification could not be handed to the session bus: " + notification.title);
  } else {
    bus_->calls.push_back({id, call, notification.title, notification.text});
  }
  // The connection keeps its own reference to a queued message, so ours is released in both cases.
  dbus_message_unref(msg);
  bus_->Pump();
}

}  // namespace zf
