/*
 * Finds the DelegateData behind a delegate object, on the Lua stack or in a Value, and gives null
 * unless its class is a delegate class with exactly the requested signature.
 */
#include "runtime/script/delegates.h"

namespace hestrel::script {

const DelegateData* DelegateAt(lua_State* L, int idx, TypeId signature) {
  Box* b = ToBox(L, idx);
  if (!b || !b->cls || b->cls->kind != ClassKind::Delegate || b->cls->signature != signature) return nullptr;
  return static_cast<const DelegateData*>(b->ptr);
}

const DelegateData* DelegateIn(const Value& v, TypeId signature) {
  auto* r = v.get_if<ObjectRef>();
  if (!r || !r->cls || r->cls->kind != ClassKind::Delegate || r->cls->signature != signature) return nullptr;
  return static_cast<const DelegateData*>(r->ptr);
}

}  // namespace hestrel::script
