/*
 * Answers HTTP requests from a client under test, with one accept thread and one worker thread per
 * connection. A worker reads the head and body, records the request, waits while replies are held,
 * then calls the handler, sends its reply and closes the socket. Workers and the test's thread
 * share the request list, the reply count and the hold flag under one mutex. Shutdown sets an
 * atomic flag that the polling loops check, so the destructor can join every thread before the
 * members go away.
 */
#pragma once
// A minimal HTTP/1.1 responder for the client tests: it listens on 127.0.0.1 on a free port,
// serves each connection on its own thread, records what arrived, answers through a handler
// and closes the connection. Replies can be held back to keep requests in flight.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zf::test {

class TestHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;  // path and query, e.g. "/?request=get_menu"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool complete = false;  // the whole body announced by Content-Length arrived

    /// Header value by case-insensitive name; "" when absent.
    std::string Header(std::string_view name) const {
      // The first match wins when a name is repeated. An empty value also gives "", so use
      // HasHeader to tell it from an absent one.
      for (const auto& [k, v] : headers)
        if (Lower(k) == Lower(name)) return v;
      return {};
    }
    bool HasHeader(std::string_view name) const {
      for (const auto& [k, v] : headers)
        if (Lower(k) == Lower(name)) return true;
      return false;
    }
  };
  struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::string body;
  };
  using Handler = std::function<Reply(const Request&)>;

  explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // the system picks a free port
    // On failure the port stays 0, no thread starts and listening() returns false, so a test can
    // check it before using Url().
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 256) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    // With port 0 requested, only the bound socket knows the real port, and in network byte order.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the listener and port are set and every member is initialised, since the
    // thread uses them at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~TestHttpServer() {
    // Set before Release, which takes the mutex: a worker checking its wait condition either sees
    // the flag or is already waiting when the notification comes.
    stopping_ = true;
    Release();
    // The acceptor is joined first, so nothing can add to workers_ after the list is taken.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers = std::move(workers_);
    }
    // Joined without the mutex, which a finishing worker may still need to lock.
    for (auto& w : workers) w.join();
    if (listener_ >= 0) ::close(listener_);
  }

  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }
  std::string Url(std::string_view target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }

  /// Requests whose head arrived so far, in arrival order.
  std::vector<Request> Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  size_t ReceivedCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

  /// Waits until `count` replies have been written out (or their connection was found closed),
  /// at most `limit`; true when they were.
  bool WaitForReplies(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The count runs from the server's start, not from this call: after two replies, waiting for
    // one more means passing 3.
    std::unique_lock lock(mutex_);
    return replied_cv_.wait_for(lock, limit, [&] { return replied_ >= count; });
  }

  /// Replies wait until Release (or the server's end).
  void Hold() {
    // Affects requests that have not yet passed their wait in Serve; they are still recorded, so
    // ReceivedCount rises while replies are held.
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

 private:
  static std::string Lower(std::string_view s) {
    std::string out(s);
    // The unsigned char cast matters because tolower is undefined for negative values other than
    // EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }

  void AcceptLoop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      // The 20 ms timeout bounds how long shutdown goes unnoticed when no client connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Appends what arrives next to `buffer`; false on end of stream, error or shutdown.
  bool ReadMore(int fd, std::string& buffer) {
    char chunk[4096];
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 20);
      if (ready < 0) return false;
      if (ready == 0) continue;
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
      return true;
    }
    return false;
  }

  void Serve(int fd) {
    std::string buffer;
    size_t headEnd;
    // A read can end anywhere, even inside the blank line, so the search runs over the whole
    // buffer after each one.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
      if (!ReadMore(fd, buffer)) return (void)::close(fd);

    Request request;
    std::string_view head(buffer.data(), headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.find(' ', sp1 + 1);
    request.method = std::string(requestLine.substr(0, sp1));
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
    request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    size_t contentLength = 0;
    // In "GET / HTTP/1.1\r\nHost: x" lineEnd is 14 and the header starts at 16. No further line
    // break follows, so the rest of the head is taken and npos ends the loop.
    while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
      const size_t next = head.find("\r\n", lineEnd + 2);
      std::string_view line = head.substr(lineEnd + 2, next == std::string_view::npos ? head.npos : next - lineEnd - 2);
      const size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (Lower(name) == "content-length") contentLength = std::stoul(std::string(value));
        request.headers.emplace_back(std::move(name), std::string(value));
      }
      lineEnd = next;
    }
    // Body bytes may have come in the same read as the head; they are kept here.
    std::string body = buffer.substr(headEnd + 4);
    while (body.size() < contentLength && ReadMore(fd, body)) {
    }
    // With 5 bytes announced and 3 received before the stream ends, the request is recorded as
    // incomplete with those 3. Without Content-Length the body is empty and complete.
    request.complete = body.size() >= contentLength;
    request.body = body.substr(0, contentLength);

    {
      std::unique_lock lock(mutex_);
      received_.push_back(request);
      released_.wait(lock, [this] { return !held_ || stopping_; });
    }
    if (stopping_) return (void)::close(fd);

    // Runs on the worker thread without the mutex, so handlers may overlap and may call
    // Received(); state they share needs its own lock.
    const Reply reply = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    size_t sent = 0;
    while (sent < out.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
      // an error return instead of a SIGPIPE that would end the test process.
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    {
      // Counted after the close, and also when sending broke off, so WaitForReplies does not hang
      // on a client that left.
      std::lock_guard lock(mutex_);
      ++replied_;
    }
    replied_cv_.notify_all();
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the accept and read loops check it without the mutex.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  // Guards workers_, received_, replied_ and held_; mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::thread> workers_;
  std::vector<Request> received_;
  size_t replied_ = 0;
  std::condition_variable replied_cv_;
  bool held_ = false;
};

}  // namespace zf::test
