#include "database_work.h"

#include <spdlog/spdlog.h>

#include "database.h"

namespace zf::server {

namespace {
// A job that throws anyway (it should answer its own failures) gets the general answer.
HttpReply RunJob(const DatabaseWork::Job& job) {
  try {
    return job();
  } catch (const std::exception& e) {
    spdlog::error("database work failed: {}", e.what());
  }
  return InternalError();
}
}  // namespace

DatabaseWork::DatabaseWork(std::string url, size_t connections) : url_(std::move(url)), sqlite_(IsSqliteUrl(url_)) {
  if (sqlite_) {
    threads_.emplace_back([this] { Writer(); });
    return;
  }
  for (size_t i = 0; i < std::max<size_t>(connections, 1); ++i) threads_.emplace_back([this] { Worker(); });
  threads_.emplace_back([this] { Folder(); });
}

DatabaseWork::~DatabaseWork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  stopped_.notify_all();
  for (auto& t : threads_) t.join();
}

size_t DatabaseWork::PoolSize(const std::string& url, size_t requestThreads, size_t connections) {
  // SQLite: a connection for each request thread's reads and one for the writer's thread.
  return IsSqliteUrl(url) ? requestThreads + 1 : std::max<size_t>(connections, 1);
}

void DatabaseWork::Run(Job job, Done done, bool writes) {
  if (!sqlite_ || writes) return Queue(std::move(job), std::move(done));
  HttpReply reply;
  try {
    InlineReadsOnly readsHere;
    reply = RunJob(job);
  } catch (const WriteElsewhere&) {
    // Everything before the write only read: the writer runs the whole request again.
    return Queue(std::move(job), std::move(done));
  }
  done(std::move(reply));
}

void DatabaseWork::Queue(Job job, Done done) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(job), std::move(done)});
  }
  queued_.notify_one();
}

bool DatabaseWork::Take(Item& item, bool wait, std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  if (wait) queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
  if (!wait && until != std::chrono::steady_clock::time_point{})
    queued_.wait_until(lock, until, [this] { return stopping_ || !queue_.empty(); });
  if (stopping_ || queue_.empty()) return false;
  item = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void DatabaseWork::Worker() {
  Item item;
  while (Take(item, true)) {
    item.done(RunJob(item.job));
    item = Item{};
  }
}

void DatabaseWork::Folder() {
  std::unique_ptr<Connection> c;
  bool failing = false;
  std::unique_lock lock(mutex_);
  while (!stopped_.wait_for(lock, kFoldInterval, [this] { return stopping_; })) {
    lock.unlock();
    try {
      if (!c || !c->healthy()) c = Connect(url_);
      FoldGoalCounts(*c);
      if (failing) spdlog::info("folding the goal counts again");
      failing = false;
    } catch (const DbError& e) {
      // The database is away or busy: the changes wait for the next round, and ranks count
      // them meanwhile. Said once, not every round.
      if (!failing) spdlog::warn("folding the goal counts failed (tried again every round): {}", e.what());
      failing = true;
      c.reset();
    }
    lock.lock();
  }
}

void DatabaseWork::Writer() {
  std::vector<Item> members;
  std::vector<HttpReply> replies;
  size_t lastGroup = 0;
  for (;;) {
    members.clear();
    replies.clear();
    {
      Item first;
      if (!Take(first, true)) return;
      members.push_back(std::move(first));
    }
    try {
      SqliteWriteGroup group(url_);
      // Whatever was queued meanwhile joins the group, so one commit serves them all. Under
      // load (the last group had company) the group also waits up to kGroupWindow for more:
      // fewer, larger commits write the pages that every write touches once for many.
      const auto until =
          lastGroup > 1 ? std::chrono::steady_clock::now() + kGroupWindow : std::chrono::steady_clock::time_point{};
      for (size_t i = 0;; ++i) {
        replies.push_back(RunJob(members[i].job));
        if (!group.intact()) throw DbError("SQLite ended the transaction of a group of writes");
        Item next;
        if (members.size() >= kMostInGroup || !Take(next, false, until)) break;
        members.push_back(std::move(next));
      }
      group.Commit();
    } catch (const DbError& e) {
      // Nothing of the group is kept: none of its members may be told that it was.
      spdlog::error("a group of {} writes failed: {}", members.size(), e.what());
      replies.assign(members.size(), InternalError());
    }
    lastGroup = members.size();
    for (size_t i = 0; i < members.size(); ++i) members[i].done(std::move(replies[i]));
  }
}

}  // namespace zf::server
