/*
 * Groups the native objects scripts still hold by type name and draws the counts as a text
 * overlay. OnGUI collects a snapshot from the host's interpreter on each pass, BuildText turns it
 * into lines, and nothing is drawn without an interpreter or when the text is empty.
 */
#include "script_host/lua_cs_ref_display.h"

#include <algorithm>

#include "base/util_script_host.h"
#include "runtime/gui/gui.h"
#include "script_host/lua_manager.h"

namespace hestrel {

// Held objects B, A, A, all destroyed, give "A : 2\nB : 1\n".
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
  // Stable, so types with equal counts keep the order in which they were first met.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const ObjTypeCount& a, const ObjTypeCount& b) { return a.objCount > b.objCount; });
  std::string text;
  for (const ObjTypeCount& c : counts) text += c.objType + " : " + std::to_string(c.objCount) + "\n";
  return text;
}

void LuaCSRefDisplay::OnGUI() {
  LuaManager* host = LuaManager::inst;
  if (!host || !host->lua) return;
  std::vector<HeldObject> held;
  host->lua->ForEachHeldObject([&](const script::ObjectRef& ref) {
    held.push_back({ref.cls ? ref.cls->full_name : std::string("?"), ref.destroyed()});
  });
  const std::string text = BuildText(held, CheckDestoryOnly);
  if (text.empty()) return;
  GUI::DrawTexture(Rect(0, 0, 1000, 1000), Vector2(250, 350));
  GUI::color = Color::black();
  GUI::Label(Rect(0, 0, 10000, 10000), text);
  // The GUI colour is shared state, so the black set for the label must not reach the button.
  GUI::color = Color::white();
  if (GUI::Button(Rect(0, 300, 100, 40), "GC")) UtilScripts::ClearMemory();
}

}  // namespace hestrel
