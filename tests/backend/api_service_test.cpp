/*
 * Follows requests through the service from the post to the callback. MakeRequest hands the post
 * to the fake client at once, Respond or Fail scripts the outcome, and Frame polls the client and
 * then steps the world, which is when the callback normally runs. Each test collects what arrived
 * in an Answer and compares record, error text and log lines. Requests are addressed by the order
 * in which they were sent, counted from 0 within a test. The later tests deal with the service's
 * lifetime, its address and a missing client.
 */
#include "backend/api_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backend/api_routes.h"
#include "backend_fixture.h"

namespace zf {
namespace {

using test::BackendTest;

// What one callback received.
template <class T>
struct Answer {
  // The count is needed because an empty reply leaves record and error just as they were before
  // the call; only this shows that the callback ran.
  int calls = 0;
  std::optional<T> record;
  std::string error;

  // The callback keeps a pointer to this object, so the Answer must stay in place and outlive any
  // frame in which its request may finish.
  ApiCallback<T> Callback() {
    return [this](std::optional<T> r, const std::string& e) {
      ++calls;
      record = std::move(r);
      error = e;
    };
  }
};

TEST_F(BackendTest, AnswerArrivesAsTheRecordDuringAFrameNeverInsideTheCall) {
  Answer<MatchSession> answer;
  Service().MakeRequest(api::START_BOT_MATCH, answer.Callback(), api::StartBotMatchBody("dev-1"));
  ASSERT_EQ(http.requestCount(), 1u) << "the post starts at once";
  Frame();
  EXPECT_EQ(answer.calls, 0) << "no answer yet";

  // The record has no place for the "unused" key, which is ignored and does not make the answer
  // unreadable.
  http.Respond(0, 200, R"({"success":true,"match_id":"m-7","unused":[1,2,3]})");
  EXPECT_EQ(answer.calls, 0);
  Frame();
  ASSERT_EQ(answer.calls, 1);
  ASSERT_TRUE(answer.record.has_value());
  EXPECT_EQ(answer.record->match_id, "m-7");
  EXPECT_EQ(answer.error, "");
  // One more frame shows that a finished request does not call back again.
  Frame();
  EXPECT_EQ(answer.calls, 1);
}

// What is logged depends on the kind of failure. Transport and status errors log the same text the
// callback gets, after "Request failed: ". An unreadable body is itself logged as the error line,
// while the reason goes to the callback.
TEST_F(BackendTest, FailuresCallBackWithoutARecordAndLogTheQuotedLines) {
  struct Case {
    const char* name;
    bool transport;  // Fail() rather than Respond()
    int status;
    std::string body;
    std::string error;    // what the callback gets
    std::string logLine;  // the error line logged
  };
  std::string parseMessage;
  {
    // The expected parser message is obtained by reading the same text into the same record type,
    // so the test does not depend on the parser's wording.
    RankDataResult unused;
    json::ReadJsonRecord(std::string_view("<html>502</html>"), unused, parseMessage);
  }
  // In the last case "success" could be read, but one value of the wrong type is enough to reject
  // the whole record.
  const Case cases[] = {
      {"refused", true, 0, "", "Couldn't connect to server", "Request failed: Couldn't connect to server"},
      {"server error", false, 500, "oops", "HTTP 500", "Request failed: HTTP 500"},
      {"not found", false, 404, "", "HTTP 404", "Request failed: HTTP 404"},
      {"not json", false, 200, "<html>502</html>", "Failed to parse response: " + parseMessage, "<html>502</html>"},
      {"wrong type", false, 200, R"({"success":true,"reason":"3"})",
       R"(Failed to parse response: "reason": expected an integer, got string)", R"({"success":true,"reason":"3"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps the error lines of earlier cases out of the comparison
    // below.
    LogCapture log;
    Answer<RankDataResult> answer;
    Service().MakeRequest(api::CHECK_RANK_CHANGE, answer.Callback(), api::CheckRankChangeBody("s"));
    // Requests pile up in the client over the loop, so the one just sent is the last: index 4 in
    // the fifth case.
    const size_t index = http.requestCount() - 1;
    if (c.transport)
      http.Fail(index, c.error);
    else
      http.Respond(index, c.status, c.body);
    Frame();
    ASSERT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.record.has_value());
    EXPECT_EQ(answer.error, c.error);
    std::vector<std::string> errors;
    for (const auto& line : log.Lines())
      if (line.level == LogLevel::Error) errors.push_back(line.text);
    EXPECT_EQ(errors, std::vector<std::string>{c.logLine});
  }
}

// An empty body with status 200 is a third outcome beside record and error. A callback therefore
// cannot take an empty error text as proof that a record is there.
TEST_F(BackendTest, EmptyAnswerGivesNeitherRecordNorError) {
  LogCapture log;
  Answer<VersionData> answer;
  Service().MakeRequest(api::GET_VERSION, answer.Callback(), api::GetVersionBody());
  http.Respond(0, 200, "");
  Frame();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_FALSE(answer.record.has_value());
  EXPECT_EQ(answer.error, "");
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

TEST_F(BackendTest, PartialAnswerKeepsTheDefaultsOfMissingKeys) {
  Answer<RankDataResult> answer;
  Service().MakeRequest(api::CHECK_RANK_CHANGE, answer.Callback(), api::CheckRankChangeBody(""));
  http.Respond(0, 200, R"({"success":true})");
  Frame();
  ASSERT_TRUE(answer.record.has_value());
  EXPECT_TRUE(answer.record->success);
  EXPECT_EQ(answer.record->reason, 0);
  EXPECT_EQ(answer.record->rankChange, "");

  Answer<MenuData> menu;
  Service().MakeRequest(api::GET_MENU, menu.Callback(), api::GetMenuBody("dev"));
  // This is the second request of the test, hence index 1; the client does not start counting
  // again for a new route.
  http.Respond(1, 200, R"({"games_played":"12"})");
  Frame();
  ASSERT_TRUE(menu.record.has_value()) << "a missing success is a record with success false";
  EXPECT_FALSE(menu.record->success);
  EXPECT_EQ(menu.record->games_played, "12");
}

TEST_F(BackendTest, RequestsToOneRouteInFlightTogetherEachCallTheirOwnCallbackOnce) {
  Answer<MenuData> first, second;
  Service().MakeRequest(api::GET_MENU, first.Callback(), api::GetMenuBody("dev"));
  Service().MakeRequest(api::GET_MENU, second.Callback(), api::GetMenuBody("dev"));
  ASSERT_EQ(http.requestCount(), 2u);
  // The second request is answered first. If answers were matched by route or by age, the first
  // callback would receive this one.
  http.Respond(1, 200, R"({"success":true,"games_played":"2"})");
  Frame();
  EXPECT_EQ(first.calls, 0);
  ASSERT_EQ(second.calls, 1);
  EXPECT_EQ(second.record->games_played, "2");
  http.Respond(0, 200, R"({"success":true,"games_played":"1"})");
  Frame();
  Frame();
  ASSERT_EQ(first.calls, 1);
  EXPECT_EQ(first.record->games_played, "1");
  EXPECT_EQ(second.calls, 1);
}

TEST_F(BackendTest, RequestOutlivesTheCallerButNotTheService) {
  struct Caller : Component {};
  GameObject& callerObject = world.CreateObject("Menu");
  // The reference turns false once the component is destroyed. The callback holds its own copy and
  // can ask it safely after the caller is gone.
  Ref<Caller> caller = &callerObject.AddComponent<Caller>();
  int lateCalls = 0;
  bool callerWasGone = false;
  Service().MakeRequest(api::GET_MENU, ApiCallback<MenuData>([&, caller](std::optional<MenuData>, const std::string&) {
                          ++lateCalls;
                          callerWasGone = !caller;
                        }),
                        api::GetMenuBody("dev"));
  callerObject.SetActive(false);
  world.Destroy(&callerObject);
  // This frame lets the destruction take effect before the answer comes.
  Frame();
  http.Respond(0, 200, R"({"success":true})");
  Frame();
  EXPECT_EQ(lateCalls, 1) << "the request belongs to the service, not to its caller";
  EXPECT_TRUE(callerWasGone);

  // Once the service is gone its pending requests end quietly, whenever the answer comes.
  int calls = 0;
  Service().MakeRequest(api::GET_MENU, ApiCallback<MenuData>([&](auto, const std::string&) { ++calls; }),
                        api::GetMenuBody("dev"));
  // Destroying the service's object drops its pending routine. The client still knows the request,
  // so an answer at index 1 can arrive and must reach nobody.
  world.Destroy(&Service().gameObject());
  Frame();
  http.Respond(1, 200, R"({"success":true})");
  Frame();
  Frame();
  EXPECT_EQ(calls, 0);
}

TEST_F(BackendTest, InstanceMakesOnePersistentServiceAndLaterOnesStandDown) {
  // The service is not there from the start; the first call of Instance creates it.
  EXPECT_EQ(world.Find("APIService"), nullptr);
  APIService& service = APIService::Instance(world);
  EXPECT_EQ(&APIService::Instance(world), &service);
  EXPECT_EQ(APIService::instance(), &service);
  EXPECT_EQ(service.gameObject().name, "APIService");
  EXPECT_EQ(service.gameObject().parent(), nullptr) << "a root object survives view switches";

  GameObject& other = world.CreateObject("MenuServices");
  // The new component finds a service already in place and destroys the object it was added to
  // while being added. No frame runs after that, and the test goes on using the reference.
  APIService& late = other.AddComponent<APIService>();
  EXPECT_TRUE(other.isDestroyed()) << "the second service removes its own object";
  EXPECT_TRUE(late.isDestroyed());
  EXPECT_EQ(&APIService::Instance(world), &service);

  Answer<MenuData> answer;
  // A service that stood down posts nothing and reports its error inside the call. A caller must
  // be ready for the callback to run before MakeRequest returns.
  late.MakeRequest(api::GET_MENU, answer.Callback(), api::GetMenuBody("dev"));
  EXPECT_EQ(http.requestCount(), 0u);
  EXPECT_EQ(answer.calls, 1);
  EXPECT_FALSE(answer.record.has_value());
  EXPECT_FALSE(answer.error.empty());
}

TEST_F(BackendTest, ServiceTakesItsAddressFromTheBackendSettingAtCreation) {
  settings.SetString(BackendConfig::SETTING_KEY, "http://10.0.0.5:9000");
  // Instance is called directly because the fixture's Service() would overwrite the address with
  // the test prefix. The setting has to be stored before this call, which creates the service and
  // reads it.
  APIService& service = APIService::Instance(world);
  EXPECT_EQ(service.URL, "http://10.0.0.5:9000/?request=");
  service.MakeRequest(api::GET_MENU, nullptr, api::GetMenuBody("dev"));
  EXPECT_EQ(http.last().url, "http://10.0.0.5:9000/?request=get_menu");
}

TEST_F(BackendTest, WithoutAnHttpClientEveryRequestFailsInTheNextFrame) {
  // The client is removed before the first request creates the service. The failure still waits
  // for a frame, as an answer would, so the callback does not run inside the call.
  world.services().http = nullptr;
  LogCapture log;
  Answer<MenuData> answer;
  Service().MakeRequest(api::GET_MENU, answer.Callback(), api::GetMenuBody("dev"));
  EXPECT_EQ(answer.calls, 0);
  Frame();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, "No HTTP client");
  EXPECT_TRUE(log.Contains("Request failed: No HTTP client"));
}

TEST_F(BackendTest, HugeUnreadableAnswerIsLoggedCutShort) {
  LogCapture log;
  Answer<MenuData> answer;
  Service().MakeRequest(api::GET_MENU, answer.Callback(), api::GetMenuBody("dev"));
  const std::string body(100'000, 'x');
  http.Respond(0, 200, body);
  Frame();
  ASSERT_EQ(answer.calls, 1);
  // Searching backwards from position 0 can only match at the very start, so this tests the prefix
  // and leaves the parser's own message open.
  EXPECT_EQ(answer.error.rfind("Failed to parse response: ", 0), 0u);
  // The log gets the first MAX_LOGGED_BODY characters and then the full length of the body, 100000
  // bytes.
  const std::string expected = std::string(APIService::MAX_LOGGED_BODY, 'x') + "... (100000 bytes)";
  EXPECT_TRUE(log.Contains(expected));
}

TEST_F(BackendTest, CallbackMaySendTheNextRequest) {
  // Declared outside the first callback because the second request is answered a frame later, when
  // that callback has already returned.
  Answer<MenuData> second;
  Service().MakeRequest(api::GET_EQUIPPED_ITEMS,
                        ApiCallback<EquippedItemsData>([&](std::optional<EquippedItemsData>, const std::string&) {
                          Service().MakeRequest(api::GET_MENU, second.Callback(), api::GetMenuBody("dev"));
                        }),
                        api::GetEquippedItemsBody("dev"));
  http.Respond(0, 200, R"({"success":true,"equipped_items":[]})");
  Frame();
  // The inner request was posted during the frame that delivered the first answer, so it is
  // already request 1 and can be answered without another frame.
  ASSERT_EQ(http.requestCount(), 2u);
  http.Respond(1, 200, R"({"success":true})");
  Frame();
  EXPECT_EQ(second.calls, 1);
}

}  // namespace
}  // namespace zf
