/*
 * Trailing arguments come from live Lua stack slots when a state is held, otherwise from already
 * converted values; tuple results get their stack room here.
 */
#include "runtime/script/call_forms.h"

namespace hestrel::script {

Value VarArgs::operator[](std::size_t i) const {
  if (i >= size()) return Value();
  return L_ ? ToValue(L_, Slot(i)) : values_[i];
}

std::vector<Value> VarArgs::Values() const {
  if (!L_) return std::vector<Value>(values_.begin(), values_.end());
  std::vector<Value> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back(ToValue(L_, Slot(i)));
  return out;
}

void VarArgs::ExpectCount(std::size_t n) const {
  if (size() == n) return;
  // Index of the first missing or first extra argument: with `first_` 3 and 2 expected, getting 1
  // names position 4, getting 3 names position 5.
  const std::size_t at = size() < n ? size() : n;
  throw ArgError(Slot(at), std::to_string(n) + " arguments expected, got " + std::to_string(size()));
}

void EnsureResultSlots(lua_State* L, int count) {
  if (!lua_checkstack(L, count)) throw ScriptError("stack overflow: no room for " + std::to_string(count) + " results");
}

}  // namespace hestrel::script
