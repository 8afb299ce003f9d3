#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/script/value.h"

namespace hestrel {

// Util's calls into the script host, which lives above this folder: the
// client points them at the host at start-up.
struct UtilScriptHost {
  using Results = std::optional<std::vector<script::Value>>;
  // Calls a global function by dotted name; nullopt when there is no host,
  // no interpreter or no such function.
  std::function<Results(const std::string& dotted, std::span<const script::Value> args)> callFunction;
  // The interpreter's full garbage collection.
  std::function<void()> collectGarbage;

  static void Set(UtilScriptHost host);
  static const UtilScriptHost& Get();
};

// Util members that reach the scripts.
class UtilScripts {
 public:
  // Results of `module.func(args...)`, or nullopt without a host or function.
  static UtilScriptHost::Results CallMethod(const std::string& module, const std::string& func,
                                            std::span<const script::Value> args);
  // A full collection of the interpreter's garbage.
  static void ClearMemory();
};

}  // namespace hestrel
