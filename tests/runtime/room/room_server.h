#pragma once
// Test helpers that run real servers on 127.0.0.1: the game's room server (node, from
// server/rooms of this checkout) and a bare TCP server that answers HTTP as a test wants.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/room.h"
#include "support/loopback.h"

namespace zf::test {

/// Where the room server's build lives (ZF_ROOMS_SERVER_DIR overrides the checkout's).
inline std::filesystem::path RoomServerDir() {
  // Give an absolute path here: the child changes to its temporary directory before node opens the
  // script.
  if (const char* dir = std::getenv("ZF_ROOMS_SERVER_DIR")) return dir;
  return std::filesystem::path(ZF_SOURCE_DIR) / "server" / "rooms";
}

// This is build output. If it is missing, node exits at once and up() is false.
inline std::filesystem::path RoomServerMain() { return RoomServerDir() / "dist" / "main.js"; }

/// The room server in a child process, stopped by its process id.
class RoomServer {
 public:
  // Entries in env win over the inherited environment, except port and host, which are set here in
  // any case. A server that fails to start is reported only through up().
  explicit RoomServer(std::map<std::string, std::string> env = {}) {
    port_ = FreePort();
    // Process id and port together keep the directories of parallel test runs and of several
    // servers apart.
    tmp_ = std::filesystem::temp_directory_path() /
           ("zf_rooms_" + std::to_string(::getpid()) + "_" + std::to_string(port_));
    std::filesystem::create_directories(tmp_);
    env["ZANFARA_ROOMS_PORT"] = std::to_string(port_);
    env["ZANFARA_ROOMS_HOST"] = "127.0.0.1";
    if (!env.count("ZANFARA_ROOMS_LOG_LEVEL")) env["ZANFARA_ROOMS_LOG_LEVEL"] = "warn";
    // Everything the child needs is made before fork: the test process has other threads.
    const std::string main = RoomServerMain().string();
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // Inherited variables that env also names are left out, so the child sees one value for each
      // name.
      if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
    }
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    // These pointers refer into the strings of envText, which must not change from here until the
    // exec.
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string node = "node";
    std::vector<char*> argv = {node.data(), const_cast<char*>(main.c_str()), nullptr};
    const std::string dir = tmp_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child leaves with _exit, so that it does not run the exit handlers or flush the stdio
      // buffers copied from the test process.
      if (::chdir(dir.c_str()) != 0) _exit(126);
      ::execvpe("node", argv.data(), envp.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && !PortAccepts(port_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child has been reaped and its id may be reused, so the destructor must not signal
        // it.
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    up_ = pid_ > 0 && PortAccepts(port_);
  }
  ~RoomServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Zero means the child is still running. It gets 5 seconds to end after SIGTERM, then is
      // killed and reaped with a blocking wait.
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
  }
  // A copy would stop the same process and remove the same directory twice.
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  bool up() const { return up_; }
  int port() const { return port_; }
  /// Sends a signal to the server process (SIGSTOP / SIGCONT: a server that goes silent).
  void Signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  std::string endpoint() const { return "ws://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
  bool up_ = false;
  std::filesystem::path tmp_;
};

/// A TCP server on a free loopback port; each connection is handed to `serve` on its own thread.
class RawServer {
 public:
  explicit RawServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zeroed, so the port is 0 and the system picks a free one, which getsockname then reports.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0 || stop_) {
          if (c >= 0) ::close(c);
          return;
        }
        // Only the accept thread adds workers, so the list needs no lock. Callbacks of different
        // connections can run at the same time, and the descriptor is closed here after the
        // callback returns.
        workers_.emplace_back([this, c] {
          serve_(c);
          ::close(c);
        });
      }
    });
  }
  ~RawServer() {
    // Set before the shutdown that wakes the blocked accept, so the loop ends. The accept thread
    // is joined first, after which no worker can be added. A callback that never returns would
    // block this destructor.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (auto& w : workers_) w.join();
  }
  std::string endpoint() const { return "ws://127.0.0.1:" + std::to_string(port_); }

  /// Reads the request head and body (up to what arrived within a moment).
  static std::string ReadRequest(int fd) {
    std::string in;
    char buf[4096];
    // 200 ms for each recv, not for the whole request.
    timeval tv{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      // A request with a JSON body ends here at once; one without a body returns after the
      // timeout.
      if (in.find("\r\n\r\n") != std::string::npos && in.back() == '}') break;
    }
    return in;
  }
  static void Write(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

 private:
  std::function<void(int)> serve_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
};

/// Polls `client` every few milliseconds until `done` holds or `seconds` pass.
inline bool PumpUntil(const std::vector<IRoomClient*>& clients, const std::function<bool()>& done,
                      double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (IRoomClient* c : clients) c->Poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last round catches what arrived during the final sleep, and polls once even when seconds
  // is 0.
  for (IRoomClient* c : clients) c->Poll();
  return done();
}

}  // namespace zf::test
