// Many requests' writes at once: they share commits (a group on SQLite's writer, concurrent
// commits on PostgreSQL), yet every answered write counts exactly once, a refused one in the
// same commit undoes only itself, and a stop waits for the writes in flight.

#include <gmock/gmock.h>

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "backend.h"
#include "service_test_base.h"

namespace zf::test {
namespace {

// A match end's "success": true when it counted (the record writes it loosely; a refusal says false).
bool Counted(const nlohmann::json& answer) {
  return answer.contains("success") && (answer["success"] == "true" || answer["success"] == true);
}

class SharedCommitTest : public ServiceTest {
 protected:
  nlohmann::json Post(const std::string& route, const nlohmann::json& body, int* status = nullptr) {
    const auto a = RawPost(server->backendPort(), "/?request=" + route, body.dump());
    if (status) *status = a.status;
    auto j = nlohmann::json::parse(a.body, nullptr, false);
    if (!j.is_object()) {
      // No answer at all is the caller's to judge (a stop refuses new connections).
      if (a.status != 0) ADD_FAILURE() << route << " answered " << a.status << ": " << a.body.substr(0, 200);
      return nlohmann::json::object();
    }
    return j;
  }
  std::string StartMatch(const std::string& device) {
    return Post("start_bot_match", {{"device_id", device}, {"game_mode", "bot_match"}}).value("match_id", "");
  }
  nlohmann::json EndMatch(const std::string& device, const std::string& match, int goals) {
    return Post("end_bot_match", {{"device_id", device},
                                  {"game_mode", "bot_match"},
                                  {"match_id", match},
                                  {"red_score", "0"},
                                  {"blue_score", std::to_string(goals)},
                                  {"goals", std::to_string(goals)}});
  }
};

TEST_P(SharedCommitTest, EveryAnsweredWriteCountsOnceWhenManyShareACommit) {
  constexpr int kWriters = 8;
  constexpr int kMatches = 15;
  constexpr int kShared = 12;
  for (int w = 0; w < kWriters; ++w) Account("writer-" + std::to_string(w));
  Account("shared");
  // Matches of one device that every writer tries to end: exactly one end of each may count,
  // while the refused repeats run in the same commits.
  std::vector<std::string> shared;
  for (int i = 0; i < kShared; ++i) shared.push_back(StartMatch("shared"));

  std::atomic<int> sharedEnds{0}, failures{0};
  std::vector<int> goalsOf(kWriters, 0);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      const std::string device = "writer-" + std::to_string(w);
      for (int m = 0; m < kMatches; ++m) {
        const int goals = (w + m) % 3;
        const auto ended = EndMatch(device, StartMatch(device), goals);
        if (Counted(ended))
          goalsOf[static_cast<size_t>(w)] += goals;
        else
          ++failures;
        // Every writer races every other for the shared matches' ends.
        const std::string& match = shared[static_cast<size_t>((w + m) % kShared)];
        if (Counted(EndMatch("shared", match, 1))) ++sharedEnds;
      }
    });
  for (auto& t : writers) t.join();

  EXPECT_EQ(failures, 0) << server->Log();
  EXPECT_EQ(sharedEnds, kShared) << "each shared match ends once, however many tried";
  for (int w = 0; w < kWriters; ++w) {
    const ProfileData p = Account("writer-" + std::to_string(w));
    EXPECT_EQ(p.games_played, kMatches) << w;
    EXPECT_EQ(p.goals, goalsOf[static_cast<size_t>(w)]) << w;
  }
  const ProfileData s = Account("shared");
  EXPECT_EQ(s.games_played, kShared);
  EXPECT_EQ(s.goals, kShared);
  // The counts a rank is summed from (with the changes not yet folded in, on PostgreSQL) agree
  // with the accounts themselves.
  std::map<int64_t, int64_t> byAccounts, byCounts;
  for (const auto& r : QueryDb(url, "SELECT goals, COUNT(*) FROM accounts GROUP BY goals"))
    byAccounts[r.integer(0)] = r.integer(1);
  for (const auto& r :
       QueryDb(url,
               "SELECT goals, SUM(n) FROM (SELECT goals, accounts AS n FROM goal_counts UNION ALL "
               "SELECT goals, change AS n FROM goal_count_changes) AS t GROUP BY goals HAVING SUM(n) <> 0"))
    byCounts[r.integer(0)] = r.integer(1);
  EXPECT_EQ(byCounts, byAccounts);
  // And the background fold moves the changes into the counts themselves.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (QueryDb(url, "SELECT COUNT(*) FROM goal_count_changes").at(0).integer(0) > 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::map<int64_t, int64_t> folded;
  for (const auto& r : QueryDb(url, "SELECT goals, accounts FROM goal_counts WHERE accounts <> 0"))
    folded[r.integer(0)] = r.integer(1);
  EXPECT_EQ(folded, byAccounts);
}

TEST_P(SharedCommitTest, AStopWaitsForTheWritesInFlight) {
  for (int t = 0; t < 4; ++t) Account("stopper-" + std::to_string(t));
  std::mutex mutex;
  std::set<std::string> answered;
  std::atomic<bool> stop{false};
  std::atomic<int> count{0}, cutOff{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&, t] {
      while (!stop) {
        int status = 0;
        const auto body = Post("start_bot_match",
                               {{"device_id", "stopper-" + std::to_string(t)}, {"game_mode", "bot_match"}}, &status);
        if (status == 0) continue;  // refused at the door after the stop began: never started
        if (status != 200 || !body.is_object()) {
          ++cutOff;  // an answer that is not the record: a request broken off half way
          continue;
        }
        std::lock_guard lock(mutex);
        answered.insert(body.value("match_id", ""));
        ++count;
      }
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (count < 100 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server->Stop(), 0) << server->Log();
  stop = true;
  for (auto& t : senders) t.join();
  EXPECT_EQ(cutOff, 0);
  ASSERT_GE(answered.size(), 100u);
  std::set<std::string> stored;
  for (const auto& r : QueryDb(url, "SELECT id FROM matches")) stored.insert(r.text(0));
  for (const auto& id : answered) EXPECT_TRUE(stored.count(id)) << id << " was answered but is not stored";
  server.reset();
}

INSTANTIATE_TEST_SUITE_P(Databases, SharedCommitTest, ::testing::Values("sqlite", "postgres"), DatabaseName);

}  // namespace
}  // namespace zf::test
