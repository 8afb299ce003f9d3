#pragma once

// The calling thread's processor time (its system time included) spent in a
// call, for benchmarks that time a side and its baseline by hand: on a shared
// machine, time spent waiting for a core would otherwise land on whichever
// side happened to be running.

#include <time.h>

template <class F>
double ThreadNanos(F&& f) {
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  f();
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e9 + static_cast<double>(t1.tv_nsec - t0.tv_nsec);
}
