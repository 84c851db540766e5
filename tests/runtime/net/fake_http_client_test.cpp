/*
 * Pins down how a fake HTTP client records requests and hands back scripted answers. The tests
 * address a request by its zero-based position in posting order and answer it with Respond or
 * Fail. Answering only queues the result: the callback runs in a later Poll, so a test that
 * expects one has to post, answer and poll in that order.
 */
#include "runtime/net/fake_http_client.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zf {
namespace {

TEST(FakeHttpClient, RecordsRawAndFormRequests) {
  FakeHttpClient http;
  http.PostRaw("http://h/?request=a", R"({"k":"v"})", {{"Content-Type", "application/json"}}, nullptr);
  http.PostForm("http://h/?request=add_event", {{"event", "game:started"}, {"device_id", "a b"}}, nullptr);

  ASSERT_EQ(http.requestCount(), 2u);
  const auto& raw = http.request(0);
  EXPECT_FALSE(raw.isForm);
  EXPECT_EQ(raw.url, "http://h/?request=a");
  EXPECT_EQ(raw.body, R"({"k":"v"})");
  EXPECT_EQ(raw.Header("content-type"), "application/json");

  const auto& form = http.last();
  EXPECT_TRUE(form.isForm);
  EXPECT_EQ(form.Field("event"), "game:started");
  EXPECT_EQ(form.Field("device_id"), "a b");
  // Fields keep their order in the body. A colon becomes %3A and a space becomes +, while Field
  // returns the text before encoding.
  EXPECT_EQ(form.body, "event=game%3Astarted&device_id=a+b");
  EXPECT_EQ(form.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_THROW(http.request(2), std::out_of_range);
}

TEST(FakeHttpClient, DeliversAnswersOnlyInPollInTheOrderGiven) {
  FakeHttpClient http;
  std::vector<std::string> log;
  for (int i = 0; i < 3; ++i)
    http.PostRaw("u" + std::to_string(i), "", {}, [&log, i](const HttpResponse& r) {
      log.push_back(std::to_string(i) + ":" + std::to_string(r.status) + ":" + r.body + ":" + r.error);
    });
  http.Respond(2, 200, "two");
  http.Fail(0, "Couldn't connect to server");
  EXPECT_TRUE(log.empty()) << "no callback before Poll";
  // An answered request stays pending until Poll delivers it, hence 3 and not 1.
  EXPECT_EQ(http.pendingCount(), 3);

  http.Poll();
  // The order of answering decides, not the order of posting. A failure carries status 0, an empty
  // body and the error text.
  EXPECT_EQ(log, (std::vector<std::string>{"2:200:two:", "0:0::Couldn't connect to server"}));
  EXPECT_EQ(http.pendingCount(), 1);

  http.Respond(1, 500, "oops");
  http.Poll();
  // A 500 reply keeps its body and also gets an error text.
  EXPECT_EQ(log.back(), "1:500:oops:HTTP 500");
  EXPECT_EQ(http.pendingCount(), 0);
  http.Poll();
  EXPECT_EQ(log.size(), 3u) << "each callback runs once";
}

TEST(FakeHttpClient, AnsweringTwiceOrAnUnknownRequestIsATestError) {
  FakeHttpClient http;
  http.PostRaw("u", "", {}, nullptr);
  http.Respond(0, 200, "");
  EXPECT_THROW(http.Respond(0, 200, ""), std::logic_error);
  EXPECT_THROW(http.Fail(0, "late"), std::logic_error);
  EXPECT_THROW(http.Respond(5, 200, ""), std::out_of_range);
  // The answered request has a null callback, which Poll has to cope with.
  http.Poll();
}

TEST(FakeHttpClient, CallbackMayPostAgainAndItsAnswerWaitsForTheNextPoll) {
  FakeHttpClient http;
  int secondCalls = 0;
  http.PostRaw("first", "", {}, [&](const HttpResponse&) {
    http.PostRaw("second", "", {}, [&](const HttpResponse&) { ++secondCalls; });
    // Index 1 is the request posted just above, answered while the first Poll is still running.
    http.Respond(1, 200, "");
  });
  http.Respond(0, 200, "");
  http.Poll();
  EXPECT_EQ(http.requestCount(), 2u);
  EXPECT_EQ(secondCalls, 0);
  http.Poll();
  EXPECT_EQ(secondCalls, 1);
}

}  // namespace
}  // namespace zf
