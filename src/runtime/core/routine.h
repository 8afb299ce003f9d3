#pragma once

// Routines: C++20 coroutines run by the frame pump on behalf of a behaviour.
//
//   Routine Blink(int times) {
//     for (int i = 0; i < times; ++i) {
//       co_await WaitForSeconds(0.5);
//       co_await NextFrame();
//     }
//   }
//   behaviour->StartRoutine(Blink(3), "blink");
//
// The first step runs synchronously inside StartRoutine. A routine ends when
// it returns, when it is stopped, when its behaviour is destroyed or when the
// behaviour's object is deactivated. Awaiting another Routine runs it nested:
// its first step runs at once and the outer routine resumes when it ends.
//
// A routine's frame keeps its parameters, not the lambda that made it: a
// capturing lambda used as a routine must outlive the routine (member
// functions and free functions with by-value parameters are the safe forms).

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace hestrel {

class AsyncOperation;
class Behaviour;
class World;

namespace detail {
struct RoutineState;
}

// A running (or finished) routine, as returned by StartRoutine. Non-owning.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineState> s) : state_(std::move(s)) {}

  // True until the routine returns or is stopped.
  bool running() const;
  const std::string& name() const;
  bool operator==(const RoutineHandle& o) const { return !state_.owner_before(o.state_) && !o.state_.owner_before(state_); }
  std::shared_ptr<detail::RoutineState> state() const { return state_.lock(); }

 private:
  std::weak_ptr<detail::RoutineState> state_;
};

// What a routine waits for. A value type so that other layers (the script
// bridge) can build one at run time and co_await it.
struct Wait {
  enum class Kind {
    NextFrame,        // resumes after the updates of the next frame
    EndOfFrame,       // resumes at the end of this frame
    Seconds,          // `seconds` of scaled game time
    SecondsRealtime,  // `seconds` of unscaled time
    FixedUpdate,      // resumes after the next fixed update
    Operation,        // until `operation` is done
    Routine,          // until `routine` ends
  };
  Kind kind = Kind::NextFrame;
  double seconds = 0;
  std::shared_ptr<AsyncOperation> operation;
  RoutineHandle routine;

  bool await_ready() const noexcept;
  template <class Promise>
  void await_suspend(std::coroutine_handle<Promise> h) noexcept {
    Suspend(h.promise().state);
  }
  void await_resume() const noexcept {}

 private:
  void Suspend(detail::RoutineState* state) const noexcept;
};

namespace detail {
inline Wait MakeWait(Wait::Kind kind, double seconds = 0) {
  Wait w;
  w.kind = kind;
  w.seconds = seconds;
  return w;
}
}  // namespace detail

inline Wait NextFrame() { return detail::MakeWait(Wait::Kind::NextFrame); }
inline Wait WaitForEndOfFrame() { return detail::MakeWait(Wait::Kind::EndOfFrame); }
inline Wait WaitForSeconds(double s) { return detail::MakeWait(Wait::Kind::Seconds, s); }
inline Wait WaitForSecondsRealtime(double s) { return detail::MakeWait(Wait::Kind::SecondsRealtime, s); }
inline Wait WaitForFixedUpdate() { return detail::MakeWait(Wait::Kind::FixedUpdate); }
inline Wait WaitForOperation(std::shared_ptr<AsyncOperation> op) {
  Wait w = detail::MakeWait(Wait::Kind::Operation);
  w.operation = std::move(op);
  return w;
}
inline Wait WaitForRoutine(RoutineHandle r) {
  Wait w = detail::MakeWait(Wait::Kind::Routine);
  w.routine = std::move(r);
  return w;
}

// The coroutine type of a routine. Owns its frame until it is started.
class Routine {
 public:
  struct promise_type {
    detail::RoutineState* state = nullptr;  // set when started
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using handle_type = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  explicit operator bool() const { return static_cast<bool>(h_); }
  handle_type release() { return std::exchange(h_, {}); }

  // co_await on a Routine runs it nested on the awaiting routine's behaviour.
  struct NestedAwaiter;
  NestedAwaiter operator co_await() &&;

 private:
  explicit Routine(handle_type h) : h_(h) {}
  handle_type h_;
};

struct Routine::NestedAwaiter {
  Routine inner;
  bool await_ready() const noexcept { return !inner; }
  bool await_suspend(handle_type outer) noexcept;
  void await_resume() const noexcept {}
};

inline Routine::NestedAwaiter Routine::operator co_await() && { return NestedAwaiter{std::move(*this)}; }

namespace detail {

// Scheduler-side record of one started routine.
struct RoutineState {
  Routine::handle_type handle;
  World* world = nullptr;
  Behaviour* owner = nullptr;
  std::string name;
  Wait::Kind kind = Wait::Kind::NextFrame;
  bool waiting = false;         // false: resume at the next pass
  std::int64_t frame = 0;       // NextFrame / EndOfFrame: the frame to resume in
  double until = 0;             // Seconds / SecondsRealtime
  std::shared_ptr<AsyncOperation> operation;
  std::shared_ptr<RoutineState> awaited;
  std::shared_ptr<RoutineState> nested;  // the child run by `co_await Routine`
  RoutineState* nested_parent = nullptr;
  bool running = false;
  bool stop_requested = false;
  bool finished = false;
};

}  // namespace detail
}  // namespace hestrel
