/*
 * Turns waiting notifications into systemd user timers and stops them again by unit name. Hand
 * runs a stop command and then a start command for each post through the stored runner. No list of
 * timers is kept, so both command builders must form unit names alike.
 */
#include "runtime/notify/user_scheduler.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "engine/log.h"
#include "runtime/core/run_command.h"

namespace zf {

namespace {

std::string UtcCalendar(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

}  // namespace

std::vector<std::string> TimerCommand(const LaterPost& post, const std::string& gameBinary) {
  // AccuracySec narrows systemd's default one-minute window, and "--" ends the options, so a title
  // starting with a dash is not read as one.
  return {"systemd-run",
          "--user",
          "--quiet",
          "--collect",
          "--unit=" + std::string(kTimerUnitPrefix) + std::to_string(post.id),
          "--on-calendar=" + UtcCalendar(post.fireTime),
          "--timer-property=AccuracySec=1s",
          "--timer-property=Persistent=false",
          "--",
          gameBinary,
          "--post-notification",
          post.title,
          post.text};
}

std::vector<std::string> StopTimersCommand(int id) {
  // A negative id becomes a glob over the prefix; id 7 gives zanfara-notify-7.timer.
  const std::string unit = std::string(kTimerUnitPrefix) + (id < 0 ? std::string("*") : std::to_string(id)) + ".timer";
  return {"systemctl", "--user", "--quiet", "stop", unit};
}

UserScheduler::UserScheduler(std::string gameBinary, Runner runner)
    : gameBinary_(std::move(gameBinary)), runner_(runner ? runner : &zf::RunCommand) {}

bool UserScheduler::Runs() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::error_code ec;
  // With the error code passed in, a failed lookup yields false instead of throwing.
  return std::filesystem::exists(std::filesystem::path(runtime) / "systemd" / "private", ec);
}

void UserScheduler::CancelHanded() const { runner_(StopTimersCommand()); }

int UserScheduler::Hand(const std::vector<LaterPost>& posts) const {
  int handed = 0;
  const auto now = std::chrono::system_clock::now();
  for (const LaterPost& post : posts) {
    // A calendar time already past would never elapse, so such a post is skipped and not counted.
    if (post.fireTime <= now) continue;
    // The status is ignored, as there is often no such timer to stop.
    runner_(StopTimersCommand(post.id));  // a timer of this id from before is replaced
    const int status = runner_(TimerCommand(post, gameBinary_));
    if (status == 0) {
      ++handed;
    } else {
      Log::Warning("The user's scheduler did not take the notification \"" + post.title + "\" (systemd-run exit " +
                   std::to_string(status) + ")");
    }
  }
  return handed;
}

}  // namespace zf
