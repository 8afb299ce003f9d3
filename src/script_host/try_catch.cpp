#include "script_host/try_catch.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include "base/util.h"
#include "runtime/script/guarded_entry.h"

namespace hestrel {
namespace {

std::vector<std::unique_ptr<TryCatch>>& Entries() {
  static std::vector<std::unique_ptr<TryCatch>> entries;
  return entries;
}

// Entries()[k] for every bound k, null past the end: what an entry function
// reads on each call, a constant-initialised array with no guard to check.
TryCatch* slots[TryCatch::kPoolSize] = {};

template <std::size_t K>
int Entry(lua_State* state) {
  return slots[K]->_luaCsFunc(state);
}

template <std::size_t... K>
constexpr std::array<lua_CFunction, sizeof...(K)> MakePool(std::index_sequence<K...>) {
  return {&Entry<K>...};
}

}  // namespace

lua_State* TryCatch::L = nullptr;
int TryCatch::ret = 0;
std::string TryCatch::classType;

script::ObjectRef TryCatchInfo::Self() const {
  if (isStatic || !TryCatch::L) return {};
  const script::Box* box = script::ToBox(TryCatch::L, 1);
  return box ? script::RefFromBox(box) : script::ObjectRef{};
}

const std::array<lua_CFunction, TryCatch::kPoolSize>& TryCatch::funcList() {
  static const auto pool = MakePool(std::make_index_sequence<kPoolSize>{});
  return pool;
}

const std::vector<std::unique_ptr<TryCatch>>& TryCatch::list() { return Entries(); }

void TryCatch::ResetPool() {
  Entries().clear();
  std::fill(std::begin(slots), std::end(slots), nullptr);
}

TryCatch& TryCatch::Create(ManualFunction func, std::string name, bool isStatic) {
  std::unique_ptr<TryCatch> entry(new TryCatch());
  entry->type = classType;
  entry->manualFunc = std::move(func);
  entry->name = std::move(name);
  entry->isStatic = isStatic;
  auto& entries = Entries();
  entries.push_back(std::move(entry));
  TryCatch& created = *entries.back();
  const std::size_t n = entries.size();
  if (n > funcList().size()) {
    Util::LogError("TryCatch has no more LuaCSFunction, Please add more\xEF\xBC\x81");
  } else {
    created.luaCsFunc = funcList()[n - 1];
    slots[n - 1] = &created;
  }
  return created;
}

namespace {

// One log line for a failed member; the call then returns no results.
int ReportFailure(lua_State* state, const TryCatch& entry, std::exception_ptr failure) noexcept {
  try {
    std::string message = "unknown failure";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    Util::Log(BadArgumentText(state, 1, message) + "(" + entry.type + "." + entry.name + ")");
  } catch (...) {
    // Logging itself failed (out of memory); the call still returns nothing.
  }
  return 0;
}

}  // namespace

// Nothing with a destructor lives in this frame while the member runs, so a
// Lua error raised inside it (a bug in the member) skips no clean-up.
int TryCatch::_luaCsFunc(lua_State* state) {
  L = state;
  ret = 0;
  return script::GuardedEntry(
      [this] {
        manualFunc(*this);
        return ret;
      },
      [this, state](std::exception_ptr failure) { return ReportFailure(state, *this, failure); });
}

std::string BadArgumentText(lua_State* L, int arg, const std::string& message) {
  luaL_where(L, 1);
  std::string where = lua_tostring(L, -1);
  lua_pop(L, 1);
  lua_Debug ar;
  std::memset(&ar, 0, sizeof ar);
  if (!lua_getstack(L, 0, &ar)) {
    return where + "bad argument #" + std::to_string(arg) + " (" + message + ")";
  }
  lua_getinfo(L, "n", &ar);
  const char* fname = ar.name ? ar.name : "?";
  if (ar.namewhat && std::strcmp(ar.namewhat, "method") == 0) {
    --arg;
    if (arg == 0) return where + "calling '" + fname + "' on bad self (" + message + ")";
  }
  return where + "bad argument #" + std::to_string(arg) + " to '" + fname + "' (" + message + ")";
}

}  // namespace hestrel
