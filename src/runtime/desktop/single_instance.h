#pragma once
// One game per user on a desktop: the running game listens on a UNIX socket in the user's
// runtime directory, and a second start with a deep link hands the link to it and exits
// instead of opening another window.

#include <string>
#include <vector>

namespace zf {

class SingleInstance {
 public:
  /// Longest link accepted from the socket.
  static constexpr size_t kMaxLinkLength = 2048;

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  /// The socket of this user's game: $XDG_RUNTIME_DIR/zanfara.sock, or a per-user name in
  /// /tmp when the runtime directory is unset.
  static std::string DefaultPath();
  /// Hands `link` to the game listening at `path`; true when one took it.
  static bool Forward(const std::string& path, const std::string& link);

  /// Starts listening at `path`; false (logged) when another game already listens there or the
  /// socket cannot be made. A socket file left by a game that ended is replaced.
  bool Listen(const std::string& path);
  /// The links handed over since the last call; never blocks.
  std::vector<std::string> Poll();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace zf
