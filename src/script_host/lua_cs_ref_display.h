#pragma once

#include <string>
#include <vector>

#include "runtime/core/component.h"

namespace hestrel {

// A debug overlay listing, by type, the native objects scripts still hold;
// by default only those already destroyed (leaks). A "GC" button clears
// memory.
class LuaCSRefDisplay : public Behaviour {
 public:
  struct ObjTypeCount {
    std::string objType;  // full type name
    int objCount = 0;
  };

  // One native object referenced by scripts.
  struct HeldObject {
    std::string typeName;
    bool destroyed = false;  // an engine object that is gone
  };

  // "type : count\n" per type, most first; empty when nothing counts.
  static std::string BuildText(const std::vector<HeldObject>& held, bool checkDestoryOnly);

  bool CheckDestoryOnly = true;

  std::string TypeName() const override { return "LuaCSRefDisplay"; }

 protected:
  void OnGUI() override;
};

}  // namespace hestrel
