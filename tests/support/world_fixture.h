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

// Every line the engine log writes while this lives; silences the echo.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  LogCapture() : echo_(Log::Echo()) {
    Log::SetEcho(false);
    id_ = Log::AddListener([this](LogLevel level, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(text)});
    });
  }
  ~LogCapture() {
    Log::RemoveListener(id_);
    Log::SetEcho(echo_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Lines of this level that contain `part`.
  int Count(LogLevel level, std::string_view part = {}) const {
    int n = 0;
    for (auto& l : lines())
      if (l.level == level && l.text.find(part) != std::string::npos) ++n;
    return n;
  }
  bool HasError(std::string_view part) const { return Count(LogLevel::Error, part) > 0; }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  Log::ListenerId id_ = 0;
  bool echo_;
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
