#pragma once
// Headless games and the room server as child processes of a test: each with its stdout and
// stderr in files of the test's temporary folder, waited for with a bound and stopped by its
// process id; the invite code a creator prints and the last JSON report a game printed; the
// room server of this tree on a free port, and whether an online test can run here at all.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback.h"

namespace zf::test {

/// A child process with its stdout and stderr in files.
struct Child {
  pid_t pid = -1;
  std::filesystem::path out, err;
  /// Its exit code, -1 (after stopping it) when it ran longer than `seconds`, 128 when killed.
  int Wait(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Stop();
    return -1;
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  std::string Read(const std::filesystem::path& p) const {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

inline Child Spawn(const std::vector<std::string>& args, const std::filesystem::path& dir, const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
  Child c;
  c.out = dir / (name + ".out");
  c.err = dir / (name + ".err");
  c.pid = fork();
  if (c.pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    const int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return c;
}

/// The full invite code a creating game printed; "" before it did.
inline std::string InviteCode(const Child& c) {
  std::istringstream lines(c.Read(c.out));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Invite code: ", 0) == 0) return line.substr(13);
  return {};
}

/// The last JSON object a game printed on its own line (its report); null when none.
inline nlohmann::json LastJson(const Child& c) {
  std::istringstream lines(c.Read(c.out));
  nlohmann::json last;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '{') last = nlohmann::json::parse(line, nullptr, false);
  return last;
}

/// Waits for the invite code a creating game prints (30 s at most); "" when none came.
inline std::string WaitForInviteCode(const Child& creator) {
  std::string code;
  for (int i = 0; i < 300 && code.empty(); ++i) {
    code = InviteCode(creator);
    if (code.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return code;
}

/// Why an online test cannot run here, "" when it can: the room server of this tree is not
/// built, Node is missing, or `game` has no room client (it says so at once). The probe's
/// output goes to `dir`.
inline std::string OnlineSkipReason(const std::filesystem::path& dir, const std::string& game) {
  const std::filesystem::path server = std::filesystem::path(ZF_SOURCE_DIR) / "server/rooms/dist/main.js";
  if (!std::filesystem::exists(server)) return "the room server is not built (" + server.string() + ")";
  if (std::system("node --version > /dev/null 2>&1") != 0) return "Node is not installed";
  Child probe = Spawn({game, "--headless", "--online", "create", "--room-server", "ws://127.0.0.1:1"}, dir, "probe");
  probe.Wait(20);
  if (probe.Read(probe.err).find("no room client") != std::string::npos)
    return "this build of the game has no room client";
  return {};
}

/// The room server of this tree on a free loopback port, its output in `dir`.
struct RoomServerChild {
  Child child;
  /// "ws://127.0.0.1:PORT"; empty when the server did not accept connections within 10 s.
  std::string endpoint;
};

/// Starts the room server with matches of `matchSeconds` (and `env` besides) and waits until
/// it accepts connections.
inline RoomServerChild StartRoomServer(const std::filesystem::path& dir, int matchSeconds,
                                       std::vector<std::pair<std::string, std::string>> env = {}) {
  const int port = FreePort();
  env.emplace_back("ZANFARA_ROOMS_PORT", std::to_string(port));
  env.emplace_back("ZANFARA_ROOMS_MATCH_SECONDS", std::to_string(matchSeconds));
  RoomServerChild rooms;
  rooms.child =
      Spawn({"node", (std::filesystem::path(ZF_SOURCE_DIR) / "server/rooms/dist/main.js").string()}, dir, "rooms", env);
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    up = PortAccepts(port);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (up) rooms.endpoint = "ws://127.0.0.1:" + std::to_string(port);
  return rooms;
}

}  // namespace zf::test
