/*
 * Steps a World until it asks to quit or a limit is reached, either paced by a steady clock or as
 * fast as it will go with a given step. Both loops test the limits before each step, so a limit of
 * 0 frames runs none.
 */
#include "runtime/core/frame_pump.h"

#include <chrono>
#include <thread>

#include "runtime/core/report.h"
#include "runtime/core/world.h"

namespace hestrel {

namespace {
bool Done(const World& world, std::int64_t ran, const PumpLimits& limits) {
  if (world.quit_requested()) return true;
  if (limits.frames >= 0 && ran >= limits.frames) return true;
  // The tolerance absorbs rounding: ten additions of 0.1 give 0.9999999999999999, which still
  // meets a limit of 1.
  if (limits.seconds >= 0 && world.time().unscaled_time + 1e-9 >= limits.seconds) return true;
  return false;
}
}  // namespace

std::int64_t RunRealTime(World& world, PumpLimits limits) {
  using Clock = std::chrono::steady_clock;
  std::int64_t ran = 0;
  auto last = Clock::now();
  auto next = last;
  while (!Done(world, ran, limits)) {
    int fps = world.time().target_frame_rate;
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (fps > 0 ? fps : 60)));
    auto now = Clock::now();
    // The first frame counts one period, as if the previous one had just ended.
    double dt = ran == 0 ? std::chrono::duration<double>(period).count() : std::chrono::duration<double>(now - last).count();
    last = now;
    world.Step(dt);
    ++ran;
    next += period;
    now = Clock::now();
    // With a 20 ms period, 50 ms behind restarts the schedule from now; 10 ms behind keeps it, and
    // the next frames sleep less.
    if (next < now - period) next = now;  // far behind: don't try to catch up
    // Tested again so that the last frame is not followed by a sleep.
    if (!Done(world, ran, limits)) std::this_thread::sleep_until(next);
  }
  return ran;
}

std::int64_t RunFixedStep(World& world, double step, PumpLimits limits) {
  // A zero, negative or NaN step might never reach a time limit, so a frame limit is then
  // required.
  if (!(step > 0) && limits.frames < 0) {
    detail::ReportError("RunFixedStep needs a positive step or a frame limit");
    return 0;
  }
  std::int64_t ran = 0;
  while (!Done(world, ran, limits)) {
    world.Step(step);
    ++ran;
  }
  return ran;
}

}  // namespace hestrel
