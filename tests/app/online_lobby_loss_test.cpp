// A room lost while its users wait in the lobby: the headless game that created it (waiting for
// a second user who never comes) sees the room server killed, tries to take its seat back for
// its reconnection window, and then ends with its report, the menu's message and a non-zero exit
// code, instead of waiting out its two minutes. Runs the game binary against the real room
// server of this source tree; skipped with the reason when either is missing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/room/room_server.h"

namespace zf::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OnlineLobby, ARoomLostInTheLobbyEndsTheHeadlessGameWithItsReport) {
  if (!fs::exists(RoomServerMain())) GTEST_SKIP() << "the room server is not built at " << RoomServerMain();
  if (!fs::exists(ZF_GAME_BINARY)) GTEST_SKIP() << "the game is not built at " << ZF_GAME_BINARY;
  RoomServer server;
  ASSERT_TRUE(server.up());
  const fs::path dir = fs::temp_directory_path() / ("zf_lobby_loss_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "creator.out", err = dir / "creator.err";
  const std::vector<std::string> args = {
      ZF_GAME_BINARY, "--headless", "--online",           "create", "--room-server", server.endpoint(),
      "--room-size",  "2",          "--reconnect-window", "2"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  auto exited = [&](int& code) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return true;
  };
  int code = -1;
  bool done = false;
  // The creator is in its lobby once it prints the code.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && !(done = exited(code)) &&
         ReadFile(out).find("Invite code: ") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(done) << "the creator ended before its lobby: " << ReadFile(err);
  ASSERT_NE(ReadFile(out).find("Invite code: "), std::string::npos) << ReadFile(err);

  server.Signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  deadline = killed + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && !(done = exited(code)))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!done) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  ASSERT_TRUE(done) << "the creator still waits 30 s after its room server died";
  EXPECT_NE(code, 0);
  EXPECT_LT(took, 15.0) << "it ends after its 2 s reconnection window, not after its two minutes";
  const std::string report = ReadFile(out);
  EXPECT_NE(report.find("Menu message Disconnected from server!"), std::string::npos) << report;
  EXPECT_NE(ReadFile(err).find("The room was lost while waiting for the users"), std::string::npos) << ReadFile(err);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace zf::test
