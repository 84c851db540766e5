#pragma once
// Headless games and the room server as child processes of a test: each with its stdout and
// stderr in files of the test's temporary folder, waited for with a bound and stopped by its
// process id; the invite code a creator prints and the last JSON report a game printed.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

}  // namespace zf::test
