/*
 * Splits a server URL into an Endpoint and carries events from the network side to the main
 * thread. Push is the one way into the inbox here, and Log goes through it too, so log lines keep
 * their order among the other events.
 */
#include "runtime/room/room_transport.h"

namespace zf {

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

Endpoint ParseEndpoint(const std::string& url) {
  Endpoint e;
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("wss://", 0) == 0) {
    rest = url.substr(6);
    e.secure = true;
  } else if (url.rfind("https://", 0) == 0) {
    rest = url.substr(8);
    e.secure = true;
  } else {
    e.error = "not a ws:// endpoint: " + url;
    return e;
  }
  // A rest of "host:81/a/" gives host "host", port "81" and prefix "/a". The prefix loses its
  // trailing slashes because callers append paths that begin with one.
  const auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  e.prefix = slash == std::string::npos ? "" : rest.substr(slash);
  while (!e.prefix.empty() && e.prefix.back() == '/') e.prefix.pop_back();
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos) {
    e.host = authority;
    e.port = e.secure ? "443" : "80";
  } else {
    e.host = authority.substr(0, colon);
    e.port = authority.substr(colon + 1);
  }
  if (e.host.empty() || e.port.empty()) e.error = "endpoint without a host: " + url;
  return e;
}

NetCore::NetCore(RoomClientSettings s) : settings(s), net(MakeRoomNet()) {}

NetCore::~NetCore() {
  net->Stop();
  running.clear();
  std::vector<NetEvent> left;
  {
    // The events are swapped out so that their sessions are destroyed after the lock is released.
    std::lock_guard lock(mutex);
    left.swap(inbox);
  }
  left.clear();
  pool.clear();
  net.reset();
}

void NetCore::Push(NetEvent&& e) {
  std::lock_guard lock(mutex);
  inbox.push_back(std::move(e));
  // Raised under the lock, after the event is in the inbox.
  pending.store(true, std::memory_order_release);
}

void NetCore::Log(LogLevel level, std::string text) {
  NetEvent e;
  e.kind = NetEvent::Kind::Log;
  e.code = static_cast<int>(level);
  e.text = std::move(text);
  Push(std::move(e));
}

std::vector<uint8_t> NetCore::TakeBuffer() {
  std::lock_guard lock(mutex);
  if (pool.empty()) return {};
  std::vector<uint8_t> b = std::move(pool.back());
  pool.pop_back();
  return b;
}

}  // namespace zf
