#include "script_host/exported_classes.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/app_const_bindings.h"
#include "base/encryption_file_bindings.h"
#include "base/byte_buffer_bindings.h"
#include "base/message_center_bindings.h"
#include "base/notification_to_lua_bindings.h"
#include "base/util_bindings.h"
#include "base/util_codec_bindings.h"
#include "runtime/assets/asset_bindings.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/toolkit/toolkit_bindings.h"
#include "script_host/lua_callback.h"

namespace hestrel {
namespace {

struct Registration {
  ClassRegistration classes;
  EntryInstaller entries;
};

// The classes of the folders below the host (runtime, base) and of the host
// itself, in registration order: a base class before the classes built on it.
constexpr Registration kBuiltIn[] = {
    {script::RegisterEngineBindings, script::InstallComponentEntries},
    {RegisterAssetBindings, nullptr},
    {RegisterToolkitBindings, nullptr},
    {RegisterByteBufferBindings, nullptr},
    {RegisterUtilCodecBindings, nullptr},
    {RegisterUtilBindings, nullptr},
    {RegisterEncryptionFileBindings, nullptr},
    {RegisterAppConstBindings, nullptr},
    {RegisterMessageCenterBindings, nullptr},
    {RegisterNotificationToLuaBindings, nullptr},
    {RegisterLuaCallbackClasses, nullptr},
};

struct Exports {
  script::TypeRegistry registry;
  std::vector<Registration> added;
  std::size_t applied = 0;  // of kBuiltIn followed by `added`
};

Exports& State() {
  static Exports exports;
  return exports;
}

const Registration& At(const Exports& s, std::size_t i) {
  const std::size_t builtIn = std::size(kBuiltIn);
  return i < builtIn ? kBuiltIn[i] : s.added[i - builtIn];
}

}  // namespace

void AddClassRegistration(ClassRegistration registration, EntryInstaller entries) {
  auto& added = State().added;
  const bool known = std::any_of(added.begin(), added.end(),
                                 [&](const Registration& r) { return r.classes == registration; });
  if (!known) added.push_back({registration, entries});
}

const script::TypeRegistry& ExportedClasses() {
  Exports& s = State();
  for (; s.applied < std::size(kBuiltIn) + s.added.size(); ++s.applied) At(s, s.applied).classes(s.registry);
  return s.registry;
}

void BindExportedClasses(script::ScriptState& state) {
  const script::TypeRegistry& registry = ExportedClasses();
  state.Bind(registry);
  const Exports& s = State();
  for (std::size_t i = 0; i < s.applied; ++i) {
    if (EntryInstaller entries = At(s, i).entries) entries(state, registry);
  }
}

}  // namespace hestrel
