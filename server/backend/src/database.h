#pragma once
// The service's storage: one SQL dialect written once for SQLite (the embedded default) and
// PostgreSQL (for several service processes on one database). Statements use $1, $2, ...
// placeholders and are prepared once per connection; values are always bound, never spliced
// into the text. Times are stored as Unix seconds, so no date function of either database is
// needed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zf::server {

/// A failure of the database. Its text is for the service's log, never for a client.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Dialect { Sqlite, Postgres };

/// One bound value: text or a 64-bit integer.
struct Param {
  Param(std::string_view value) : text(value) {}                                          // NOLINT: implicit on purpose
  Param(const std::string& value) : text(value) {}                                        // NOLINT
  Param(const char* value) : text(value) {}                                               // NOLINT
  Param(int64_t value) : text(std::to_string(value)), isInteger(true), integer(value) {}  // NOLINT
  Param(int value) : Param(static_cast<int64_t>(value)) {}                                // NOLINT
  std::string text;
  bool isInteger = false;
  int64_t integer = 0;
};

/// One result row, every column as text (NULL as empty text).
struct Row {
  std::vector<std::string> columns;
  const std::string& text(size_t i) const { return columns.at(i); }
  int64_t integer(size_t i) const;
};

class Connection {
 public:
  virtual ~Connection() = default;
  /// Runs one statement with `params` bound to $1.. and returns its rows (none for a write
  /// without RETURNING). Throws DbError.
  virtual std::vector<Row> Query(std::string_view sql, const std::vector<Param>& params = {}) = 0;
  /// Runs statements without parameters (schema changes). Throws DbError.
  virtual void Script(std::string_view sql) = 0;
  /// Opens a transaction; `write` takes the write lock at once where the database has one, so
  /// two writers never deadlock on an upgrade.
  virtual void Begin(bool write) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  virtual Dialect dialect() const = 0;
  /// False once the connection is lost; the pool then opens a new one.
  virtual bool healthy() const { return true; }
};

/// SQLite only: once a commit leaves the write-ahead log past this size, the log is moved into
/// the database and emptied (a checkpoint that holds this process's writes while it waits for
/// older readers and syncs the database); it is also the size the log file is cut back to.
/// Larger means fewer such pauses and a larger log.
inline constexpr uint64_t kDefaultWalCheckpointBytes = 64 << 20;
void SetWalCheckpointBytes(uint64_t bytes);

/// Opens a connection for `url`: "sqlite:PATH" (or "sqlite://PATH") or "postgresql://..." /
/// "postgres://..." (a libpq connection URI). Throws DbError.
std::unique_ptr<Connection> Connect(const std::string& url);

/// A transaction that rolls back unless committed.
class Transaction {
 public:
  Transaction(Connection& c, bool write) : c_(c) { c_.Begin(write); }
  ~Transaction() {
    if (!done_) c_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    c_.Commit();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

/// Connections shared by the service's threads; one thread uses a connection at a time.
class ConnectionPool {
 public:
  ConnectionPool(std::string url, size_t size);
  ~ConnectionPool();

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(&pool), c_(std::move(c)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease();
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_.get(); }
    /// The connection failed in a way that may have broken it: it is closed, not reused.
    void Discard() { broken_ = true; }

   private:
    ConnectionPool* pool_;
    std::unique_ptr<Connection> c_;
    bool broken_ = false;
  };

  /// Waits for a free connection (opening a new one when one was discarded). Throws DbError.
  Lease Borrow();
  const std::string& url() const { return url_; }

 private:
  void Return(std::unique_ptr<Connection> c, bool broken);
  std::string url_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  size_t open_ = 0;
  size_t size_;
  // SQLite only: moves the write-ahead log into the database off the request path, so no
  // request waits for the checkpoint's fsync, and cuts the log back whenever it grew long.
  std::thread checkpointer_;
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  std::atomic<bool> stopping_{false};
};

/// Thrown by a SQLite write transaction begun on a thread inside an InlineReadsOnly scope: the
/// work is to be run again by the writer (DatabaseWork). Not a std::exception, so the routes'
/// error handling lets it through; nothing was written when it is thrown.
struct WriteElsewhere {};

/// While alive, SQLite write transactions begun on this thread throw WriteElsewhere instead of
/// waiting for the writer: a request thread runs a request's reads at once and hands the
/// requests that write to the writer's thread.
class InlineReadsOnly {
 public:
  InlineReadsOnly();
  ~InlineReadsOnly();
  InlineReadsOnly(const InlineReadsOnly&) = delete;
  InlineReadsOnly& operator=(const InlineReadsOnly&) = delete;

 private:
  bool outer_;
};

struct SqliteWriter;

/// SQLite only: many requests' writes in one database transaction, run one after another on
/// the thread that holds the group. While it is alive, every transaction that this thread's
/// connections to the same file begin runs inside it on the writer's connection: a write
/// transaction is a savepoint (its rollback undoes only its own work) and its Commit only
/// releases the savepoint. Nothing is durable before Commit() returns, so no answer of a
/// member may go out before then. Holds the process's writer meanwhile.
class SqliteWriteGroup {
 public:
  /// Takes the writer and begins the transaction. Throws DbError.
  explicit SqliteWriteGroup(const std::string& url);
  /// Rolls back unless committed.
  ~SqliteWriteGroup();
  SqliteWriteGroup(const SqliteWriteGroup&) = delete;
  SqliteWriteGroup& operator=(const SqliteWriteGroup&) = delete;
  /// Commits every member's work at once. Throws DbError (and nothing of the group is kept).
  void Commit();
  /// False once SQLite ended the transaction by itself (a full disk, an I/O error): the work
  /// done so far is gone, so the group must fail.
  bool intact() const;

 private:
  void Release() noexcept;
  std::shared_ptr<SqliteWriter> writer_;
  bool held_ = false;
};

/// True for a "sqlite:" URL.
bool IsSqliteUrl(std::string_view url);

/// PostgreSQL: folds the appended changes of the goal counts into the counts (see CountGoals);
/// nothing on SQLite. Throws DbError.
void FoldGoalCounts(Connection& c);

/// Brings the schema up to the newest version, one numbered step at a time, each in its own
/// transaction. Safe when several processes start together on one PostgreSQL.
void Migrate(Connection& c);

}  // namespace zf::server
