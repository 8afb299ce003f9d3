#pragma once

// A fresh world per test with the tween library at its defaults, and a
// recorder of callback names.

#include <gtest/gtest.h>

#include <string>

#include "runtime/tween/tweens.h"
#include "support/world_fixture.h"

namespace hestrel::test {

class TweenTest : public WorldTest {
 protected:
  TweenTest() { Tweens::ResetDefaults(); }
  ~TweenTest() override {
    Tweens::KillAll();
    Tweens::ResetDefaults();
  }

  // Appends `name` to the trace, space-separated.
  std::function<void()> Mark(std::string name) {
    return [this, name] { trace += (trace.empty() ? "" : " ") + name; };
  }
  std::string trace;
};

}  // namespace hestrel::test
