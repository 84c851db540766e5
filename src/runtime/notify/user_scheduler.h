#pragma once
// Notifications that outlive the game on a Linux desktop. What is still waiting when the game
// closes is handed to the user's session scheduler as transient systemd user timers, one a
// notification, each of which starts the game's own binary with --post-notification at the fire
// time; that posts through the same D-Bus notification service as a running game. At the next
// start the game stops the timers it left (it schedules everything again itself), so a
// notification is never shown twice. Where no user scheduler runs, nothing is handed over and
// the log says so.
//
// Every command is run without a shell, its words as separate arguments: a notification's text
// never becomes part of a command line.

#include <chrono>
#include <string>
#include <vector>

namespace zf {

/// A notification to post later: its id on the channel, texts and wall-clock fire time.
struct LaterPost {
  int id = 0;
  std::string title;
  std::string text;
  std::chrono::system_clock::time_point fireTime;
};

/// The prefix of every timer unit the game makes ("zanfara-notify-<id>").
inline constexpr const char* kTimerUnitPrefix = "zanfara-notify-";

/// The `systemd-run` words that schedule `post`: a transient user timer firing once at its
/// fire time (UTC, to the second) and starting `gameBinary --post-notification TITLE TEXT`.
std::vector<std::string> TimerCommand(const LaterPost& post, const std::string& gameBinary);
/// The `systemctl` words that stop every timer of the game (or, with an id, that one).
std::vector<std::string> StopTimersCommand(int id = -1);

class UserScheduler {
 public:
  /// Runs the words of a command (no shell) and returns its exit status; -1 when it could not start.
  using Runner = int (*)(const std::vector<std::string>& argv);
  /// The game binary the timers start, and how commands run (RunCommand by default).
  explicit UserScheduler(std::string gameBinary, Runner runner = nullptr);

  /// A user scheduler runs: the user's systemd manager answers on its socket.
  static bool Runs();
  /// Stops the timers a previous run handed over.
  void CancelHanded() const;
  /// Hands each post whose fire time is still ahead to a timer of its own (replacing a timer of
  /// the same id); returns how many were taken. Logs each refusal.
  int Hand(const std::vector<LaterPost>& posts) const;

 private:
  std::string gameBinary_;
  Runner runner_;
};

}  // namespace zf
