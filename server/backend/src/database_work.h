#pragma once
// Where a request's database work runs, so that no request thread waits for the database.
//
// SQLite: a request runs on its request thread at once as long as it only reads; the first
// write transaction it begins hands it (whole, from the start: nothing was written yet) to the
// writer's thread. That thread runs the queued writes one after another inside one database
// transaction (a group, up to kMostInGroup) and commits once for all, then answers them: many
// requests' writes share one commit, and a request thread never waits for the writer.
//
// PostgreSQL: every request that touches the database is queued to a pool of threads, each
// with a connection of its own, so that up to `connections` requests wait for the database at
// once while the request threads go on; PostgreSQL flushes its log once for all the commits
// that wait at that moment, so many requests' writes share one flush.
//
// Either way a request is answered only after its work committed (or failed).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reply.h"

namespace zf::server {

class DatabaseWork {
 public:
  using Job = std::function<HttpReply()>;
  using Done = std::function<void(HttpReply)>;

  /// Most queued writes that share one SQLite commit.
  static constexpr size_t kMostInGroup = 64;
  /// Under load, how long a SQLite group waits for more writes before its commit.
  static constexpr std::chrono::microseconds kGroupWindow{1000};
  /// PostgreSQL: how often the goal counts' appended changes are folded into them.
  static constexpr std::chrono::milliseconds kFoldInterval{200};

  /// `connections`: PostgreSQL's pool of request connections (and threads).
  DatabaseWork(std::string url, size_t connections);
  /// Stops the threads. Work still queued is dropped unanswered (it was not committed).
  ~DatabaseWork();
  DatabaseWork(const DatabaseWork&) = delete;
  DatabaseWork& operator=(const DatabaseWork&) = delete;

  /// Runs `job` (a request's whole database work; it turns its own failures into answers) and
  /// gives its answer to `done`, on this thread or on one of the work's threads. `writes`: the
  /// job always writes, so on SQLite it goes to the writer at once.
  void Run(Job job, Done done, bool writes = false);

  /// The connections the service's pool needs for this work.
  static size_t PoolSize(const std::string& url, size_t requestThreads, size_t connections);

 private:
  struct Item {
    Job job;
    Done done;
  };
  void Queue(Job job, Done done);
  /// The next queued item: waiting for one (`wait`), else waiting until `until` at most (none:
  /// not at all). False when there is none, or at the stop.
  bool Take(Item& item, bool wait, std::chrono::steady_clock::time_point until = {});
  void Writer();  // SQLite: the writer's thread
  void Worker();  // PostgreSQL: one of the pool's threads
  void Folder();  // PostgreSQL: folds the goal counts' changes every kFoldInterval

  std::string url_;
  bool sqlite_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable stopped_;  // the folder's: a queued job never wakes it instead of a worker
  std::deque<Item> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zf::server
