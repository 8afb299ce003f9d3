#pragma once

#include <any>
#include <string>
#include <vector>

#include "base/script_callable.h"

namespace hestrel::test {

// Stands in for a script function: records each call's arguments.
class FakeScriptFunction : public ScriptCallable {
 public:
  bool IsAlive() const override { return alive; }
  void Call(const MessageArgs& args) override { calls.push_back(args); }

  bool alive = true;
  std::vector<MessageArgs> calls;
};

}  // namespace hestrel::test
