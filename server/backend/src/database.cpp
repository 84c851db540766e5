#include "database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <map>
#include <unordered_map>

#include "catalogue.h"

namespace zf::server {

int64_t Row::integer(size_t i) const {
  const std::string& t = columns.at(i);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be a number that fits 64 bits: "12" gives 12, while "12a" stops early and
  // an overlong number sets ec, so both throw.
  if (ec != std::errc() || end != t.data() + t.size()) {
    // Aggregates over no rows come back as NULL (empty); anything else is a schema fault.
    if (t.empty()) return 0;
    throw DbError("not an integer column value: " + t);
  }
  return v;
}

namespace {

// ---------------------------------------------------------------- SQLite

std::atomic<uint64_t> walCheckpointBytes{kDefaultWalCheckpointBytes};
uint64_t WalCheckpointBytes() { return walCheckpointBytes.load(std::memory_order_relaxed); }

// One open SQLite database with its prepared statements.
class SqliteHandle {
 public:
  explicit SqliteHandle(const std::string& path) {
    static std::once_flag configured;
    std::call_once(configured, [] {
      // Without memory statistics no allocation of any thread takes SQLite's global mutex.
      sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
      sqlite3_initialize();
    });
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open SQLite database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // WAL: readers never wait for the writer. A committed transaction is in the WAL file before
    // the answer goes out, so a killed process loses nothing it answered; NORMAL only skips the
    // fsync that guards against a power cut.
    // Checkpoints run on the pool's own thread (ConnectionPool), not inside a request's commit.
    // A log that grew past the limit is cut back to it when it starts over.
    // The switch to WAL of a new file is refused at once (no busy wait) while another
    // connection opens it: tried again a few times.
    for (int attempt = 0;; ++attempt) {
      try {
        Exec("PRAGMA journal_mode=WAL");
        break;
      } catch (const DbError&) {
        if (attempt >= kJournalModeAttempts) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (attempt + 1)));
      }
    }
    Exec(
        "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; PRAGMA wal_autocheckpoint=0; "
        "PRAGMA journal_size_limit=" +
        std::to_string(WalCheckpointBytes()) + ";");
  }
  ~SqliteHandle() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  SqliteHandle(const SqliteHandle&) = delete;
  SqliteHandle& operator=(const SqliteHandle&) = delete;

  sqlite3_stmt* Prepare(std::string_view sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    const std::string text = Rewrite(sql);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      throw DbError(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
    statements_.emplace(std::string(sql), stmt);
    return stmt;
  }

  std::vector<Row> Run(sqlite3_stmt* stmt, const std::vector<Param>& params) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (size_t i = 0; i < params.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      const int rc = params[i].isInteger ? sqlite3_bind_int64(stmt, index, params[i].integer)
                                         : sqlite3_bind_text(stmt, index, params[i].text.data(),
                                                             static_cast<int>(params[i].text.size()), SQLITE_STATIC);
      if (rc != SQLITE_OK) throw DbError(std::string("bind failed: ") + sqlite3_errmsg(db_));
    }
    std::vector<Row> rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        throw DbError("SQLite: " + message);
      }
      Row row;
      const int n = sqlite3_column_count(stmt);
      row.columns.reserve(static_cast<size_t>(n));
      for (int c = 0; c < n; ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row.columns.emplace_back(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c)))
                                      : std::string());
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rows;
  }

  /// One statement without parameters or rows (a transaction's BEGIN, COMMIT, ...), prepared
  /// once. Throws DbError.
  void Do(std::string_view sql) { Run(Prepare(sql), {}); }
  /// The same, true when it succeeded.
  bool TryDo(std::string_view sql) noexcept {
    try {
      Do(sql);
      return true;
    } catch (...) {
      return false;
    }
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown";
      sqlite3_free(error);
      throw DbError("SQLite: " + message);
    }
  }
  sqlite3* db() const { return db_; }

  /// When the database is busy, tries again every kRestartPollMicros (for kBusyTimeoutMs at
  /// most) instead of SQLite's sleeps of 1, 2, 5, 10 ... ms: for a wait that holds others up.
  void PollWhenBusy() {
    sqlite3_busy_handler(
        db_,
        [](void*, int tries) {
          if (tries >= kBusyTimeoutMs * 1000 / kRestartPollMicros) return 0;
          std::this_thread::sleep_for(std::chrono::microseconds(kRestartPollMicros));
          return 1;
        },
        nullptr);
  }

 private:
  static constexpr int kBusyTimeoutMs = 5000;
  static constexpr int kRestartPollMicros = 50;
  static constexpr int kJournalModeAttempts = 20;

  // "$3" becomes "?3": SQLite binds ?NNN by number, as PostgreSQL binds $NNN.
  static std::string Rewrite(std::string_view sql) {
    std::string out(sql);
    // Just the '$' is replaced, so "$1, $12" becomes "?1, ?12" and the length stays the same.
    // Writing the bound as i + 1 keeps an empty string from wrapping size() - 1.
    for (size_t i = 0; i + 1 < out.size(); ++i)
      if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
    return out;
  }

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> statements_;
};

}  // namespace

// The one writer of a database file in this process: every write transaction of every
// connection runs on it, one at a time. Writes then never wait in SQLite's busy handler (which
// sleeps 1, 2, 5, ... ms) for another connection of this process, a waiting thread is woken the
// moment the writer is free, and the writer's page cache stays valid from one write to the next
// (a connection's cache is dropped whenever another connection has written), so a write
// transaction reads little from the file. Other processes still meet it at SQLite's own lock.
//
// Group commit: a write transaction that ends while others wait for the writer leaves the
// database transaction open and hands the writer on; the next one runs inside it (in a
// savepoint of its own, so its failure undoes only its own work), and the last of the group (no
// one waiting, or kMostInGroup done) commits for all. No one's commit returns before the
// group's COMMIT has succeeded, so no answered write can be lost, and a failed COMMIT fails every
// member. Most transactions share pages (the goal counts, the indexes' upper pages), so a group
// writes them to the log once.
struct SqliteWriter {
  static constexpr int kMostInGroup = 32;

  std::mutex turn;
  std::atomic<int> waiting{0};           // threads waiting for the turn to write
  std::unique_ptr<SqliteHandle> handle;  // opened by the first write
  std::string path;
  // Under `turn`: the open group, if any.
  bool open = false;
  int members = 0;
  uint64_t group = 0;  // the number of the newest group
  // How each group ended, for the members that wait for it.
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  uint64_t ended = 0;   // groups up to this one have ended
  uint64_t failed = 0;  // the newest group whose COMMIT failed
  std::string failure;
  uint64_t pageBytes = 4096;
  // Set after a commit that left the log past the size a checkpoint cuts back from, so the log
  // is cut back as fast as it grows, not only on the checkpointer's round.
  std::mutex dueMutex;
  std::condition_variable dueSignal;
  bool checkpointDue = false;

  static int AfterCommit(void* self, sqlite3*, const char*, int frames) {
    auto* w = static_cast<SqliteWriter*>(self);
    if (static_cast<uint64_t>(frames) * w->pageBytes < WalCheckpointBytes()) return SQLITE_OK;
    {
      std::lock_guard lock(w->dueMutex);
      w->checkpointDue = true;
    }
    w->dueSignal.notify_one();
    return SQLITE_OK;
  }
};

namespace {

// Set on a thread while it holds a SqliteWriteGroup: the writer of the group's file.
thread_local SqliteWriter* tGroupWriter = nullptr;
// Set on a thread inside an InlineReadsOnly scope.
thread_local bool tInlineReadsOnly = false;

std::shared_ptr<SqliteWriter> WriterFor(const std::string& path) {
  static std::mutex registryMutex;
  static std::map<std::string, std::weak_ptr<SqliteWriter>> writers;
  std::lock_guard lock(registryMutex);
  auto& slot = writers[path];
  if (auto w = slot.lock()) return w;
  auto w = std::make_shared<SqliteWriter>();
  w->path = path;
  slot = w;
  return w;
}

// The writer's connection, opened by the first write.
SqliteHandle& WriterHandle(SqliteWriter& w) {
  if (!w.handle) {
    auto h = std::make_unique<SqliteHandle>(w.path);
    w.pageBytes = static_cast<uint64_t>(h->Run(h->Prepare("PRAGMA page_size"), {}).at(0).integer(0));
    sqlite3_wal_hook(h->db(), &SqliteWriter::AfterCommit, &w);
    w.handle = std::move(h);
  }
  return *w.handle;
}

// Commits the open group `group` (the turn held) and tells its members; the failure's text,
// or empty.
std::string EndOpenGroup(SqliteWriter& w, uint64_t group) {
  std::string failure;
  if (!w.handle->TryDo("COMMIT")) {
    failure = std::string("SQLite: ") + sqlite3_errmsg(w.handle->db());
    sqlite3_exec(w.handle->db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  w.open = false;
  {
    std::lock_guard lock(w.doneMutex);
    w.ended = group;
    if (!failure.empty()) {
      w.failed = group;
      w.failure = failure;
    }
  }
  w.doneSignal.notify_all();
  return failure;
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) : own_(path), writer_(WriterFor(path)) {}

  std::vector<Row> Query(std::string_view sql, const std::vector<Param>& params) override {
    if (writing_ || InGroup()) return writer_->handle->Run(writer_->handle->Prepare(sql), params);
    sqlite3_stmt* stmt = own_.Prepare(sql);
    if (sqlite3_stmt_readonly(stmt) || !sqlite3_get_autocommit(own_.db())) return own_.Run(stmt, params);
    // A write outside a transaction is a write transaction of one statement.
    Begin(true);
    try {
      auto rows = writer_->handle->Run(writer_->handle->Prepare(sql), params);
      Commit();
      return rows;
    } catch (...) {
      Rollback();
      throw;
    }
  }

  void Script(std::string_view sql) override {
    (writing_ || InGroup() ? *writer_->handle : own_).Exec(std::string(sql));
  }

  void Begin(bool write) override {
    if (InGroup()) {
      // Inside this thread's write group: reads see the group's work, a write is a savepoint.
      if (write) {
        // Not after SQLite ended the group's transaction by itself: the savepoint would begin
        // a transaction of its own.
        if (sqlite3_get_autocommit(writer_->handle->db())) throw DbError("SQLite: the write group has ended");
        writer_->handle->Do("SAVEPOINT member");
        member_ = true;
      }
      return;
    }
    if (write && tInlineReadsOnly) throw WriteElsewhere{};
    if (!write) return own_.Do("BEGIN");
    SqliteWriter& w = *writer_;
    ++w.waiting;
    w.turn.lock();
    --w.waiting;
    try {
      SqliteHandle& h = Writer();
      if (!w.open) {
        h.Do("BEGIN IMMEDIATE");
        w.open = true;
        w.members = 0;
        ++w.group;
      }
      h.Do("SAVEPOINT member");
    } catch (...) {
      // Whoever handed the group on waits for its COMMIT: it is done here, then.
      if (w.open) EndGroup(w.group);
      w.turn.unlock();
      throw;
    }
    ++w.members;
    group_ = w.group;
    writing_ = true;
  }
  void Commit() override {
    if (InGroup()) {
      if (member_) writer_->handle->Do("RELEASE member");
      member_ = false;
      return;
    }
    if (!writing_) return own_.Do("COMMIT");
    writer_->handle->Do("RELEASE member");
    EndMember();
  }
  void Rollback() noexcept override {
    if (InGroup()) {
      if (member_) sqlite3_exec(writer_->handle->db(), "ROLLBACK TO member; RELEASE member", nullptr, nullptr, nullptr);
      member_ = false;
      return;
    }
    if (!writing_) {
      sqlite3_exec(own_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
      return;
    }
    sqlite3_exec(writer_->handle->db(), "ROLLBACK TO member; RELEASE member", nullptr, nullptr, nullptr);
    try {
      EndMember();
    } catch (const DbError&) {
      // The group's COMMIT failed: nothing of this member was to be kept anyway.
    }
  }
  Dialect dialect() const override { return Dialect::Sqlite; }

  /// Waits until a commit has left the log long, or `most` has passed.
  void WaitForLongLog(std::chrono::milliseconds most) {
    std::unique_lock lock(writer_->dueMutex);
    writer_->dueSignal.wait_for(lock, most, [this] { return writer_->checkpointDue; });
    writer_->checkpointDue = false;
  }

  /// Moves the write-ahead log into the database, and starts it over once it has grown past
  /// WalCheckpointBytes().
  void CheckpointLog() {
    // Copying the log into the database and syncing it needs no lock: done first, every round.
    int frames = 0, copied = 0;
    sqlite3_wal_checkpoint_v2(own_.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
    const uint64_t bytes = static_cast<uint64_t>(std::max(frames, 0)) * writer_->pageBytes;
    if (bytes <= WalCheckpointBytes()) return;
    // Readers still used older frames: the next round copies them, unless the log is twice the
    // size already.
    if (copied < frames && bytes <= 2 * WalCheckpointBytes()) return;
    // What was written during that copy is copied too, still without a lock, so that the
    // restart below has only a few frames left to copy and sync while it holds the writes.
    sqlite3_wal_checkpoint_v2(own_.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Starting the log over only waits for the readers of the old one (short: they are polled
    // every kRestartPollMicros rather than slept on for milliseconds), holding this process's
    // writes meanwhile; the file is cut back to WalCheckpointBytes().
    own_.PollWhenBusy();
    std::lock_guard turn(writer_->turn);
    if (writer_->open) return;  // a group is being handed on; the next round starts the log over
    own_.Exec("PRAGMA wal_checkpoint(RESTART)");
  }

 private:
  bool InGroup() const { return tGroupWriter == writer_.get(); }
  SqliteHandle& Writer() { return WriterHandle(*writer_); }
  // The end of this member's work: hands the open group on when others wait for the writer,
  // else commits the group. Returns once the group is committed; throws DbError when its COMMIT
  // failed.
  void EndMember() {
    SqliteWriter& w = *writer_;
    writing_ = false;
    if (w.waiting > 0 && w.members < SqliteWriter::kMostInGroup) {
      w.turn.unlock();
      std::unique_lock lock(w.doneMutex);
      w.doneSignal.wait(lock, [&] { return w.ended >= group_; });
      if (w.failed == group_) throw DbError(w.failure);
      return;
    }
    const std::string failure = EndGroup(group_);
    w.turn.unlock();
    if (!failure.empty()) throw DbError(failure);
  }

  std::string EndGroup(uint64_t group) { return EndOpenGroup(*writer_, group); }

  uint64_t group_ = 0;   // the group of this connection's last write
  bool member_ = false;  // a write transaction in this thread's write group

  SqliteHandle own_;  // reads
  std::shared_ptr<SqliteWriter> writer_;
  bool writing_ = false;  // holds the writer's turn
};

// ---------------------------------------------------------------- PostgreSQL

class PgResult {
 public:
  // Takes ownership of the result, so it is cleared on return and also when Fail throws. PQclear
  // accepts null.
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  PGresult* get() const { return r_; }

 private:
  PGresult* r_;
};

class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
      // libpq wants PQfinish even after a failed connect, and it accepts null. The error text was
      // copied above because it lives inside the connection.
      PQfinish(conn_);
      conn_ = nullptr;
      throw DbError("cannot connect to PostgreSQL: " + message);
    }
    // Notices (e.g. "relation already exists, skipping") are not the service's log lines.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() override { PQfinish(conn_); }

  std::vector<Row> Query(std::string_view sql, const std::vector<Param>& params) override {
    const std::string& name = Prepare(sql, static_cast<int>(params.size()));
    std::vector<const char*> values;
    values.reserve(params.size());
    // Every value travels as text, integers in the decimal form Param stored, and the server
    // infers the types. The pointers refer into params, which outlives the call.
    for (const auto& p : params) values.push_back(p.text.c_str());
    PgResult result(
        PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    const auto status = PQresultStatus(result.get());
    // A statement that returns rows ends in TUPLES_OK, one without rows in COMMAND_OK; the latter
    // has zero tuples, so the loop below yields an empty vector.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail(result.get());
    std::vector<Row> rows;
    const int n = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
      Row row;
      row.columns.reserve(static_cast<size_t>(columns));
      // libpq gives an empty value of length 0 for NULL, which matches what the SQLite side
      // returns.
      for (int c = 0; c < columns; ++c)
        row.columns.emplace_back(PQgetvalue(result.get(), r, c), static_cast<size_t>(PQgetlength(result.get(), r, c)));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Script(std::string_view sql) override {
    // PQexec accepts several statements separated by semicolons, which the migrations need and a
    // prepared statement would refuse. It stops at the first error and returns the last result.
    PgResult result(PQexec(conn_, std::string(sql).c_str()));
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result.get());
  }

  // At PostgreSQL's READ COMMITTED each statement reads its own snapshot inside a transaction
  // or out of it, so a read transaction would only cost two round trips: reads run without one.
  void Begin(bool write) override {
    if (!write) return;
    Script("BEGIN");
    inTransaction_ = true;
  }
  void Commit() override {
    if (!inTransaction_) return;
    Script("COMMIT");
    inTransaction_ = false;
  }
  void Rollback() noexcept override {
    if (!inTransaction_) return;
    inTransaction_ = false;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  Dialect dialect() const override { return Dialect::Postgres; }
  bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  // The message is copied into the exception before the caller's PgResult clears the result during
  // unwinding.
  [[noreturn]] void Fail(PGresult* result) {
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) message = "connection lost: " + message;
    throw DbError("PostgreSQL: " + message);
  }

  const std::string& Prepare(std::string_view sql, int paramCount) {
    std::string key(sql);
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    // Entries are not removed, so the map's size gives a fresh name each time: s0, s1, s2. Names
    // are local to the server session, as the map is to this object.
    std::string name = "s" + std::to_string(statements_.size());
    PgResult result(PQprepare(conn_, name.c_str(), key.c_str(), paramCount, nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) Fail(result.get());
    // The returned reference stays valid when later statements make the map rehash, because
    // unordered_map does not move its elements.
    return statements_.emplace(std::move(key), std::move(name)).first->second;
  }

  PGconn* conn_;
  bool inTransaction_ = false;
  std::unordered_map<std::string, std::string> statements_;
};

}  // namespace

namespace {
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
constexpr auto kCheckpointInterval = std::chrono::milliseconds(200);
}  // namespace

void SetWalCheckpointBytes(uint64_t bytes) { walCheckpointBytes = bytes; }

bool IsSqliteUrl(std::string_view url) { return StartsWith(url, "sqlite:"); }

namespace {
std::string SqlitePath(const std::string& url) { return url.substr(StartsWith(url, "sqlite://") ? 9 : 7); }
}  // namespace

InlineReadsOnly::InlineReadsOnly() : outer_(tInlineReadsOnly) { tInlineReadsOnly = true; }
InlineReadsOnly::~InlineReadsOnly() { tInlineReadsOnly = outer_; }

SqliteWriteGroup::SqliteWriteGroup(const std::string& url) : writer_(WriterFor(SqlitePath(url))) {
  SqliteWriter& w = *writer_;
  ++w.waiting;
  w.turn.lock();
  --w.waiting;
  held_ = true;
  try {
    SqliteHandle& h = WriterHandle(w);
    // A group of other threads' writes handed on to whoever takes the writer next: it ends
    // here, so its members get their answers.
    if (w.open) {
      if (const std::string failure = EndOpenGroup(w, w.group); !failure.empty()) throw DbError(failure);
    }
    h.Do("BEGIN IMMEDIATE");
  } catch (...) {
    Release();
    throw;
  }
  tGroupWriter = &w;
}

SqliteWriteGroup::~SqliteWriteGroup() {
  if (!held_) return;
  sqlite3_exec(writer_->handle->db(), "ROLLBACK", nullptr, nullptr, nullptr);
  Release();
}

void SqliteWriteGroup::Release() noexcept {
  tGroupWriter = nullptr;
  held_ = false;
  writer_->turn.unlock();
}

bool SqliteWriteGroup::intact() const { return held_ && !sqlite3_get_autocommit(writer_->handle->db()); }

void SqliteWriteGroup::Commit() {
  if (!intact()) throw DbError("SQLite ended the write group's transaction before its commit");
  tGroupWriter = nullptr;
  if (!writer_->handle->TryDo("COMMIT")) {
    const std::string failure = std::string("SQLite: ") + sqlite3_errmsg(writer_->handle->db());
    sqlite3_exec(writer_->handle->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    Release();
    throw DbError(failure);
  }
  Release();
}

std::unique_ptr<Connection> Connect(const std::string& url) {
  if (IsSqliteUrl(url)) return std::make_unique<SqliteConnection>(SqlitePath(url));
  if (StartsWith(url, "postgresql://") || StartsWith(url, "postgres://")) return std::make_unique<PgConnection>(url);
  throw DbError("unknown database URL scheme (use sqlite:PATH or postgresql://...)");
}

// ---------------------------------------------------------------- pool

ConnectionPool::ConnectionPool(std::string url, size_t size) : url_(std::move(url)), size_(size ? size : 1) {
  if (!StartsWith(url_, "sqlite:")) return;
  const std::string path = SqlitePath(url_);
  SqliteHandle first(path);  // a new file is switched to WAL here, before other threads open it
  checkpointer_ = std::thread([this, path] {
    std::unique_ptr<SqliteConnection> c;
    while (!stopping_) {
      try {
        if (!c) c = std::make_unique<SqliteConnection>(path);
        c->WaitForLongLog(kCheckpointInterval);
        if (stopping_) break;
        c->CheckpointLog();
      } catch (const DbError&) {
        c.reset();  // tried again at the next round; a busy database is no fault
        std::unique_lock lock(stopMutex_);
        stopSignal_.wait_for(lock, kCheckpointInterval, [this] { return stopping_.load(); });
      }
    }
  });
}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();  // the checkpointer also sees it within one round
  if (checkpointer_.joinable()) checkpointer_.join();
}

ConnectionPool::Lease::~Lease() {
  // A moved-from Lease still has its pool_ pointer but an empty c_, so testing c_ is what prevents
  // a second return.
  if (pool_ && c_) pool_->Return(std::move(c_), broken_);
}

ConnectionPool::Lease ConnectionPool::Borrow() {
  std::unique_lock lock(mutex_);
  // open_ counts connections that are idle, lent or being opened. A thread goes on when it can
  // reuse one or when a slot below size_ is left.
  freed_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  // The slot is claimed before unlocking, so with size 4 and three open, a second thread cannot
  // also open a fourth. Connecting then happens unlocked and does not hold up other borrowers.
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, Connect(url_));
  } catch (...) {
    lock.lock();
    // A failed connect gives its slot back and wakes one waiter, which may now try to open its
    // own; without this the pool would shrink with every failure.
    --open_;
    freed_.notify_one();
    throw;
  }
}

void ConnectionPool::Return(std::unique_ptr<Connection> c, bool broken) {
  std::lock_guard lock(mutex_);
  if (broken || !c->healthy()) {
    c.reset();
    --open_;
  } else {
    idle_.push_back(std::move(c));
  }
  // Either branch lets a waiter proceed: one leaves an idle connection, the other a free slot in
  // which Borrow opens a new one.
  freed_.notify_one();
}

// ---------------------------------------------------------------- schema

namespace {

// Each step is written once; {ID} is the dialect's auto-numbered key column.
const char* const kMigrations[] = {
    // 1: accounts, their key-value storage, bot matches, cosmetics, feedback, events.
    R"(
CREATE TABLE accounts (
  id {ID},
  device_id TEXT NOT NULL UNIQUE,
  session TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  is_guest INTEGER NOT NULL DEFAULT 1,
  device_key TEXT NOT NULL DEFAULT '',
  device_type TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  version TEXT NOT NULL DEFAULT '',
  coins BIGINT NOT NULL DEFAULT 0,
  experience BIGINT NOT NULL DEFAULT 0,
  goals BIGINT NOT NULL DEFAULT 0,
  games_played BIGINT NOT NULL DEFAULT 0,
  seconds_played BIGINT NOT NULL DEFAULT 0,
  checked_rank BIGINT NOT NULL DEFAULT 0,
  previous_rank BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE INDEX accounts_by_goals ON accounts (goals DESC, id);
CREATE TABLE account_storage (
  account_id BIGINT NOT NULL,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (account_id, key)
);
CREATE TABLE matches (
  id TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL,
  started_at BIGINT NOT NULL,
  ended_at BIGINT NOT NULL DEFAULT 0,
  red_score BIGINT NOT NULL DEFAULT 0,
  blue_score BIGINT NOT NULL DEFAULT 0,
  goals BIGINT NOT NULL DEFAULT 0,
  coins BIGINT NOT NULL DEFAULT 0,
  xp BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX matches_by_account_end ON matches (account_id, ended_at);
CREATE INDEX matches_by_end ON matches (ended_at);
CREATE TABLE items (
  id BIGINT PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  filename TEXT NOT NULL,
  required_level BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE equipped (
  account_id BIGINT NOT NULL,
  type TEXT NOT NULL,
  item_id BIGINT NOT NULL,
  PRIMARY KEY (account_id, type)
);
CREATE TABLE feedback (
  id {ID},
  account_id BIGINT NOT NULL,
  stars BIGINT NOT NULL,
  text TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE events (
  id {ID},
  source TEXT NOT NULL,
  game_id TEXT NOT NULL,
  event TEXT NOT NULL,
  player_id TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX events_by_time ON events (created_at);
CREATE TABLE engagement (
  game_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  hour BIGINT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (game_id, kind, hour)
);
)",
    // 2: how many accounts have each goal count, so a rank is a sum over goal counts instead
    // of a count over every account above.
    R"(
CREATE TABLE goal_counts (
  goals BIGINT PRIMARY KEY,
  accounts BIGINT NOT NULL
);
INSERT INTO goal_counts (goals, accounts) SELECT goals, COUNT(*) FROM accounts GROUP BY goals;
)",
    // 3: bot-match results the service did not believe: the reason on the match (empty for a
    // believed one), and a count per day and reason.
    R"(
ALTER TABLE matches ADD COLUMN refused TEXT NOT NULL DEFAULT '';
CREATE TABLE refused_results (
  day BIGINT NOT NULL,
  reason TEXT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (day, reason)
);
)",
    // 4: the dashboard's figures, rolled up in the background so a page reads a few hundred rows
    // whatever the number of events: how far each source is rolled up, each player's first day
    // (with the version and platform of its account), the days each player was active, counts
    // per day by figure and split ("" for all, "version:X", "platform:Y"), and events per day.
    R"(
CREATE TABLE rollup_state (
  name TEXT PRIMARY KEY,
  until_time BIGINT NOT NULL
);
CREATE TABLE players (
  player_id TEXT PRIMARY KEY,
  first_day BIGINT NOT NULL,
  version TEXT NOT NULL,
  platform TEXT NOT NULL
);
CREATE TABLE player_days (
  player_id TEXT NOT NULL,
  day BIGINT NOT NULL,
  PRIMARY KEY (player_id, day)
);
CREATE TABLE daily_figures (
  day BIGINT NOT NULL,
  figure TEXT NOT NULL,
  split TEXT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (day, figure, split)
);
CREATE TABLE daily_events (
  day BIGINT NOT NULL,
  event TEXT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (day, event)
);
)",
    // 5: a rank sums the accounts of every goal total above the player's; with the count in the
    // index that sum reads the index alone (a player near the bottom sums thousands of rows).
    R"(
CREATE INDEX goal_counts_with_accounts ON goal_counts (goals, accounts);
)",
    // 6: PostgreSQL appends each change of a goal total's count here (SQLite, with one writer,
    // updates the counts at once), and folds them into goal_counts in the background.
    R"(
CREATE TABLE goal_count_changes (
  id {ID},
  goals BIGINT NOT NULL,
  change BIGINT NOT NULL
);
CREATE INDEX goal_count_changes_by_goals ON goal_count_changes (goals, change);
)",
};

std::string ForDialect(std::string sql, Dialect d) {
  const std::string id = d == Dialect::Sqlite ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY";
  // The search resumes at the replaced spot, and since neither replacement contains "{ID}", each
  // round moves on to the next marker.
  for (size_t at = sql.find("{ID}"); at != std::string::npos; at = sql.find("{ID}", at)) sql.replace(at, 4, id);
  return sql;
}

constexpr int64_t kMigrationLock = 0x7a616e66;  // any fixed number shared by every process

}  // namespace

void FoldGoalCounts(Connection& c) {
  if (c.dialect() != Dialect::Postgres) return;
  // One statement: the changes it takes are gone and counted at the same commit, and two
  // processes folding at once take different rows.
  c.Query(
      "WITH moved AS (DELETE FROM goal_count_changes RETURNING goals, change) "
      "INSERT INTO goal_counts (goals, accounts) SELECT goals, SUM(change) FROM moved GROUP BY goals "
      "ON CONFLICT (goals) DO UPDATE SET accounts = goal_counts.accounts + excluded.accounts");
}

void Migrate(Connection& c) {
  const int64_t newest = static_cast<int64_t>(std::size(kMigrations));
  for (;;) {
    Transaction tx(c, true);
    // Processes starting together take turns: on PostgreSQL under an advisory lock taken before
    // anything else (even "CREATE TABLE IF NOT EXISTS" races there), on SQLite under its write
    // lock.
    if (c.dialect() == Dialect::Postgres) c.Query("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
    c.Script("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    // Read again in each round under the lock, so a process that waited sees the steps another has
    // committed. Each step adds a row, hence MAX; an empty table counts as version 0.
    const int64_t version = c.Query("SELECT COALESCE(MAX(version), 0) FROM schema_version").at(0).integer(0);
    // Also true when the database is newer than this program, which then leaves the schema alone.
    if (version >= newest) {
      tx.Commit();
      return;
    }
    // The step at index n leads from version n to n + 1. A new database runs index 0, then 1, and
    // returns at version 2, so new steps belong at the end of the array and existing ones keep
    // their places.
    c.Script(ForDialect(kMigrations[version], c.dialect()));
    if (version == 0) SeedCatalogue(c);  // the catalogue belongs to the first step
    // Recorded in the step's own transaction: if the script, the seeding or this insert throws,
    // the rollback undoes them together and the next start repeats the step.
    c.Query("INSERT INTO schema_version (version) VALUES ($1)", {version + 1});
    tx.Commit();
  }
}

}  // namespace zf::server
