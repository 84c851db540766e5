#pragma once
// Runs the real service for a test: zanfara-server on free loopback ports with its database
// in a temporary folder (or on a PostgreSQL server started by the test), stopped by its
// process id. The game's own request service talks to it over real HTTP.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/api_service.h"
#include "database.h"
#include "engine/engine.h"
#include "runtime/core/settings_store.h"
#include "runtime/net/curl_http_client.h"
#include "support/loopback.h"

namespace zf::test {

/// A temporary folder removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// What a raw HTTP exchange gave.
struct RawAnswer {
  int status = 0;  // 0: no answer
  std::string body;
  std::string head;      // the status line and headers
  bool sentAll = false;  // every byte of the request went out
  /// The value of header `name` (matched without regard to case), or "".
  std::string Header(const std::string& name) const;
};
/// Sends `request` (a whole HTTP/1.1 request text) to 127.0.0.1:`port` and reads the answer
/// until the server closes.
RawAnswer RawExchange(int port, const std::string& request);
/// A POST of `body` to `target` with Connection: close.
RawAnswer RawPost(int port, const std::string& target, const std::string& body,
                  const std::string& contentType = "application/json");
RawAnswer RawGet(int port, const std::string& target, const std::string& extraHeaders = "");

/// One zanfara-server process.
class ServerProcess {
 public:
  /// Starts the service on `databaseUrl` with the extra flags and (unless told not to) waits
  /// until both ports answer.
  /// `fileLimit` > 0 starts it with that many open files at most (soft and hard limit).
  ServerProcess(std::string databaseUrl, std::vector<std::string> extraArgs = {}, bool waitUntilReady = true,
                int fileLimit = 0);
  /// Waits until both ports answer; a failure when the process exits or stays silent.
  void WaitUntilReady();
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int backendPort() const { return backendPort_; }
  int collectorPort() const { return collectorPort_; }
  /// Served only when the test passes --dashboard-password-hash.
  int dashboardPort() const { return dashboardPort_; }
  std::string backendPrefix() const { return "http://127.0.0.1:" + std::to_string(backendPort_) + "/?request="; }
  std::string collectorPrefix() const { return "http://127.0.0.1:" + std::to_string(collectorPort_) + "/?request="; }
  bool running() const { return pid_ > 0; }

  /// SIGTERM and wait; returns the exit status (-1 when it had to be killed).
  int Stop();
  /// SIGKILL and wait.
  void Kill();
  /// Starts it again on the same ports and database.
  void Restart();
  /// The service's log so far.
  std::string Log() const;

 private:
  void Launch();
  std::string databaseUrl_;
  std::vector<std::string> extraArgs_;
  TempDir logDir_;
  int backendPort_ = 0;
  int collectorPort_ = 0;
  int dashboardPort_ = 0;
  int pid_ = -1;
  int portRetries_ = 3;
  int fileLimit_ = 0;
};

/// A PostgreSQL server in a temporary folder, run as the "postgres" system user when the test
/// runs as root (PostgreSQL refuses root). Absent binaries leave available() false.
class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  bool available() const { return pid_ > 0; }
  const std::string& whyUnavailable() const { return why_; }
  /// A URL for a new, empty database named `name`.
  std::string CreateDatabase(const std::string& name);

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  int pid_ = -1;
  std::string why_;
};

/// The game's side: a world with the real curl HTTP client and the request service, pointed
/// at a server. Call() sends one route and steps frames until its answer arrives.
class GameClient {
 public:
  explicit GameClient(const std::string& requestPrefix);
  ~GameClient();

  template <class T>
  struct Answer {
    std::optional<T> record;
    std::string error;
    bool answered = false;
  };

  template <class T>
  Answer<T> Call(const api::Route<T>& route, std::string body) {
    auto answer = std::make_shared<Answer<T>>();
    APIService::Instance(world).MakeRequest(
        route,
        [answer](std::optional<T> record, const std::string& error) {
          answer->record = std::move(record);
          answer->error = error;
          answer->answered = true;
        },
        std::move(body));
    PumpUntil([&] { return answer->answered; });
    return *answer;
  }

  /// The record of a call that must succeed at the transport level.
  template <class T>
  T Must(const api::Route<T>& route, std::string body) {
    auto a = Call(route, std::move(body));
    EXPECT_TRUE(a.record.has_value()) << route.name << ": " << a.error;
    return a.record.value_or(T{});
  }

  /// POSTs a form as the analytics posts do; returns the HTTP status (0 when unanswered).
  int PostForm(const std::string& url, const HttpFields& fields);

  void PumpUntil(const std::function<bool()>& done);

  CurlHttpClient http;
  MemorySettingsStore settings;
  World world;  // destroyed before the client it uses
};

/// A fresh database URL for one test: SQLite in `dir`, or a new database on `pg`.
std::string TestDatabaseUrl(const std::string& kind, const TempDir& dir, PostgresServer* pg);

/// Rows of `sql` on the service's database, through the service's own storage layer.
std::vector<server::Row> QueryDb(const std::string& url, const std::string& sql,
                                 const std::vector<server::Param>& params = {});

/// Every row of every table, as text: equal before and after means nothing changed.
std::string DumpDb(const std::string& url);

/// The body of "create_or_get_account" for a desktop device.
std::string AccountBody(const std::string& deviceId, const std::string& version = "0.1.0",
                        const std::string& country = "English");

}  // namespace zf::test
