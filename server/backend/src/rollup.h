#pragma once
// The dashboard's figures, rolled up in the background from the events and the bot matches into
// small per-day tables (players, their active days, figures by version and platform, events by
// name), so the dashboard reads a few hundred rows whatever the number of events, and the
// game's requests never wait for it. Several processes on one database take turns: each
// step re-reads how far the figures are inside its write transaction.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "database.h"

namespace zf::server {

class Rollup {
 public:
  /// Starts the background thread on its own connection to `databaseUrl`: every `everySeconds`
  /// it rolls up what happened until `lagSeconds` ago.
  Rollup(std::string databaseUrl, int everySeconds, int lagSeconds);
  ~Rollup();
  Rollup(const Rollup&) = delete;
  Rollup& operator=(const Rollup&) = delete;

  /// Rolls up everything before `until` (Unix seconds) in steps of bounded size. Throws DbError.
  static void RollUpUntil(Connection& c, int64_t until);

  /// Events (or matches) one step reads at most, unless they all fall in one second.
  static constexpr int64_t kStepRows = 5000;
  /// The longest stretch of time one step covers.
  static constexpr int64_t kStepSeconds = 3600;

 private:
  std::string url_;
  int everySeconds_, lagSeconds_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zf::server
