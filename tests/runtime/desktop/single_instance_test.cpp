// One game per user: a second start hands its link to the running game over the socket.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/desktop/single_instance.h"

namespace zf {
namespace {

// The process id keeps test runs going on at the same time from sharing a socket.
std::string TempSocket(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".sock")).string();
}

// Forward reports false when nobody listens, which tells a starting game that it is the first.
// Links wait in the listener until Poll takes them, in the order they were sent.
TEST(SingleInstance, ASecondStartHandsItsLinkToTheRunningGame) {
  const std::string path = TempSocket("zf-one-");
  EXPECT_FALSE(SingleInstance::Forward(path, "zanfara://invite/1ab12")) << "nobody listens yet";
  SingleInstance running;
  ASSERT_TRUE(running.Listen(path));
  SingleInstance second;
  // The refused second Listen must also leave the first one's socket in place, which the two
  // forwards after it show.
  EXPECT_FALSE(second.Listen(path)) << "only one game listens";
  EXPECT_TRUE(SingleInstance::Forward(path, "zanfara://invite/1ab12"));
  EXPECT_TRUE(SingleInstance::Forward(path, "zanfara://invite/2cd34"));
  EXPECT_EQ(running.Poll(), (std::vector<std::string>{"zanfara://invite/1ab12", "zanfara://invite/2cd34"}));
  // Poll hands over each link once.
  EXPECT_TRUE(running.Poll().empty());
}

// Forward returns true for bad links too: it reports delivery, not acceptance. The listening side
// drops a link with a control character or one longer than kMaxLinkLength, and a good link sent
// afterwards still arrives.
TEST(SingleInstance, MalformedLinksAreDroppedAndTheGameKeepsListening) {
  const std::string path = TempSocket("zf-bad-");
  SingleInstance running;
  ASSERT_TRUE(running.Listen(path));
  EXPECT_TRUE(SingleInstance::Forward(path, std::string("zanfara://\x01") + "x"));
  EXPECT_TRUE(SingleInstance::Forward(path, std::string(SingleInstance::kMaxLinkLength + 10, 'a')));
  EXPECT_TRUE(running.Poll().empty());
  EXPECT_TRUE(SingleInstance::Forward(path, "zanfara://invite/0zz"));
  EXPECT_EQ(running.Poll().size(), 1u);
}

TEST(SingleInstance, ASocketLeftByAGameThatEndedIsTakenOver) {
  const std::string path = TempSocket("zf-stale-");
  {
    // A bound socket whose owner is gone: the file stays, nobody accepts.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
  }
  // Closing a Unix socket does not remove its file, and binding to an existing path fails. Listen
  // therefore has to tell a dead socket from a live one before it takes the path.
  ASSERT_TRUE(std::filesystem::exists(path));
  SingleInstance running;
  EXPECT_TRUE(running.Listen(path));
  EXPECT_TRUE(SingleInstance::Forward(path, "zanfara://invite/1ab12"));
  EXPECT_EQ(running.Poll().size(), 1u);
}

}  // namespace
}  // namespace zf
