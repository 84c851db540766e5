#pragma once
// Suspended routines (C++20 coroutines) and what they wait for.

#include <coroutine>
#include <functional>

namespace zf {

class World;

class Routine {
 public:
  struct promise_type;
  using HandleType = std::coroutine_handle<promise_type>;

  /// What a suspended routine waits for.
  struct Wait {
    enum class Kind { NextFrame, GameSeconds, Until } kind = Kind::NextFrame;
    double until = 0.0;    // deadline for GameSeconds, set on suspension
    double seconds = 0.0;  // requested duration
    std::function<bool()> predicate;
  };

  struct promise_type {
    Wait wait;
    World* world = nullptr;
    Routine get_return_object() { return Routine(HandleType::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  /// Gives the coroutine handle away (the world takes ownership when started).
  HandleType Release() {
    auto h = handle_;
    handle_ = {};
    return h;
  }

 private:
  explicit Routine(HandleType h) : handle_(h) {}
  HandleType handle_{};
};

namespace detail {
struct WaitAwaiter {
  Routine::Wait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept;
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Suspends a routine until the next frame.
inline detail::WaitAwaiter NextFrame() { return {Routine::Wait{Routine::Wait::Kind::NextFrame}}; }
/// Suspends a routine for `seconds` of game time.
inline detail::WaitAwaiter WaitSeconds(double seconds) {
  return {Routine::Wait{Routine::Wait::Kind::GameSeconds, 0.0, seconds}};
}
/// Suspends a routine until `predicate` is true (checked once per frame).
/// With g++ 12 a lambda written inside the co_await expression is destroyed twice (a
/// compiler fault with temporaries in co_await), so name the awaiter first:
/// `auto ready = WaitUntil([done] { return *done; }); co_await ready;`.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
  return {Routine::Wait{Routine::Wait::Kind::Until, 0.0, 0.0, std::move(predicate)}};
}

}  // namespace zf
