/*
 * Runs the libcurl client against a real HTTP server on loopback and checks what goes over the
 * wire and what comes back to the callbacks. A request is started with PostRaw or PostForm and
 * makes its progress in Poll, which is also where its callback runs, so the tests poll until a
 * captured variable shows the answer. Where timing matters, the server is told to hold its answers
 * before the request is made and to release them later, which keeps requests in flight for as long
 * as a test needs.
 */
#include "runtime/net/curl_http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "runtime/net/http_text.h"
#include "runtime/net/test_http_server.h"

namespace zf {
namespace {

using test::TestHttpServer;
using Clock = std::chrono::steady_clock;

// Polls like the frame loop does (about once a millisecond here) until `done` or the deadline.
template <class Pred>
bool PollUntil(IHttpClient& client, Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + limit;
  // The condition is tested before the deadline, so an answer taken by the last Poll still counts.
  // A client that never answers gives false, and the test fails instead of hanging.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Names the target in the answer, so a test can tell which request a body belongs to.
TestHttpServer::Reply Echo(const TestHttpServer::Request& r) { return {200, "OK", "answer to " + r.target}; }

TEST(CurlHttpClient, RawPostDeliversBodyAndHeadersAndReturnsTheAnswer) {
  TestHttpServer server(Echo);
  ASSERT_TRUE(server.listening());
  CurlHttpClient client;
  std::optional<HttpResponse> withBody, emptyBody;
  // The escaped quote and the non-ASCII letters show that the body travels byte for byte.
  const std::string json = R"({"device_id":"d\"1","name":"Ünïcode"})";
  client.PostRaw(server.Url("/?request=get_menu"), json, {{"Content-Type", "application/json"}},
                 [&](const HttpResponse& r) { withBody = r; });
  // An empty body must still go out as a POST with a Content-Length of 0.
  client.PostRaw(server.Url("/?request=get_version"), "", {{"Content-Type", "application/json"}},
                 [&](const HttpResponse& r) { emptyBody = r; });
  EXPECT_EQ(client.pendingCount(), 2);
  ASSERT_TRUE(PollUntil(client, [&] { return withBody && emptyBody; }));
  EXPECT_EQ(client.pendingCount(), 0);

  EXPECT_TRUE(withBody->ok()) << withBody->error;
  EXPECT_EQ(withBody->status, 200);
  EXPECT_EQ(withBody->body, "answer to /?request=get_menu");
  EXPECT_TRUE(emptyBody->ok()) << emptyBody->error;

  auto received = server.Received();
  ASSERT_EQ(received.size(), 2u);
  // Both requests were in flight together and may reach the server in either order, so each is
  // recognised by its target and not by its index.
  for (const auto& r : received) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    // With an Expect header the client could wait for an interim answer before sending the body.
    EXPECT_FALSE(r.HasHeader("Expect"));
    if (r.target == "/?request=get_menu") {
      EXPECT_EQ(r.body, json);
    } else {
      EXPECT_EQ(r.target, "/?request=get_version");
      EXPECT_EQ(r.Header("Content-Length"), "0");
      EXPECT_EQ(r.body, "");
    }
  }
}

TEST(CurlHttpClient, RawPostWithoutContentTypeSendsNone) {
  TestHttpServer server(Echo);
  CurlHttpClient client;
  bool done = false;
  client.PostRaw(server.Url("/plain"), "abc", {{"X-Probe", "1"}}, [&](const HttpResponse&) { done = true; });
  ASSERT_TRUE(PollUntil(client, [&] { return done; }));
  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u);
  // Left to itself, libcurl labels a POST body as a URL-encoded form; the client has to suppress
  // that when the caller names no type.
  EXPECT_FALSE(received[0].HasHeader("Content-Type"));
  EXPECT_EQ(received[0].Header("X-Probe"), "1");
  EXPECT_EQ(received[0].body, "abc");
}

TEST(CurlHttpClient, FormPostUrlEncodesEveryField) {
  TestHttpServer server(Echo);
  CurlHttpClient client;
  bool done = false;
  client.PostForm(server.Url("/?request=add_event"),
                  {{"game_id", "zanfara"}, {"event", "game:started"}, {"player_id", "a b&c=d/é+%"}},
                  [&](const HttpResponse& r) {
                    EXPECT_TRUE(r.ok()) << r.error;
                    done = true;
                  });
  ASSERT_TRUE(PollUntil(client, [&] { return done; }));
  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // A space becomes +, so a real + has to become %2B. The é is two bytes in UTF-8 and gives
  // %C3%A9.
  EXPECT_EQ(received[0].body, "game_id=zanfara&event=game%3Astarted&player_id=a+b%26c%3Dd%2F%C3%A9%2B%25");
}

TEST(HttpText, FormEncodingKeepsOnlyTheUnreservedBytes) {
  struct Case {
    HttpFields fields;
    std::string encoded;
  };
  // The tilde is escaped while the asterisk is kept, as in HTML form encoding, unlike plain
  // percent-encoding of URLs. The zero byte needs its explicit length, since a string built from
  // the literal alone would be empty.
  const Case cases[] = {
      {{}, ""},
      {{{"k", ""}}, "k="},
      {{{"AZaz09", "*-._"}}, "AZaz09=*-._"},
      {{{"a b", "~!'()"}}, "a+b=%7E%21%27%28%29"},
      {{{"x", "\n\r\t"}, {"y", std::string("\0", 1)}}, "x=%0A%0D%09&y=%00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormUrlEncode(c.fields), c.encoded);
}

// A redirect status is a failure here just like 404 and 500: the caller gets the status line as
// the error, along with the status and body.
TEST(CurlHttpClient, ErrorStatusFailsWithTheStatusLineAndKeepsTheBody) {
  struct Case {
    int status;
    const char* reason;
    const char* error;
  };
  const Case cases[] = {
      {500, "Internal Server Error", "HTTP/1.1 500 Internal Server Error"},
      {404, "Not Found", "HTTP/1.1 404 Not Found"},
      {302, "Found", "HTTP/1.1 302 Found"},
  };
  for (const auto& c : cases) {
    TestHttpServer server([&](const TestHttpServer::Request&) {
      return TestHttpServer::Reply{c.status, c.reason, "oops"};
    });
    CurlHttpClient client;
    std::optional<HttpResponse> got;
    client.PostRaw(server.Url("/?request=get_menu"), "{}", {{"Content-Type", "application/json"}},
                   [&](const HttpResponse& r) { got = r; });
    // Stops the test if no answer came, because the lines below dereference the optional.
    ASSERT_TRUE(PollUntil(client, [&] { return got.has_value(); }));
    EXPECT_FALSE(got->ok());
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->error, c.error);
    EXPECT_EQ(got->body, "oops");
  }
}

TEST(CurlHttpClient, RefusedConnectionFailsWithoutStatus) {
  // A socket bound but not listening keeps its port taken and refuses connections.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind picks a free one and getsockname reads back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/?request=get_menu";

  CurlHttpClient client;
  std::optional<HttpResponse> got;
  client.PostRaw(url, "{}", {{"Content-Type", "application/json"}}, [&](const HttpResponse& r) { got = r; });
  // The result is kept until the socket is closed, since a failed ASSERT returns from the test at
  // once and would skip the close.
  const bool finished = PollUntil(client, [&] { return got.has_value(); });
  ::close(fd);
  ASSERT_TRUE(finished);
  EXPECT_FALSE(got->ok());
  // Status 0 means that no HTTP answer arrived at all; the error is then libcurl's own text,
  // compared word for word.
  EXPECT_EQ(got->status, 0);
  EXPECT_EQ(got->error, "Couldn't connect to server");
}

// A bad address is reported the same way as a network failure, so a caller never has its callback
// run while it is still inside PostRaw.
TEST(CurlHttpClient, NonHttpAddressFailsInPollNotAtTheCall) {
  CurlHttpClient client;
  std::optional<HttpResponse> got;
  client.PostRaw("ftp://127.0.0.1/file", "", {}, [&](const HttpResponse& r) { got = r; });
  EXPECT_FALSE(got.has_value()) << "callbacks arrive only inside Poll";
  ASSERT_TRUE(PollUntil(client, [&] { return got.has_value(); }));
  EXPECT_FALSE(got->ok());
  EXPECT_EQ(got->error, "Unsupported protocol");
}

TEST(CurlHttpClient, PollReturnsWhileTheServerHoldsItsAnswer) {
  TestHttpServer server(Echo);
  server.Hold();
  CurlHttpOptions options;
  options.totalTimeoutMs = 8'000;  // a blocking Poll would end only here, with a time-out error
  CurlHttpClient client(options);
  std::optional<HttpResponse> got;
  client.PostRaw(server.Url("/?request=slow"), "{}", {{"Content-Type", "application/json"}},
                 [&](const HttpResponse& r) { got = r; });

  // Frames keep coming while the request is in flight and the server sits on it.
  const auto start = Clock::now();
  // Waits until the server has the request, so the frames below run while it is truly in flight
  // and not still connecting.
  ASSERT_TRUE(PollUntil(
      client, [&] { return server.ReceivedCount() == 1; }, std::chrono::seconds(5)));
  for (int frame = 0; frame < 50; ++frame) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The 50 frames sleep for at least 100 ms in total. The bound of 4 s lies well above that and at
  // half the 8 s time-out, so a Poll that waited for the answer would exceed it.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(got.has_value());
  EXPECT_EQ(client.pendingCount(), 1);

  server.Release();
  ASSERT_TRUE(PollUntil(
      client, [&] { return got.has_value(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(got->ok()) << got->error;
  EXPECT_EQ(got->body, "answer to /?request=slow");
}

TEST(CurlHttpClient, TotalTimeoutEndsAnUnansweredRequest) {
  TestHttpServer server(Echo);
  server.Hold();
  CurlHttpOptions options;
  // Far below the 5 s that PollUntil allows, so the request's own limit is what ends the wait.
  options.totalTimeoutMs = 300;
  CurlHttpClient client(options);
  std::optional<HttpResponse> got;
  client.PostRaw(server.Url("/?request=never"), "{}", {}, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(PollUntil(
      client, [&] { return got.has_value(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(got->ok());
  EXPECT_EQ(got->error, "Timeout was reached");
}

TEST(CurlHttpClient, ManyRequestsInFlightAtOnceEachCallBackOnce) {
  constexpr int kRequests = 48;
  TestHttpServer server(Echo);
  server.Hold();
  CurlHttpClient client;
  // Sized up front and not resized afterwards, as the callbacks write to their own slots by index.
  std::vector<int> calls(kRequests, 0);
  std::vector<std::string> bodies(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    // The index is captured by value because the loop has moved on by the time the callback runs.
    client.PostRaw(server.Url("/?request=r" + std::to_string(i)), std::to_string(i), {}, [&, i](const HttpResponse& r) {
      ++calls[i];
      bodies[i] = r.body;
    });
  }
  // Every request reaches the server before any is answered: all are in flight together.
  ASSERT_TRUE(PollUntil(client, [&] { return server.ReceivedCount() == kRequests; }));
  EXPECT_EQ(client.pendingCount(), kRequests);
  server.Release();
  ASSERT_TRUE(PollUntil(client, [&] { return client.pendingCount() == 0; }));
  for (int i = 0; i < kRequests; ++i) {
    // An empty pending list alone would not reveal a callback that ran twice or not at all, so the
    // calls are counted for each request.
    EXPECT_EQ(calls[i], 1) << i;
    EXPECT_EQ(bodies[i], "answer to /?request=r" + std::to_string(i));
  }
  std::set<std::string> seenBodies;
  for (const auto& r : server.Received()) seenBodies.insert(r.body);
  // Each request sent its own number, so 48 different bodies show that none was mixed up with
  // another's.
  EXPECT_EQ(seenBodies.size(), static_cast<size_t>(kRequests));
}

TEST(CurlHttpClient, CallbackMayStartTheNextRequest) {
  TestHttpServer server(Echo);
  CurlHttpClient client;
  std::vector<std::string> answers;
  client.PostRaw(server.Url("/first"), "", {}, [&](const HttpResponse& first) {
    answers.push_back(first.body);
    // Starts a request from inside Poll, while the client is still delivering the first answer;
    // the client must accept a new entry at that point.
    client.PostRaw(server.Url("/second"), "", {}, [&](const HttpResponse& second) { answers.push_back(second.body); });
  });
  ASSERT_TRUE(PollUntil(client, [&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0], "answer to /first");
  EXPECT_EQ(answers[1], "answer to /second");
  EXPECT_EQ(client.pendingCount(), 0);
}

TEST(CurlHttpClient, DestroyingTheClientCancelsPendingRequestsWithoutCallingBack) {
  TestHttpServer server(Echo);
  server.Hold();
  // Each callback holds a copy of this pointer, so the use count shows whether they still exist: 4
  // with three requests pending, 1 once they are destroyed. The counter also outlives the client.
  auto calls = std::make_shared<int>(0);
  {
    CurlHttpClient client;
    for (int i = 0; i < 3; ++i)
      client.PostRaw(server.Url("/held"), "{}", {}, [calls](const HttpResponse&) { ++*calls; });
    // Makes sure the client is destroyed with all three requests at the server, not merely queued.
    ASSERT_TRUE(PollUntil(client, [&] { return server.ReceivedCount() == 3; }));
  }
  // The held answers go out only now, to connections the client closed as it was destroyed:
  // once the server has written all three, nothing is left that could call back.
  server.Release();
  ASSERT_TRUE(server.WaitForReplies(3));
  EXPECT_EQ(*calls, 0);
  EXPECT_EQ(calls.use_count(), 1) << "the cancelled callbacks were released";
}

}  // namespace
}  // namespace zf
