/*
 * Supplies monotonic milliseconds from the steady clock, through one shared instance built on
 * first use.
 */
#include "net/clock.h"

#include <chrono>

namespace kesh {

std::int64_t SteadyClock::NowMs() const {
  using namespace std::chrono;
  // The cast truncates: 1999 microseconds read as 1.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<const IClock> SteadyClock::Shared() {
  static const std::shared_ptr<const IClock> clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace kesh
