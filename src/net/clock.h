#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace kesh {

// A monotonic millisecond source. The loop, the wheel and the sessions read
// time only through one of these, so tests can drive them by hand.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual std::int64_t NowMs() const = 0;
};

class SteadyClock : public IClock {
 public:
  std::int64_t NowMs() const override;
  static std::shared_ptr<const IClock> Shared();
};

// A clock that only moves when told to; safe to read from any thread.
class ManualClock : public IClock {
 public:
  explicit ManualClock(std::int64_t start = 0) : _now(start) {}
  std::int64_t NowMs() const override { return _now.load(std::memory_order_acquire); }
  void Set(std::int64_t now) { _now.store(now, std::memory_order_release); }
  void Advance(std::int64_t ms) { _now.fetch_add(ms, std::memory_order_acq_rel); }

 private:
  std::atomic<std::int64_t> _now;
};

// Elapsed milliseconds of a clock since Start.
class Stopwatch {
 public:
  explicit Stopwatch(std::shared_ptr<const IClock> clock) : _clock(std::move(clock)) {}
  void Start() { _start = _clock->NowMs(); }
  std::int64_t ElapsedMilliseconds() const { return _clock->NowMs() - _start; }
  const std::shared_ptr<const IClock>& Clock() const { return _clock; }

 private:
  std::shared_ptr<const IClock> _clock;
  std::int64_t _start = 0;
};

}  // namespace kesh
