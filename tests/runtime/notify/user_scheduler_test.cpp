// The commands that hand a closed game's reminders to the user's systemd: one transient timer
// a reminder, at its UTC time, starting the game's own binary with the texts as separate words.
#include "runtime/notify/user_scheduler.h"

#include <gtest/gtest.h>

#include "runtime/core/run_command.h"

#include <string>
#include <vector>

namespace zf {
namespace {

using Words = std::vector<std::string>;

std::chrono::system_clock::time_point At(int64_t unixSeconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
}

TEST(UserScheduler, ATimerFiresOnceAtTheUtcTimeAndPassesTheTextsAsWordsOfTheirOwn) {
  // 2027-01-04 21:48:55 UTC; the text has what a shell would act on.
  const LaterPost post{7, "Day one", "It's $HOME; `rm -rf` \"quoted\"", At(1799099335)};
  // The id 7 goes into the unit name, which is how a later stop command finds the timer. The "--"
  // ends systemd-run's own options, so "--post-notification" reaches the game instead.
  const Words expected{"systemd-run",
                       "--user",
                       "--quiet",
                       "--collect",
                       "--unit=zanfara-notify-7",
                       "--on-calendar=2027-01-04 21:48:55 UTC",
                       "--timer-property=AccuracySec=1s",
                       "--timer-property=Persistent=false",
                       "--",
                       "/opt/zanfara",
                       "--post-notification",
                       "Day one",
                       "It's $HOME; `rm -rf` \"quoted\""};
  EXPECT_EQ(TimerCommand(post, "/opt/zanfara"), expected);
  EXPECT_EQ(StopTimersCommand(7), (Words{"systemctl", "--user", "--quiet", "stop", "zanfara-notify-7.timer"}));
  // Without an id the name becomes a pattern that matches the timers of all ids.
  EXPECT_EQ(StopTimersCommand(), (Words{"systemctl", "--user", "--quiet", "stop", "zanfara-notify-*.timer"}));
}

// Shared by the fake runner and the test, which resets both before use.
std::vector<Words> gRan;
int gStatus = 0;
int Record(const Words& argv) {
  gRan.push_back(argv);
  // Only the timer command takes the chosen status; the stop commands succeed, so a refusal can
  // come from systemd-run alone.
  return argv[0] == "systemd-run" ? gStatus : 0;
}

TEST(UserScheduler, OnlyRemindersStillAheadAreHandedEachReplacingItsOldTimer) {
  gRan.clear();
  gStatus = 0;
  const UserScheduler scheduler("/opt/zanfara", &Record);
  const auto now = std::chrono::system_clock::now();
  const int handed = scheduler.Hand({{1, "Past", "gone", now - std::chrono::hours(1)},
                                     {2, "Tomorrow", "a day on", now + std::chrono::hours(24)},
                                     {3, "Next week", "a week on", now + std::chrono::hours(24 * 7)}});
  EXPECT_EQ(handed, 2);
  ASSERT_EQ(gRan.size(), 4u) << "a stop and a timer for each reminder ahead, nothing for the past one";
  // The order is stop 2, start 2, stop 3, start 3: the old unit has to go before its name is used
  // again. Word 4 of a start command is the unit name.
  EXPECT_EQ(gRan[0], StopTimersCommand(2));
  EXPECT_EQ(gRan[1][4], "--unit=zanfara-notify-2");
  EXPECT_EQ(gRan[3][4], "--unit=zanfara-notify-3");

  // A scheduler that refuses is counted out (and logged).
  gRan.clear();
  gStatus = 1;
  EXPECT_EQ(scheduler.Hand({{4, "Soon", "x", now + std::chrono::hours(1)}}), 0);
  scheduler.CancelHanded();
  // Hand has recorded commands too, so only the last entry belongs to CancelHanded.
  EXPECT_EQ(gRan.back(), StopTimersCommand());
}

TEST(UserScheduler, TheRealRunnerReportsTheExitStatusAndACommandThatCannotStart) {
  EXPECT_EQ(RunCommand({"true"}), 0);
  EXPECT_EQ(RunCommand({"false"}), 1);
  // 127 is also the shell's status for a command it cannot find.
  EXPECT_EQ(RunCommand({"/nonexistent/zanfara-no-such-command"}), 127);
  EXPECT_EQ(RunCommand({}), -1);
  // After -c, sh takes the script and then $0, so the last word is never run. Joined into one
  // shell line, its "; exit 9" would give 9 instead of 3.
  EXPECT_EQ(RunCommand({"sh", "-c", "exit 3", "ignored; exit 9"}), 3) << "the words reach it as they are";
}

}  // namespace
}  // namespace zf
