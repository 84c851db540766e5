#pragma once
// The menu view as the app builds it, on a scripted backend: the test answers each route's
// request with the JSON it wants and steps frames. Requests are found by route, so a test
// does not depend on the order in which the menu fires them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "backend/account_controller.h"
#include "backend/menu.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "rules/account_storage.h"
#include "rules/shared_storage.h"
#include "runtime/net/fake_http_client.h"
#include "scenes/views.h"
#include "support/test_world.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf::test {

class AccountViewsTest : public ::testing::Test {
 protected:
  AccountViewsTest() : http(new FakeHttpClient), t(1, std::unique_ptr<IHttpClient>(http)) {
    AccountStorage::username = "Guest";
    SharedStorage::regionIndex = 0;
    scenes::RegisterViews(t.world);
    t.world.LoadScene("Menu");
    t.Step();
  }
  ~AccountViewsTest() override { AccountStorage::username = "Guest"; }

  /// The route of a request URL (what follows "?request=").
  static std::string RouteOf(const std::string& url) {
    const auto at = url.find("?request=");
    return at == std::string::npos ? std::string() : url.substr(at + 9);
  }
  /// The first unanswered request of `route`.
  std::optional<size_t> Pending(const std::string& route) const {
    for (size_t i = 0; i < http->requestCount(); ++i)
      if (!http->request(i).answered && RouteOf(http->request(i).url) == route) return i;
    return std::nullopt;
  }
  /// How many requests of `route` were sent.
  int Sent(const std::string& route) const {
    int n = 0;
    for (const auto& r : http->requests()) n += RouteOf(r.url) == route;
    return n;
  }
  /// The body of the last request of `route` ("" when none).
  std::string LastBody(const std::string& route) const {
    std::string body;
    for (const auto& r : http->requests())
      if (RouteOf(r.url) == route) body = r.body;
    return body;
  }
  /// Answers every pending request of `route` with `json`, then runs a frame.
  void Answer(const std::string& route, const std::string& json) {
    bool any = false;
    while (auto i = Pending(route)) {
      http->Respond(*i, 200, json);
      any = true;
    }
    EXPECT_TRUE(any) << "no request of " << route << " was waiting";
    t.Step();
  }
  /// Fails every pending request of `route`, then runs a frame.
  void Fail(const std::string& route, const std::string& error = "Couldn't connect to server") {
    while (auto i = Pending(route)) http->Fail(*i, error);
    t.Step();
  }
  /// Steps until the game view has loaded beside the menu.
  void WaitForViews() {
    ASSERT_TRUE(t.RunUntil([&] { return Views().isGameViewLoaded(); }, 5.0));
  }

  template <class T>
  T& The() {
    T* c = t.world.FindObjectOfType<T>(true);
    EXPECT_NE(c, nullptr);
    return *c;
  }
  AccountController& Account() { return The<AccountController>(); }
  Menu& TheMenu() { return The<Menu>(); }
  PopupManager& Popups() { return The<PopupManager>(); }
  ViewController& Views() { return The<ViewController>(); }
  Button& ButtonNamed(const std::string& name) {
    GameObject* o = t.world.Find(name, true);
    EXPECT_NE(o, nullptr) << name;
    return *o->GetComponent<Button>();
  }
  /// The text of an object by name, or by "name/child/..." below an object found by name.
  std::string TextOf(const std::string& path) {
    const auto slash = path.find('/');
    GameObject* o = t.world.Find(path.substr(0, slash), true);
    if (o && slash != std::string::npos) o = o->FindChild(path.substr(slash + 1));
    EXPECT_NE(o, nullptr) << path;
    auto* text = o ? o->GetComponent<Text>() : nullptr;
    return text ? text->text : std::string("<no text>");
  }
  bool Shown(const std::string& name) {
    GameObject* o = t.world.Find(name, true);
    return o && o->activeInHierarchy();
  }

  /// A profile answer with the given guest flag and level; other fields plain.
  static std::string Profile(const std::string& isGuest, int level = 0, int coins = 0, bool needsUpdate = false,
                             const std::string& name = "Guest4711") {
    return R"({"success":true,"session":"sess-1","username":")" + name + R"(","coins":)" + std::to_string(coins) +
           R"(,"goals":7,"is_guest":")" + isGuest + R"(","experience":40,"games_played":3,"time_played":"12m",)" +
           R"("rank":5,"previous_rank":6,"level":)" + std::to_string(level) +
           R"(,"current_skin":"","experience_display":"40 / 100","experience_percentage":0.4,"needs_update":)" +
           (needsUpdate ? "true" : "false") + R"(,"region_index":2})";
  }

  FakeHttpClient* http;  // owned by the world's services
  TestWorld t;
};

}  // namespace zf::test
