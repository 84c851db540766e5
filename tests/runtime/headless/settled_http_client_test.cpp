// The headless matches' HTTP client: every answer at the first Poll after its request, in the
// order of the requests, whatever the server's delays; against a real HTTP server on loopback
// through the system's client.
#include "runtime/headless/settled_http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "runtime/net/system_http_client.h"
#include "runtime/net/test_http_server.h"

namespace zf {
namespace {

/// A server that answers each request after the milliseconds its body names, echoing the body.
test::TestHttpServer SlowServer() {
  return test::TestHttpServer([](const test::TestHttpServer::Request& r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(r.body)));
    return test::TestHttpServer::Reply{200, "OK", r.body};
  });
}

TEST(SettledHttpClient, EveryAnswerComesAtTheNextPollInTheOrderOfTheRequests) {
  auto server = SlowServer();
  ASSERT_TRUE(server.listening());
  SettledHttpClient http(MakeSystemHttpClient());
  std::vector<std::string> got;
  // The slowest first: its answer comes last from the network but is delivered first.
  for (const char* delay : {"400", "0", "150"})
    http.PostRaw(server.Url("/"), delay, {}, [&](const HttpResponse& r) { got.push_back(r.ok() ? r.body : r.error); });
  EXPECT_EQ(http.pendingCount(), 3);
  http.Poll();
  EXPECT_EQ(got, (std::vector<std::string>{"400", "0", "150"}));
  EXPECT_EQ(http.pendingCount(), 0);
}

TEST(SettledHttpClient, ARequestMadeByACallbackIsAnsweredAtTheFollowingPoll) {
  auto server = SlowServer();
  SettledHttpClient http(MakeSystemHttpClient());
  std::vector<std::string> got;
  http.PostRaw(server.Url("/"), "50", {}, [&](const HttpResponse& r) {
    got.push_back("first " + r.body);
    http.PostRaw(server.Url("/"), "50", {}, [&](const HttpResponse& again) { got.push_back("second " + again.body); });
  });
  http.Poll();
  EXPECT_EQ(got, (std::vector<std::string>{"first 50"}));
  EXPECT_EQ(http.pendingCount(), 1);
  http.Poll();
  EXPECT_EQ(got, (std::vector<std::string>{"first 50", "second 50"}));
  EXPECT_EQ(http.pendingCount(), 0);
}

TEST(SettledHttpClient, AFailureIsAnAnswerToo) {
  int port = 0;
  {
    auto closed = SlowServer();  // a port that was free a moment ago and is closed now
    port = closed.port();
  }
  SettledHttpClient http(MakeSystemHttpClient());
  std::string error;
  http.PostRaw("http://127.0.0.1:" + std::to_string(port) + "/", "0", {},
               [&](const HttpResponse& r) { error = r.error; });
  http.Poll();
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(http.pendingCount(), 0);
}

TEST(SettledHttpClient, PastItsLimitTheWaitEndsWithAWarningAndTheAnswerComesLater) {
  auto server = SlowServer();
  SettledHttpClient http(MakeSystemHttpClient(), std::chrono::milliseconds(50));
  LogCapture log;
  bool answered = false;
  http.PostRaw(server.Url("/"), "3000", {}, [&](const HttpResponse&) { answered = true; });
  http.Poll();
  EXPECT_FALSE(answered);
  EXPECT_TRUE(log.ContainsPrefix("The backend has not answered 1 request(s) in 50 ms"));
  ASSERT_TRUE(server.WaitForReplies(1));
  // The answer is on its way back; Polls within the limit take it as it comes.
  for (int i = 0; i < 200 && !answered; ++i) http.Poll();
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace zf
