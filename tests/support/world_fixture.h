#pragma once

// Harness for scene-graph tests: a fresh world per test, a fixed-step frame
// driver and a capture of the engine log. Header-only so that only suites
// that use the runtime core link it.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/input.h"
#include "runtime/core/log.h"
#include "support/log_capture.h"
#include "runtime/core/world.h"

namespace hestrel::test {

// Runs frames of a fixed length; no sleeping, so tests are deterministic.
class FrameDriver {
 public:
  explicit FrameDriver(World& world, double step = 1.0 / 30.0) : world_(world), step_(step) {}
  void set_step(double step) { step_ = step; }
  double step() const { return step_; }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_.Step(step_);
  }
  void Frame() { world_.Step(step_); }

 private:
  World& world_;
  double step_;
};

// Base fixture: a fresh world (and clean input) for every test.
class WorldTest : public ::testing::Test {
 protected:
  WorldTest() { Input::Reset(); }
  LogCapture log;
  World world;
  FrameDriver frames{world};
};

}  // namespace hestrel::test
