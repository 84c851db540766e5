#pragma once
// InlineFunction: a move-only `void()` callable kept in a fixed buffer inside the object, so
// storing one never allocates. A callable too big for the buffer does not compile.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace zf {

class InlineFunction {
 public:
  /// Room for the captures of a scheduled step (a few weak references and values).
  static constexpr size_t kCapacity = 64;

  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<void, D&>>>
  InlineFunction(F&& f) {  // NOLINT: converts from any fitting callable, like std::function
    static_assert(sizeof(D) <= kCapacity, "the callable's captures do not fit InlineFunction::kCapacity");
    static_assert(alignof(D) <= alignof(std::max_align_t), "the callable is over-aligned");
    static_assert(std::is_nothrow_move_constructible_v<D>, "the callable must move without throwing");
    ::new (static_cast<void*>(buffer_)) D(std::forward<F>(f));
    ops_ = &kOps<D>;
  }
  InlineFunction(InlineFunction&& other) noexcept { MoveFrom(other); }
  InlineFunction& operator=(InlineFunction&& other) noexcept {
    if (this != &other) {
      Reset();
      MoveFrom(other);
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { Reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  /// Calls the stored callable; calling an empty one does nothing.
  void operator()() {
    if (ops_) ops_->call(buffer_);
  }

 private:
  struct Ops {
    void (*call)(void*);
    void (*moveTo)(void* from, void* to);  // move-constructs at `to`, destroys `from`
    void (*destroy)(void*);
  };
  template <class D>
  static constexpr Ops kOps{
      [](void* p) { (*static_cast<D*>(p))(); },
      [](void* from, void* to) {
        ::new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* p) { static_cast<D*>(p)->~D(); },
  };

  void Reset() {
    if (ops_) {
      const Ops* ops = ops_;
      ops_ = nullptr;
      ops->destroy(buffer_);
    }
  }
  void MoveFrom(InlineFunction& other) {
    if (!other.ops_) return;
    other.ops_->moveTo(other.buffer_, buffer_);
    ops_ = other.ops_;
    other.ops_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char buffer_[kCapacity];
  const Ops* ops_ = nullptr;
};

}  // namespace zf
