/*
 * Lets one process own a UNIX stream socket and receive links from others, one line per
 * connection. Forward is the sending side: it connects, writes the link with a newline and closes.
 * Listen claims the path, and Poll then collects what senders have written. Until Listen has
 * succeeded fd_ stays -1, and both Poll and the destructor do nothing.
 */
#include "runtime/desktop/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/log.h"

namespace zf {

namespace {

/// Time a connected sender has to write its link.
constexpr int kReadTimeoutMs = 200;

// The path must fit with its terminator: sun_path holds 108 bytes on Linux, so 107 characters pass
// and 108 are refused.
bool Address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    Log::Warning("Socket path too long for the one-game check: " + path);
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

/// A link as the game takes it: printable text of a sane length.
bool Plausible(const std::string& link) {
  if (link.empty() || link.size() > SingleInstance::kMaxLinkLength) return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fail the test for control
  // characters.
  for (unsigned char c : link)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

// An instance whose Listen failed has no descriptor, so it leaves the running game's socket file
// alone.
SingleInstance::~SingleInstance() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

std::string SingleInstance::DefaultPath() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/zanfara.sock";
  return "/tmp/zanfara-" + std::to_string(getuid()) + ".sock";
}

bool SingleInstance::Forward(const std::string& path, const std::string& link) {
  sockaddr_un addr;
  if (!Address(path, addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string line = link + "\n";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    sent = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  close(fd);
  return sent;
}

bool SingleInstance::Listen(const std::string& path) {
  sockaddr_un addr;
  if (!Address(path, addr)) return false;
  // Non-blocking, so that accept4 in Poll returns at once when no sender is waiting.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A file is there: a running game, or one left behind by a game that ended.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (alive) {
      Log::Info("Another game is running for this user (" + path + ")");
      close(fd);
      return false;
    }
    // bind refuses a path that exists, so the stale file has to go before the second try.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      Log::Warning("Cannot listen for deep links at " + path + ": " + std::strerror(errno));
      close(fd);
      return false;
    }
  }
  if (listen(fd, 4) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

std::vector<std::string> SingleInstance::Poll() {
  std::vector<std::string> links;
  if (fd_ < 0) return links;
  for (;;) {
    const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    std::string line;
    char buf[512];
    pollfd p{client, POLLIN, 0};
    // Stops at a newline, end of input, a timeout or too much text. A read adds at most 512 bytes
    // to at most 2048, so the line stays within 2560.
    while (line.size() <= kMaxLinkLength && line.find('\n') == std::string::npos && ::poll(&p, 1, kReadTimeoutMs) > 0) {
      const ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(client);
    if (const size_t nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
    if (Plausible(line)) {
      links.push_back(line);
    } else {
      Log::Warning("Ignored a malformed link handed over by another start of the game");
    }
  }
  return links;
}

}  // namespace zf
