#include "script_host/exported_classes.h"

#include <algorithm>
#include <vector>

#include "script_host/lua_callback.h"

namespace hestrel {
namespace {

// The classes of the folders below the host (runtime, base) and of the host
// itself, in registration order: a base class before the classes built on it.
constexpr ClassRegistration kBuiltIn[] = {
    RegisterLuaCallbackClasses,
};

struct Exports {
  script::TypeRegistry registry;
  std::vector<ClassRegistration> added;
  std::size_t applied = 0;  // of kBuiltIn followed by `added`
};

Exports& State() {
  static Exports exports;
  return exports;
}

}  // namespace

void AddClassRegistration(ClassRegistration registration) {
  auto& added = State().added;
  if (std::find(added.begin(), added.end(), registration) == added.end()) added.push_back(registration);
}

const script::TypeRegistry& ExportedClasses() {
  Exports& s = State();
  const std::size_t builtIn = std::size(kBuiltIn);
  for (; s.applied < builtIn + s.added.size(); ++s.applied) {
    const ClassRegistration next = s.applied < builtIn ? kBuiltIn[s.applied] : s.added[s.applied - builtIn];
    next(s.registry);
  }
  return s.registry;
}

}  // namespace hestrel
