// Desktop delivery end to end: a private session bus (dbus-daemon) with a small capturing
// notification server on it; the game's channel schedules through the desktop service, and the
// server sees what a user would see appear, be replaced and go away.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "notifications/notification_sender.h"
#include "runtime/notify/desktop_notifications.h"

namespace zf::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// Starts `argv` with `env` added to the environment; returns its process id (0 on failure).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  // The parent returns at once with the child's id. What follows runs in the child, so env is
  // added to its environment and not to the test's.
  const pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? 0 : pid;
  for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execvp needs a null-terminated array. It returns only on failure, and _exit then ends the
  // child without running the exit handlers copied from the test process.
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Asks the process to end and blocks until it has, so no zombie is left. Ids of 0 and below are
// ignored, since kill takes them as whole groups of processes.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Expects missing to come in empty: it is filled only when a tool is absent, and its emptiness is
// the result.
bool HasTools(std::string& missing) {
  if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
    missing = "dbus-daemon is not installed";
  else if (std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1") != 0)
    missing = "Debian's python3-dbus or python3-gi is not installed";
  return missing.empty();
}

class DesktopDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!HasTools(missing)) GTEST_SKIP() << missing;
    char pattern[] = "/tmp/zf-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    const std::string socket = (dir / "bus").string();
    address = "unix:path=" + socket;
    busPid = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    ASSERT_GT(busPid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }, 5.0)) << "the private bus did not start";
    serverPid = Spawn({"/usr/bin/python3", ZF_CAPTURE_NOTIFICATIONS, (dir / "calls.jsonl").string()},
                      {"DBUS_SESSION_BUS_ADDRESS=" + address});
    ASSERT_GT(serverPid, 0);
    ASSERT_TRUE(WaitFor([&] { return !Calls("ready").empty(); }, 10.0)) << "the notification server did not start";

    service = std::make_unique<DesktopNotificationService>(address);
    ASSERT_TRUE(service->connected());
    world.services().notifications = service.get();
    channel = &world.CreateObject("Channel").AddComponent<NotificationSender>();
    channel->RegisterNotificationChannel();
  }

  // Runs after a skipped or failed SetUp too, so each step copes with members that were never set.
  // The service goes first, then the server, then the bus they both use.
  void TearDown() override {
    service.reset();
    Stop(serverPid);
    Stop(busPid);
    if (!dir.empty()) fs::remove_all(dir);
  }

  /// Polls the service (as the frame loop does) until `done` holds or `seconds` pass.
  template <class F>
  bool WaitFor(F done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds without a
    // poll.
    while (!done()) {
      if (Clock::now() >= end) return false;
      if (service) service->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void PollFor(double seconds) {
    // The condition never holds, so the full time passes with the service being polled.
    WaitFor([] { return false; }, seconds);
  }

  /// The server's calls so far, of one kind.
  std::vector<nlohmann::json> Calls(const std::string& kind) {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "calls.jsonl");
    for (std::string line; std::getline(in, line);) {
      // A line caught half written is discarded instead of throwing. The file is read from its
      // start on each call, so that line turns up whole later.
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded() && j.value("call", "") == kind) out.push_back(j);
    }
    return out;
  }

  fs::path dir;
  std::string address;
  pid_t busPid = 0;
  pid_t serverPid = 0;
  std::unique_ptr<DesktopNotificationService> service;
  World world;  // after the service: destroyed first
  NotificationSender* channel = nullptr;
};

TEST_F(DesktopDelivery, ANotificationArrivesAtItsFireTimeWithItsTitleAndText) {
  const auto sent = Clock::now();
  channel->SendNotificationWithTag("The pitch is waiting", "Come back for a quick match", NotifDelay::Second, 2,
                                   "come_back");
  PollFor(1.0);
  EXPECT_TRUE(Calls("Notify").empty()) << "not before its time";
  ASSERT_TRUE(WaitFor([&] { return !Calls("Notify").empty(); }, 5.0));
  // The 2 second delay is checked with 100 ms of slack.
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1900));
  const auto notify = Calls("Notify").at(0);
  EXPECT_EQ(notify["summary"], "The pitch is waiting");
  EXPECT_EQ(notify["body"], "Come back for a quick match");
  EXPECT_EQ(notify["app"], "zanfara");
  EXPECT_EQ(service->pendingCount(), 0u);
}

TEST_F(DesktopDelivery, ResendingATagReplacesItsNotification) {
  // Pending: the second send takes the first one's place before anything is shown.
  channel->SendNotificationWithTag("First", "one", NotifDelay::Second, 1, "tag");
  channel->SendNotificationWithTag("Second", "two", NotifDelay::Second, 1, "tag");
  ASSERT_TRUE(WaitFor([&] { return !Calls("Notify").empty(); }, 5.0));
  // Gives a second Notify time to show up before the count is checked.
  PollFor(0.3);
  ASSERT_EQ(Calls("Notify").size(), 1u);
  EXPECT_EQ(Calls("Notify")[0]["summary"], "Second");

  // Shown: the one on screen goes and the new one takes its place.
  channel->SendNotificationWithTag("Third", "three", NotifDelay::Second, 1, "tag");
  ASSERT_TRUE(WaitFor([&] { return Calls("Notify").size() == 2; }, 5.0));
  const auto latest = Calls("Notify").back();
  EXPECT_EQ(latest["summary"], "Third");
  EXPECT_EQ(latest["shown"], 1) << "one notification on screen for the tag";
}

TEST_F(DesktopDelivery, CancellingRemovesAShownAndAPendingNotification) {
  channel->SendNotificationWithTag("Shown", "soon gone", NotifDelay::Second, 1, "shown");
  ASSERT_TRUE(WaitFor([&] { return !Calls("Notify").empty(); }, 5.0));
  PollFor(0.2);  // the server's answer (its id) comes back
  channel->SendNotificationWithTag("Pending", "never seen", NotifDelay::Second, 1, "pending");
  channel->CancelNotificationsByTag("shown");
  channel->CancelNotificationsByTag("pending");
  ASSERT_TRUE(WaitFor([&] { return !Calls("CloseNotification").empty(); }, 5.0));
  const auto close = Calls("CloseNotification")[0];
  EXPECT_EQ(close["id"], Calls("Notify")[0]["id"]);
  EXPECT_EQ(close["present"], true);
  EXPECT_EQ(close["shown"], 0);
  // Longer than the pending one's 1 second delay, so it would have appeared by now.
  PollFor(1.5);
  EXPECT_EQ(Calls("Notify").size(), 1u) << "the cancelled pending one never appears";
}

TEST_F(DesktopDelivery, CancelAllClosesEverythingOnScreen) {
  channel->SendNotificationWithTag("A", "a", NotifDelay::Second, 1, "a");
  channel->SendNotificationWithTag("B", "b", NotifDelay::Second, 1, "b");
  ASSERT_TRUE(WaitFor([&] { return Calls("Notify").size() == 2; }, 5.0));
  // Leaves time for both ids to come back from the server.
  PollFor(0.2);
  channel->CancelAllNotifications();
  ASSERT_TRUE(WaitFor([&] { return Calls("CloseNotification").size() == 2; }, 5.0));
  // The count on screen reaches 0 only with the second close.
  EXPECT_EQ(Calls("CloseNotification").back()["shown"], 0);
}

TEST_F(DesktopDelivery, TheBusGoingAwayLeavesTheGameRunningWithNotificationsInTheLog) {
  LogCapture log;
  // The first of two stages: the bus still runs but nobody serves notifications on it, so the call
  // is refused. Later the bus itself goes.
  Stop(serverPid);
  // Zeroed so that TearDown does not signal an id that has already been reaped and may by then
  // belong to another process.
  serverPid = 0;
  channel->SendNotificationWithTag("Nobody", "listens", NotifDelay::Second, 0, "a");
  ASSERT_TRUE(
      WaitFor([&] { return log.ContainsPrefix("The desktop notification service refused a notification: "); }, 5.0));
  EXPECT_TRUE(log.Contains("Notification: Nobody - listens")) << "what was refused is kept in the log";
  Stop(busPid);
  busPid = 0;
  // The loss is awaited before sending, so the next notification meets a service that knows it has
  // no connection.
  ASSERT_TRUE(WaitFor([&] { return !service->connected(); }, 5.0));
  channel->SendNotificationWithTag("Still", "here", NotifDelay::Second, 0, "b");
  ASSERT_TRUE(WaitFor([&] { return log.Contains("Notification: Still - here"); }, 5.0));
}

// Stands outside the fixture, so it runs even where dbus-daemon or the Python modules are absent.
TEST(DesktopNotificationsWithoutABus, DueNotificationsGoToTheLog) {
  LogCapture log;
  DesktopNotificationService service("unix:path=/nonexistent/zf-bus");
  EXPECT_FALSE(service.connected());
  EXPECT_TRUE(log.ContainsPrefix("The session bus cannot be reached ("));
  // Due at once, so a single Poll has to log it and take it off the pending list.
  service.SendWithId({"Title", "Text", std::chrono::system_clock::now()}, "channel_id", 1);
  service.Poll();
  EXPECT_TRUE(log.Contains("Notification: Title - Text"));
  EXPECT_EQ(service.pendingCount(), 0u);
}

// The reminder a closed game handed to the user's scheduler is posted, at its time, by the
// game binary started with --post-notification: through the same notification service.
TEST_F(DesktopDelivery, TheGamePostsALeftReminderThroughTheSameService) {
  const pid_t pid =
      Spawn({ZF_GAME_BINARY, "--post-notification", "Day one", "Your first reward is waiting; don't wait"},
            {"DBUS_SESSION_BUS_ADDRESS=" + address});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the service took it";
  ASSERT_TRUE(WaitFor([&] { return !Calls("Notify").empty(); }, 5.0));
  const auto notify = Calls("Notify").at(0);
  EXPECT_EQ(notify["summary"], "Day one");
  EXPECT_EQ(notify["body"], "Your first reward is waiting; don't wait");
  EXPECT_EQ(notify["app"], "zanfara");
}

// With no user scheduler running (this machine has no systemd user manager when the test says
// so), what is pending at the close is dropped with a line saying why; the service takes no
// timer command at all.
TEST_F(DesktopDelivery, WithoutAUserSchedulerThePendingRemindersAreDroppedWithALogLine) {
  if (UserScheduler::Runs()) GTEST_SKIP() << "a user scheduler runs here: its timers are the user's own";
  static int commands = 0;
  commands = 0;
  service->UseUserScheduler(std::make_unique<UserScheduler>(ZF_GAME_BINARY, [](const std::vector<std::string>&) {
    ++commands;
    return 0;
  }));
  channel->SendNotificationWithTag("Later", "tomorrow", NotifDelay::Day, 1, "later");
  LogCapture log;
  service.reset();
  EXPECT_TRUE(log.Contains("no user scheduler runs to deliver them later") ||
              log.ContainsPrefix("1 pending notification(s) dropped as the game closes: no user scheduler"));
  EXPECT_EQ(commands, 0);
}

}  // namespace
}  // namespace zf::test
