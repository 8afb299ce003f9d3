#include "base/util_script_host.h"

#include "runtime/assets/asset_bundle.h"

namespace hestrel {

namespace {
UtilScriptHost& host() {
  static UtilScriptHost h;
  return h;
}
}  // namespace

void UtilScriptHost::Set(UtilScriptHost h) { host() = std::move(h); }
const UtilScriptHost& UtilScriptHost::Get() { return host(); }

UtilScriptHost::Results UtilScripts::CallMethod(const std::string& module, const std::string& func,
                                                std::span<const script::Value> args) {
  const auto& call = UtilScriptHost::Get().callFunction;
  if (!call) return std::nullopt;
  return call(module + "." + func, args);
}

void UtilScripts::ClearMemory() {
  if (const auto& gc = UtilScriptHost::Get().collectGarbage) gc();
  // The scripts let go of what they held: the assets nobody holds now go.
  AssetStore::UnloadUnusedAssets();
}

}  // namespace hestrel
