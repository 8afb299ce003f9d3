#include "script_host/lua_cs_ref_display.h"

#include <algorithm>

namespace hestrel {

std::string LuaCSRefDisplay::BuildText(const std::vector<HeldObject>& held, bool checkDestoryOnly) {
  std::vector<ObjTypeCount> counts;
  for (const HeldObject& object : held) {
    if (checkDestoryOnly && !object.destroyed) continue;
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const ObjTypeCount& c) { return c.objType == object.typeName; });
    if (it == counts.end()) {
      counts.push_back({object.typeName, 1});
    } else {
      ++it->objCount;
    }
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const ObjTypeCount& a, const ObjTypeCount& b) { return a.objCount > b.objCount; });
  std::string text;
  for (const ObjTypeCount& c : counts) text += c.objType + " : " + std::to_string(c.objCount) + "\n";
  return text;
}

}  // namespace hestrel
