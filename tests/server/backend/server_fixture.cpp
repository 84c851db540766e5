/*
 * Starts real server processes on loopback ports for tests and talks to them, either with
 * hand-written HTTP over a socket or through the game's own client. Each process is forked, its
 * output appended to a log in a temporary folder, and then polled until it answers or a deadline
 * passes. A pid above zero means a child not yet reaped, and stopping, killing and the destructors
 * all rely on that. The database helpers open their own connections, so a test can compare what
 * the service answered with what it stored.
 */
#include "server_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace zf::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zf-server-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
  // writable buffer.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

RawAnswer RawExchange(int port, const std::string& request) {
  RawAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // The limit holds for each recv, not the whole exchange: ten seconds of silence end the read
  // loop below, and what came before is kept.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return answer;
  }
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the server into an error return instead of a SIGPIPE that would end the test
    // program.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer (413) and close before reading everything
    sent += static_cast<size_t>(n);
  }
  answer.sentAll = sent == request.size();
  std::string text;
  char buf[8192];
  // Reads until the server closes, so a request without "Connection: close" may sit here until the
  // receive timeout.
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // The prefix is 9 characters long and atoi stops at the next space, so "HTTP/1.1 413 ..." gives
  // 413. Any other start leaves status 0.
  if (text.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(text.c_str() + 9);
  const auto split = text.find("\r\n\r\n");
  if (split != std::string::npos) {
    answer.head = text.substr(0, split);
    answer.body = text.substr(split + 4);
  }
  return answer;
}

RawAnswer RawPost(int port, const std::string& target, const std::string& body, const std::string& contentType) {
  return RawExchange(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                               body);
}

// `extraHeaders` goes in as it is, so every header in it must end with its own "\r\n".
RawAnswer RawGet(int port, const std::string& target, const std::string& extraHeaders) {
  return RawExchange(port,
                     "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "Connection: close\r\n\r\n");
}

std::string RawAnswer::Header(const std::string& name) const {
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string want = lower(name) + ":";
  size_t at = 0;
  while (at < head.size()) {
    // The last header has no "\r\n" after it, because the head was cut at the blank line; min then
    // takes the rest of the text, and the step of 2 ends the loop.
    const size_t end = std::min(head.find("\r\n", at), head.size());
    const std::string line = head.substr(at, end - at);
    // The colon is part of the comparison, so "Content" does not match "Content-Type: ...". The
    // first match wins.
    if (lower(line.substr(0, want.size())) == want) {
      const size_t b = line.find_first_not_of(' ', want.size());
      return b == std::string::npos ? "" : line.substr(b);
    }
    at = end + 2;
  }
  return {};
}

// ---------------------------------------------------------------- the service

namespace {
// The build's binary, or a copy named by ZANFARA_SERVER (long soaks run a copy, so a rebuild
// meanwhile does not swap the program under them).
std::string ServerBinary() {
  const char* path = std::getenv("ZANFARA_SERVER");
  return path && *path ? path : ZF_SERVER_BIN;
}
}  // namespace

ServerProcess::ServerProcess(std::string databaseUrl, std::vector<std::string> extraArgs, bool waitUntilReady,
                             int fileLimit)
    : databaseUrl_(std::move(databaseUrl)), extraArgs_(std::move(extraArgs)), fileLimit_(fileLimit) {
  backendPort_ = FreePort();
  collectorPort_ = FreePort();
  while (collectorPort_ == backendPort_) collectorPort_ = FreePort();
  dashboardPort_ = FreePort();
  while (dashboardPort_ == backendPort_ || dashboardPort_ == collectorPort_) dashboardPort_ = FreePort();
  Launch();
  if (waitUntilReady) WaitUntilReady();
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Stop();
}

void ServerProcess::Launch() {
  std::vector<std::string> args = {
      ServerBinary(), "--backend-port", std::to_string(backendPort_), "--collector-port",
      std::to_string(collectorPort_), "--database", databaseUrl_, "--threads", "4", "--rate-limit", "0",
      // Tests end their matches at once; the plausibility tests ask for the checks.
      "--least-match-seconds", "0", "--max-goals-per-minute", "0",
      // The dashboard (on only where a test gives a password hash) rolls up at once.
      "--dashboard-port", std::to_string(dashboardPort_), "--rollup-seconds", "1", "--rollup-lag-seconds", "0"};
  // Extra flags come after the defaults so that a test can give one again, as the results tests do
  // with "--least-match-seconds 2" after the 0 above.
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  const std::string log = (logDir_.path() / "server.log").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Appending keeps the output of earlier runs, so after a Restart Log() still holds what was
    // written before it.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    if (fileLimit_ > 0) {
      // Set in the child, between fork and exec, so the limit binds the service and not the test
      // program.
      const rlimit limit{static_cast<rlim_t>(fileLimit_), static_cast<rlim_t>(fileLimit_)};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

void ServerProcess::WaitUntilReady() {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped here; clearing the pid keeps Stop and the destructor from signalling a
      // number the system may give to another process.
      pid_ = -1;
      // Another test may have taken the free port in the meantime: new ports, once more.
      if (Log().find("Address already in use") != std::string::npos && portRetries_-- > 0) {
        // The retry count belongs to the object and starts at 3, so at most three relaunches
        // happen in its lifetime. Each gets a fresh 15 seconds through the recursive call.
        backendPort_ = FreePort();
        collectorPort_ = FreePort();
        dashboardPort_ = FreePort();
        Launch();
        return WaitUntilReady();
      }
      // FAIL() records the failure and returns without throwing, so the constructor still
      // completes; running() is then false.
      FAIL() << "zanfara-server exited at start:\n" << Log();
    }
    // A refused connection reads as status 0 and simply means another try. The dashboard port is
    // not waited for.
    if (RawGet(backendPort_, "/health").status == 200 && RawGet(collectorPort_, "/health").status == 200) return;
    std::this_thread::sleep_for(20ms);
  }
  FAIL() << "zanfara-server did not answer:\n" << Log();
}

int ServerProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // An end by a signal has no exit status and gives -1, as does a service that was not
      // running.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  Kill();
  return -1;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void ServerProcess::Restart() {
  // After Kill() the pid is already -1 and this goes straight to Launch, which is how a test can
  // restart after a crash.
  if (pid_ > 0) Stop();
  Launch();
  WaitUntilReady();
}

std::string ServerProcess::Log() const {
  std::ifstream in(logDir_.path() / "server.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------- PostgreSQL

namespace {

fs::path PostgresBin() {
  std::error_code ec;
  fs::path best;
  // With the error_code a missing folder gives an empty loop, not an exception. The greatest path
  // wins, so 16 is taken over 15.
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "postgres") && e.path() > best) best = e.path();
  return best.empty() ? best : best / "bin";
}

// Runs `args` as `user` (when given) with output into `log`; returns the child's pid.
int Spawn(const std::vector<std::string>& args, const passwd* user, const std::string& log) {
  const int pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // The group must change first: once setuid has given up root, setgid is no longer permitted.
    if (user && (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)) ::_exit(126);
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

// Failures do not throw: each sets why_ and leaves pid_ at -1, so available() is false. As the
// constructor still completes, the destructor runs and removes the folder.
PostgresServer::PostgresServer() {
  const fs::path bin = PostgresBin();
  if (bin.empty()) {
    why_ = "PostgreSQL is not installed (scripts/setup.sh installs it)";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "zf-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    why_ = "mkdtemp failed";
    return;
  }
  dir_ = pattern;
  const passwd* user = nullptr;
  if (::geteuid() == 0) {
    user = ::getpwnam("postgres");
    if (!user) {
      why_ = "running as root and there is no postgres user to run PostgreSQL as";
      return;
    }
    // mkdtemp makes the folder for its owner alone, so the postgres user could not create the data
    // folder or log in it without this.
    if (::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      why_ = "cannot hand the folder to the postgres user";
      return;
    }
  }
  const std::string log = (dir_ / "pg.log").string();
  const std::string data = (dir_ / "data").string();
  int status = 0;
  // initdb has to finish before the server starts, because postgres opens the data folder it
  // creates.
  const int init = Spawn(
      {(bin / "initdb").string(), "-D", data, "-U", "zanfara", "-A", "trust", "-E", "UTF8", "--no-sync"}, user, log);
  ::waitpid(init, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why_ = "initdb failed; see " + log;
    return;
  }
  port_ = FreePort();
  // The socket goes into the test's own folder, away from the system default. Flushing to disk is
  // off because the data is thrown away afterwards.
  pid_ = Spawn({(bin / "postgres").string(), "-D", data, "-k", dir_.string(), "-p", std::to_string(port_), "-c",
                "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "max_connections=100"},
               user, log);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      // The connection is only a probe and is dropped at once. Connect throws DbError while the
      // server is still starting, which leads to the next try.
      server::Connect("postgresql://zanfara@127.0.0.1:" + std::to_string(port_) + "/postgres");
      return;
    } catch (const server::DbError&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  why_ = "PostgreSQL did not start; see " + log;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

PostgresServer::~PostgresServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGINT);  // fast shutdown: end the sessions, no waiting for clients
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string PostgresServer::CreateDatabase(const std::string& name) {
  const std::string base = "postgresql://zanfara@127.0.0.1:" + std::to_string(port_) + "/";
  // A database is created from a session on another one, here "postgres". `name` is put in
  // unquoted, so it must be a plain lower-case identifier: PostgreSQL folds capitals, while the
  // returned URL keeps them.
  server::Connect(base + "postgres")->Script("CREATE DATABASE " + name);
  return base + name;
}

// ---------------------------------------------------------------- the game's side

GameClient::GameClient(const std::string& requestPrefix) {
  // The world holds only pointers to these members, so both must outlive it.
  world.services().http = &http;
  world.services().settings = &settings;
  APIService::Instance(world).URL = requestPrefix;
}

GameClient::~GameClient() = default;

// The network and the world advance only inside this loop. Each turn steps 1/60 s of game time but
// sleeps just 200 microseconds, so game time can run ahead of the clock. A timeout is a non-fatal
// failure and the caller carries on; PostForm then returns 0.
void GameClient::PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no answer within 20 s";
      return;
    }
    http.Poll();
    world.Step(1.0 / 60.0);
    if (!done()) std::this_thread::sleep_for(200us);
  }
}

int GameClient::PostForm(const std::string& url, const HttpFields& fields) {
  bool answered = false;
  int status = 0;
  http.PostForm(url, fields, [&](const HttpResponse& r) {
    answered = true;
    status = r.status;
  });
  PumpUntil([&] { return answered; });
  return status;
}

std::string TestDatabaseUrl(const std::string& kind, const TempDir& dir, PostgresServer* pg) {
  if (kind == "postgres") {
    static int counter = 0;
    // The process id separates test programs sharing a server and the counter separates calls
    // within one: the second call in process 4321 gives zf_test_4321_2. `pg` is needed for this
    // kind only.
    return pg->CreateDatabase("zf_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  }
  return "sqlite:" + (dir.path() / "zanfara.db").string();
}

std::vector<server::Row> QueryDb(const std::string& url, const std::string& sql,
                                 const std::vector<server::Param>& params) {
  return server::Connect(url)->Query(sql, params);
}

std::string DumpDb(const std::string& url) {
  auto c = server::Connect(url);
  const char* tablesSql = c->dialect() == server::Dialect::Sqlite
                              ? "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"
                              : "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY tablename";
  std::string out;
  for (const auto& t : c->Query(tablesSql)) {
    std::vector<std::string> rows;
    for (const auto& r : c->Query("SELECT * FROM " + t.text(0))) {
      std::string line;
      for (const auto& col : r.columns) line += col + "|";
      rows.push_back(line);
    }
    // A SELECT without ORDER BY promises no order, so the rows are sorted as text; otherwise two
    // dumps of the same data could differ.
    std::sort(rows.begin(), rows.end());
    out += "[" + t.text(0) + "]\n";
    for (const auto& r : rows) out += r + "\n";
  }
  return out;
}

std::string AccountBody(const std::string& deviceId, const std::string& version, const std::string& country) {
  // Version and country are passed on in the opposite order to this function's own parameters.
  return api::CreateOrGetAccountBody(deviceId, "Desktop PC", "Unknown", country, version);
}

}  // namespace zf::test
