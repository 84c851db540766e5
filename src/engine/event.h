#pragma once
// Events: lists of handlers that a component raises.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zf {

/// A list of handlers. Subscribe returns an id for Unsubscribe. Invoke calls the handlers
/// subscribed when it starts, in subscription order; a handler may change the list.
template <class... Args>
class Event {
 public:
  using Id = uint64_t;
  Id Subscribe(std::function<void(Args...)> handler) {
    handlers_.push_back({++nextId_, std::move(handler)});
    return nextId_;
  }
  void Unsubscribe(Id id) {
    std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
  }
  void Clear() { handlers_.clear(); }
  size_t count() const { return handlers_.size(); }
  bool empty() const { return handlers_.empty(); }
  void Invoke(Args... args) {
    const auto copy = handlers_;
    for (auto& e : copy) e.handler(args...);
  }

 private:
  struct Entry {
    Id id;
    std::function<void(Args...)> handler;
  };
  std::vector<Entry> handlers_;
  Id nextId_ = 0;
};

}  // namespace zf
