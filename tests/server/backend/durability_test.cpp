// Answered writes survive a kill -9; several service processes on one PostgreSQL share state.

#include <gmock/gmock.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "catalogue.h"
#include "service_test_base.h"

namespace zf::test {
namespace {

// Checks what the service keeps in its database when its process dies or when two processes use
// it. In the burst test, writer threads note each account the service confirmed, the process is
// killed while they are still sending, and after a restart the notes are compared with the rows in
// the database. The other test sends the steps of one player's session alternately to two
// processes on a single PostgreSQL database, so a step succeeds only if it sees what the other
// process stored.
class DurabilityTest : public ServiceTest {};

TEST_P(DurabilityTest, KillDuringABurstOfWritesLosesNoAnsweredWrite) {
  std::mutex mutex;
  std::map<std::string, std::string> answered;  // device -> session
  std::atomic<bool> stop{false};
  std::atomic<int> count{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 6; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        // Thread and counter make each name unique, such as burst-2-17, so each request asks for a
        // new account and the map grows by one entry per counted answer.
        const std::string device = "burst-" + std::to_string(t) + "-" + std::to_string(i);
        const auto a = RawPost(server->backendPort(), "/?request=create_or_get_account", AccountBody(device));
        if (a.status != 200) continue;  // cut off by the kill: not answered, so not promised
        // With exceptions off, a body that does not parse becomes a discarded value, which the
        // object check below skips.
        const auto body = nlohmann::json::parse(a.body, nullptr, false);
        if (!body.is_object()) continue;
        std::lock_guard lock(mutex);
        answered[device] = body.value("session", "");
        ++count;
      }
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (count < 300 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The kill comes before the stop flag so that the writers are still sending when the process
  // dies; their later requests fail and are not recorded.
  server->Kill();
  stop = true;
  // After the joins no writer is left, so the map is read below without the lock.
  for (auto& t : writers) t.join();

  ASSERT_GE(answered.size(), 300u) << "writes answered before the kill\n" << server->Log();
  server->Restart();
  for (const auto& [device, session] : answered) {
    const auto rows = QueryDb(url, "SELECT session FROM accounts WHERE device_id = $1", {device});
    ASSERT_EQ(rows.size(), 1u) << device << " was answered but is gone";
    EXPECT_EQ(rows[0].text(0), session);
  }
  // For the soak script (server/backend/bench/durability_runs.sh), which adds these up.
  std::cout << "durability: " << answered.size() << " answered writes, all found after the kill\n";
  // And the service serves them again with the same session.
  const auto& [someDevice, someSession] = *answered.begin();
  EXPECT_EQ(Account(someDevice).session, someSession);
}

INSTANTIATE_TEST_SUITE_P(Databases, DurabilityTest, ::testing::Values("sqlite", "postgres"), DatabaseName);

TEST(TwoProcessesTest, ShareAccountsOnOnePostgres) {
  if (!SharedPostgres().available()) GTEST_SKIP() << "no PostgreSQL: " << SharedPostgres().whyUnavailable();
  const std::string url = SharedPostgres().CreateDatabase("zf_two_processes");
  // Both start together: the schema is made once.
  ServerProcess a(url, {}, false);
  ServerProcess b(url, {}, false);
  // Waiting starts only once both processes are launched, so that their startups can overlap on
  // the empty database.
  a.WaitUntilReady();
  b.WaitUntilReady();
  GameClient onA(a.backendPrefix());
  GameClient onB(b.backendPrefix());

  const ProfileData made = onA.Must(api::CREATE_OR_GET_ACCOUNT, AccountBody("roaming"));
  const ProfileData seen = onB.Must(api::CREATE_OR_GET_ACCOUNT, AccountBody("roaming"));
  EXPECT_EQ(seen.session, made.session);
  EXPECT_EQ(seen.username, made.username);

  const MatchSession match = onA.Must(api::START_BOT_MATCH, api::StartBotMatchBody("roaming"));
  const MatchResult ended = onB.Must(api::END_BOT_MATCH, api::EndBotMatchBody("roaming", match.match_id, 0, 2, 2));
  EXPECT_EQ(ended.success, "true") << "a match started on one process ends on the other";
  const MatchResult again = onA.Must(api::END_BOT_MATCH, api::EndBotMatchBody("roaming", match.match_id, 0, 2, 2));
  EXPECT_EQ(again.success, "false") << "and only once across both";
  // The total is 2, not 4: the repeated end of the match added no goals.
  EXPECT_EQ(onA.Must(api::CREATE_OR_GET_ACCOUNT, AccountBody("roaming")).goals, 2);

  const auto renamed = onB.Must(api::CHANGE_USERNAME, api::ChangeUsernameBody(made.session, "Roamer"));
  EXPECT_TRUE(renamed.success);
  const ProfileData other = onA.Must(api::CREATE_OR_GET_ACCOUNT, AccountBody("second"));
  // The name differs only in case from the one taken through the other process, and is refused.
  EXPECT_FALSE(onA.Must(api::CHANGE_USERNAME, api::ChangeUsernameBody(other.session, "roamer")).success);
  const auto steps = QueryDb(url, "SELECT COUNT(*), MAX(version) FROM schema_version").at(0);
  EXPECT_GE(steps.integer(1), 5);
  // Were one of five steps recorded twice, the count would be 6 against a highest version of 5.
  EXPECT_EQ(steps.integer(0), steps.integer(1)) << "each step once, though both processes ran the migrations";
  EXPECT_EQ(QueryDb(url, "SELECT COUNT(*) FROM items").at(0).integer(0),
            static_cast<int64_t>(std::size(server::CATALOGUE)));
  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
}

}  // namespace
}  // namespace zf::test
