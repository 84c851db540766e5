// A player's first evenings against the real backend service (server/backend) on SQLite,
// through the game's own views and HTTP client: a new device gets a guest account, plays a bot
// match, is asked to rename and renames, sees its coins and level, dresses in the closet and
// wears it in the next match, finds itself on the leaderboard, rates four stars and sends
// feedback. Skipped when the service's binary has not been built.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "backend/account_controller.h"
#include "backend/closet.h"
#include "backend/leaderboard.h"
#include "backend/menu.h"
#include "backend/rating.h"
#include "endpoints/backend_config.h"
#include "engine/ui.h"
#include "rules/account_storage.h"
#include "runner/headless_app.h"
#include "runtime/net/fake_http_client.h"
#include "support/loopback.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

namespace fs = std::filesystem;

/// The service's binary: $ZANFARA_SERVER, else where the build puts it.
std::string ServerBinary() {
  if (const char* env = std::getenv("ZANFARA_SERVER"); env && *env) return env;
  for (const char* rel : {"zanfara-server", "server/backend/zanfara-server"}) {
    const fs::path p = fs::path(ZF_BINARY_DIR) / rel;
    if (fs::exists(p)) return p.string();
  }
  return {};
}

/// The service on 127.0.0.1 with a database in a fresh folder, stopped by its process id.
/// Its arguments are "--host 127.0.0.1 --backend-port {port} --collector-port off --rate-limit 0
/// --least-match-seconds 0 --max-goals-per-minute 0 --database sqlite:{dir}/backend.db" unless
/// $ZANFARA_SERVER_ARGS gives others ({port} and {dir} are filled in). A headless match plays its
/// clock in a fraction of a second, so the checks of a result's real length are off here.
class Server {
 public:
  Server(const std::string& binary, const fs::path& dir) : port_(test::FreePort()) {
    std::string args = std::getenv("ZANFARA_SERVER_ARGS")
                           ? std::getenv("ZANFARA_SERVER_ARGS")
                           : "--host 127.0.0.1 --backend-port {port} --collector-port "
                             "off --rate-limit 0 --least-match-seconds 0 --max-goals-per-minute 0 "
                             "--database sqlite:{dir}/backend.db";
    auto fill = [&](const std::string& key, const std::string& value) {
      for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), value);
    };
    fill("{port}", std::to_string(port_));
    fill("{dir}", dir.string());
    std::vector<std::string> argv{binary};
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> c;
      for (auto& a : argv) c.push_back(a.data());
      c.push_back(nullptr);
      const std::string log = (dir / "server.log").string();
      if (FILE* f = std::freopen(log.c_str(), "w", stdout)) ::dup2(::fileno(f), 2);
      ::execv(binary.c_str(), c.data());
      std::_Exit(127);
    }
    // A loaded machine (the whole suite at once) can take a while to start it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end && !test::PortAccepts(port_)) ::usleep(50 * 1000);
  }
  ~Server() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(50 * 1000);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  bool up() const { return test::PortAccepts(port_); }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

/// A new player's first evenings through the account's views, on whatever backend the
/// fixture below gives the app.
class AccountJourney : public ::testing::Test {
 protected:
  /// The scripted client: records like the fake and lets the fixture answer before delivering.
  class PumpedClient final : public IHttpClient {
   public:
    explicit PumpedClient(AccountJourney& journey) : journey_(journey) {}
    void PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
                 HttpCallback callback) override {
      journey_.scripted_.PostRaw(url, body, headers, std::move(callback));
    }
    void PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) override {
      journey_.scripted_.PostForm(url, fields, std::move(callback));
    }
    void Poll() override { journey_.Pump(); }
    int pendingCount() const override { return journey_.scripted_.pendingCount(); }

   private:
    AccountJourney& journey_;
  };

  void TearDown() override {
    app_.reset();
    server_.reset();
    BackendConfig::SetAppBaseUrl("");
    AccountStorage::username = "Guest";
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  void Boot(bool network) {
    HeadlessOptions o;
    o.gameTime = 20;
    o.network = network;
    app_ = std::make_unique<HeadlessApp>(o);
    if (!network) {
      // The scripted backend answers inside the client's Poll, so it answers during matches too.
      auto scripted = std::make_unique<PumpedClient>(*this);
      app_->world().services().http = scripted.get();
      app_->services().http = std::move(scripted);
    }
    ASSERT_TRUE(app_->Boot());
  }
  /// The steps of the journey; fails at the first one the player could not take.
  void PlayTheFirstEvenings();
  /// The scripted backend answers here, once per frame, in the HTTP client's Poll.
  virtual void Pump() {}

  /// Frames until `done` holds, at most `seconds` of wall-clock time (the service is real).
  bool Until(const std::function<bool()>& done, double seconds = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      app_->Frame();
    }
    return true;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app_->Frame();
  }
  template <class T>
  T& The() {
    return *app_->world().FindObjectOfType<T>(true);
  }
  Button& ButtonNamed(const std::string& name) { return *app_->world().Find(name, true)->GetComponent<Button>(); }
  void Type(const std::string& field, const std::string& text) {
    auto* input = app_->world().Find(field, true)->GetComponent<InputField>();
    input->OnPointerClick({});
    input->SetText("");
    app_->services().input.Type(text);
    Frames(1);
  }
  const std::string& Shown() { return The<PopupManager>().shownPage(); }

  fs::path dir_;
  std::unique_ptr<Server> server_;
  FakeHttpClient scripted_;
  std::unique_ptr<HeadlessApp> app_;
};

/// Against the real service, started for the test on SQLite in a fresh folder.
class AccountEndToEnd : public AccountJourney {
 protected:
  void SetUp() override {
    const std::string binary = ServerBinary();
    if (binary.empty()) GTEST_SKIP() << "the backend service (zanfara-server) is not built; set ZANFARA_SERVER";
    dir_ = fs::temp_directory_path() / ("zf-account-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    server_ = std::make_unique<Server>(binary, dir_);
    ASSERT_TRUE(server_->up()) << "the service did not answer; see " << (dir_ / "server.log");
    BackendConfig::SetAppBaseUrl("http://127.0.0.1:" + std::to_string(server_->port()) + "/");
    Boot(true);
  }
};

TEST_F(AccountEndToEnd, AGuestPlaysRenamesDressesRatesAndRanks) { PlayTheFirstEvenings(); }

/// The service as above, for headless matches that each start as a new device.
class HeadlessWithService : public AccountJourney {
 protected:
  void SetUp() override {
    const std::string binary = ServerBinary();
    if (binary.empty()) GTEST_SKIP() << "the backend service (zanfara-server) is not built; set ZANFARA_SERVER";
    dir_ = fs::temp_directory_path() / ("zf-headless-service-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    server_ = std::make_unique<Server>(binary, dir_);
    ASSERT_TRUE(server_->up()) << "the service did not answer; see " << (dir_ / "server.log");
    BackendConfig::SetAppBaseUrl("http://127.0.0.1:" + std::to_string(server_->port()) + "/");
  }
  /// One seed's match as a fresh process plays it: its report, the new account's name as "USER".
  std::string Play() {
    AccountStorage::username = "Guest";
    HeadlessOptions o;
    o.seed = 3;
    o.gameTime = 60;
    HeadlessApp app(o);
    EXPECT_TRUE(app.Boot());
    std::string report = FormatReport(app.PlayBotMatch(), true);
    const std::string name = AccountStorage::username;
    EXPECT_NE(name, "Guest") << "the service gave the new device an account";
    for (size_t at; (at = report.find("\"" + name + "\"")) != std::string::npos;)
      report.replace(at, name.size() + 2, "\"USER\"");
    return report;
  }
};

// The service's answers come after a millisecond or more, at whatever moment of the frames:
// the headless client hands each to the frame after its request, so the match, its frames and
// the coins it reports are the same every time (they used to vary with the moments: the frames
// a report counts while waiting for the match's closing answer, the avatar dressed by the
// opening one).
TEST_F(HeadlessWithService, ASeedPlaysTheSameMatchWheneverTheServiceAnswers) {
  const std::string first = Play();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Play(), first);
  EXPECT_EQ(first.find("\"coins\":\"\""), std::string::npos)
      << "the closing answer's coins are in the report: " << first;
}

/// Against a backend played by the test that keeps the little state the journey needs (guest
/// flag, name, games, the worn hair), so the journey runs wherever the service is not built.
class ScriptedAccountJourney : public AccountJourney {
 protected:
  void SetUp() override { Boot(false); }
  void Pump() override {
    using nlohmann::json;
    for (size_t i = 0; i < scripted_.requestCount(); ++i) {
      const FakeHttpRequest& r = scripted_.request(i);
      if (r.answered) continue;
      const std::string route = r.url.substr(r.url.find("?request=") + 9);
      const json body = json::parse(r.body.empty() ? "{}" : r.body);
      json out{{"success", true}};
      if (route == "create_or_get_account") {
        out = {
            {"session", "s-1"},       {"username", name_}, {"coins", games_ * 10},    {"is_guest", guest_ ? "1" : "0"},
            {"games_played", games_}, {"level", games_},   {"experience", games_ * 5}};
      } else if (route == "start_bot_match") {
        out = {{"success", "1"}, {"match_id", "m-" + std::to_string(games_)}};
      } else if (route == "end_bot_match") {
        ++games_;
        out = {{"success", "1"}, {"match_id", body.value("match_id", "")}, {"coins", 10}, {"xp", 5}};
      } else if (route == "change_username") {
        guest_ = false;
        name_ = body.value("username", "");
        out = {{"success", true}, {"new_username", name_}, {"message", "Welcome, " + name_}};
      } else if (route == "get_equipped_items") {
        out = {{"success", true}, {"equipped_items", json::array({{{"type", "Hair"}, {"filename", hair_}}})}};
      } else if (route == "get_items") {
        json items = json::array();
        int id = 1;
        for (const char* variant : {"Hair_Short", "Hair_Afro"})
          items.push_back({{"id", id++},
                           {"type", "Hair"},
                           {"filename", variant},
                           {"name", variant},
                           {"equipped", hair_ == variant}});
        out = {{"success", true}, {"items", items}};
      } else if (route == "equip_item&debug=true") {
        hair_ = body.value("item_id", "") == "2" ? "Hair_Afro" : "Hair_Short";
        out = {{"success", true}, {"message", hair_ + " equipped."}, {"equipped", true}};
      } else if (route == "get_goals_leaderboard_alltime_v2") {
        out = {{"success", true},
               {"leaderboard", json::array({{{"username", name_}, {"is_me", true}, {"goals", 3}}})},
               {"my_position", 1}};
      } else if (route == "account_storage_search") {
        out = {{"success", true}, {"value", false}};
      }
      scripted_.Respond(i, 200, out.dump());
    }
    scripted_.Poll();
  }
  bool guest_ = true;
  int games_ = 0;
  std::string name_ = "Guest123";
  std::string hair_ = "Hair_Short";
};

TEST_F(ScriptedAccountJourney, AGuestPlaysRenamesDressesRatesAndRanks) { PlayTheFirstEvenings(); }

void AccountJourney::PlayTheFirstEvenings() {
  AccountController& account = The<AccountController>();
  ASSERT_TRUE(Until([&] { return !account.session.empty(); })) << "a new device gets an account";
  EXPECT_EQ(account.is_guest, "1");
  EXPECT_EQ(AccountStorage::username, account.username);

  const MatchReport first = app_->PlayBotMatch();
  ASSERT_TRUE(first.returnedToMenu);
  ASSERT_TRUE(Until([&] { return Shown() == "ChangeUsername"; })) << "a guest who played must rename";
  EXPECT_TRUE(account.mustChangeUsername);
  ASSERT_TRUE(Until([&] { return account.games_played >= 1; })) << "the profile is reloaded after the match";
  EXPECT_GT(account.coins + account.experience, 0) << "the match paid something";

  const std::string name = "Tester" + std::to_string(::getpid() % 100000);
  Type("UsernameInput", name);
  ButtonNamed("ConfirmUsernameButton").Click();
  ASSERT_TRUE(Until([&] { return AccountStorage::username == name; })) << "renamed, and the profile reloaded";
  EXPECT_EQ(account.is_guest, "0");
  EXPECT_FALSE(account.mustChangeUsername);
  Frames(2);
  EXPECT_EQ(app_->world().Find("Username", true)->GetComponent<Text>()->text, name);
  EXPECT_EQ(app_->world().Find("Level", true)->GetComponent<Text>()->text, std::to_string(account.level + 1));

  // The closet: a hair that is not worn yet and that the account's level reaches (a locked
  // card shows its level and is not worn).
  ButtonNamed("ClosetButton").Click();
  ClosetContent& closet = The<ClosetContent>();
  ASSERT_TRUE(Until([&] { return !closet.contentHolder->children().empty(); })) << "the hair items are listed";
  GameObject* chosen = nullptr;
  for (GameObject* card : closet.contentHolder->children())
    if (card->FindChild("Content")->GetComponent<Button>()->interactable &&
        !card->FindChild("Content/Lock")->activeSelf())
      chosen = card;
  ASSERT_NE(chosen, nullptr) << "some hair is not worn";
  const std::string itemName = chosen->FindChild("Content/ItemName")->GetComponent<Text>()->text;
  chosen->FindChild("Content")->GetComponent<Button>()->Click();
  const std::string variant = account.equipped_items[0].filename;
  ASSERT_FALSE(variant.empty());
  Frames(30);
  The<ViewController>().SetView("Menu");
  // Back in the menu, a named user who played and never saw the prompt is asked for a rating.
  ASSERT_TRUE(Until([&] { return Shown() == "Rating"; })) << "shown instead: \"" << Shown() << "\"";
  ButtonNamed("Star4").Click();
  ButtonNamed("RateButton").Click();
  ASSERT_EQ(Shown(), "Feedback");
  Type("FeedbackInput", "Fun, needs more maps");
  ButtonNamed("SendFeedbackButton").Click();
  ASSERT_TRUE(Until([&] { return Shown().empty(); })) << "the backend stored the feedback";

  const MatchReport second = app_->PlayBotMatch();
  ASSERT_TRUE(second.returnedToMenu);
  int worn = 0;
  for (GameObject* o : app_->world().FindObjectsWithTag("Hair", true))
    if (o->scene() == "Game") {
      EXPECT_EQ(o->activeSelf(), o->name == variant) << o->name;
      worn += o->activeSelf();
    }
  EXPECT_EQ(worn, 1) << "the match avatar wore " << itemName;

  // The leaderboard lists the user with their own colour.
  ButtonNamed("LeaderboardButton").Click();
  Leaderboard& board = The<Leaderboard>();
  ASSERT_TRUE(Until([&] { return !board.contentHolder[board.contentView]->children().empty(); }));
  bool found = false;
  for (GameObject* row : board.contentHolder[board.contentView]->children())
    if (row->FindChild("Username")->GetComponent<Text>()->text == name) {
      found = true;
      EXPECT_EQ(row->FindChild("Background")->GetComponent<Image>()->color, board.playerItemColor);
    }
  EXPECT_TRUE(found) << name << " on the leaderboard";
}

}  // namespace
}  // namespace zf
