/*
 * Names parameter kinds and answers lookups on a class record, by linear search over its own
 * members or by a walk along `base`. Each walk starts at the class itself, so a derived member
 * hides a base member of the same name, and a class counts as its own ancestor. A failed search
 * gives null or false.
 */
#include "runtime/script/class_info.h"

namespace hestrel::script {

// Relies on the enum's order: a non-numeric kind placed between Int8 and Double would pass as a
// number. Bool lies just before the range.
bool IsNumeric(ParamKind k) { return k >= ParamKind::Int8 && k <= ParamKind::Double; }

const char* ParamKindName(ParamKind k) {
  switch (k) {
    case ParamKind::Void: return "void";
    case ParamKind::Bool: return "boolean";
    case ParamKind::Int8: return "int8";
    case ParamKind::UInt8: return "uint8";
    case ParamKind::Int16: return "int16";
    case ParamKind::UInt16: return "uint16";
    case ParamKind::Int32: return "int32";
    case ParamKind::UInt32: return "uint32";
    case ParamKind::Int64: return "int64";
    case ParamKind::UInt64: return "uint64";
    case ParamKind::Float: return "float";
    case ParamKind::Double: return "double";
    case ParamKind::String: return "string";
    case ParamKind::Bytes: return "bytes";
    case ParamKind::Object: return "object";
    case ParamKind::Function: return "function";
    case ParamKind::Delegate: return "delegate";
    case ParamKind::Table: return "table";
    case ParamKind::Array: return "array";
    case ParamKind::Any: return "any";
  }
  return "?";
}

const MethodInfo* ClassInfo::FindMethod(std::string_view n) const {
  for (const auto& m : methods)
    if (m->name == n) return m.get();
  return nullptr;
}

const PropertyInfo* ClassInfo::FindProperty(std::string_view n) const {
  for (const auto& p : properties)
    if (p->name == n) return p.get();
  return nullptr;
}

const MethodInfo* ClassInfo::FindMethodInChain(std::string_view n) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (const MethodInfo* m = c->FindMethod(n)) return m;
  return nullptr;
}

const PropertyInfo* ClassInfo::FindPropertyInChain(std::string_view n) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (const PropertyInfo* p = c->FindProperty(n)) return p;
  return nullptr;
}

bool ClassInfo::IsA(TypeId t) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (c->type == t) return true;
  return false;
}

void* ClassInfo::CastTo(void* p, TypeId t) const {
  for (const ClassInfo* c = this; c; c = c->base) {
    // Compared before the upcast, so `p` already points to the `c` part of the object on a match.
    if (c->type == t) return p;
    if (!c->base) break;
    // One level at a time, because a base part may lie at another offset; with no upcast set, the
    // pointer goes on unchanged.
    p = c->upcast ? c->upcast(p) : p;
  }
  return nullptr;
}

}  // namespace hestrel::script
