/*
 * Gives each parameterised test a database of its own, a server on it and a game client pointed at
 * that server. SetUp builds them in that order, and TearDown drops the client before it stops the
 * server. Account and PlayMatch send requests through that client.
 */
#pragma once
// A running service on a fresh database for each test, on SQLite and on PostgreSQL.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/api_routes.h"
#include "server_fixture.h"

namespace zf::test {

/// One PostgreSQL server for the whole test program, started on first use.
PostgresServer& SharedPostgres();

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  static constexpr const char* kMinVersion = "0.2.0";
  static constexpr const char* kCurrentVersion = "0.3.1";

  void SetUp() override {
    // The skip returns from SetUp before the server exists, which is why TearDown checks for null.
    if (GetParam() == "postgres" && !SharedPostgres().available())
      GTEST_SKIP() << "no PostgreSQL: " << SharedPostgres().whyUnavailable();
    url = TestDatabaseUrl(GetParam(), dir, GetParam() == "postgres" ? &SharedPostgres() : nullptr);
    std::vector<std::string> args = {"--min-version", kMinVersion, "--current-version", kCurrentVersion};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    server = std::make_unique<ServerProcess>(url, args);
    client = std::make_unique<GameClient>(server->backendPrefix());
  }

  void TearDown() override {
    client.reset();
    if (server) {
      EXPECT_EQ(server->Stop(), 0) << "a clean stop on SIGTERM\n" << server->Log();
    }
  }

  ProfileData Account(const std::string& device, const std::string& country = "English") {
    return client->Must(api::CREATE_OR_GET_ACCOUNT, AccountBody(device, kMinVersion, country));
  }

  MatchResult PlayMatch(const std::string& device, int red, int blue, int goals) {
    const MatchSession session = client->Must(api::START_BOT_MATCH, api::StartBotMatchBody(device));
    return client->Must(api::END_BOT_MATCH, api::EndBotMatchBody(device, session.match_id, red, blue, goals));
  }

  // Read in SetUp, so a derived fixture has to fill it before ServiceTest::SetUp runs.
  std::vector<std::string> extraArgs;
  // Declared before `server`, so it is destroyed after it and the SQLite file outlives the process
  // using it.
  TempDir dir;
  std::string url;
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<GameClient> client;
};

inline std::string DatabaseName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace zf::test
