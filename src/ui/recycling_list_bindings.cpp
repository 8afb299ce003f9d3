/*
 * Gives scripts the recycling list, with its shared cell map as a plain table. The Convert
 * specialisation moves that map between C++ and Lua: a read copies the live cells out, and an
 * assignment is checked entry by entry and then replaces the whole map. Editing a table that was
 * read therefore changes nothing until it is assigned back.
 */
#include "ui/recycling_list_bindings.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/lua.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "ui/recycling_list.h"
#include "ui/script_handler.h"

namespace hestrel {

// The shared item map as scripts see it: a table from item index to cell.
// Reading gives a new table of the live cells; writing replaces the map with
// the table's entries (nil empties it).
struct CellTable {
  std::map<int, Handle<RectTransform>> cells;
};

}  // namespace hestrel

namespace hestrel::script {

template <>
struct IsBridgeBuiltin<CellTable> : std::true_type {};

template <>
struct Convert<CellTable> {
  static ParamType Type() { return {ParamKind::Table, nullptr, ParamKind::Void, nullptr, true}; }
  static CellTable Get(lua_State* L, int idx) {
    CellTable out;
    const int t = lua_type(L, idx);
    if (t == LUA_TNIL) return out;
    if (t != LUA_TTABLE) ThrowExpected(L, idx, "table");
    // A negative index counts from the top and would shift as keys and values are pushed, so it is
    // made absolute: -1 with five values on the stack becomes 5.
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    const int top = lua_gettop(L);
    lua_pushnil(L);
    try {
      while (lua_next(L, idx) != 0) {
        // At this point the key lies at -2 and its value at -1. The pop below removes the value
        // alone, because lua_next needs the key to find the next pair.
        out.cells[Key(L, idx)] = Cell(L, idx);
        lua_pop(L, 1);
      }
    } catch (...) {
      // Key and Cell throw with a pair still on the stack; restoring the height leaves the
      // caller's stack as it was.
      lua_settop(L, top);
      throw;
    }
    // A destroyed cell is no live cell.
    std::erase_if(out.cells, [](const auto& entry) { return !entry.second.alive(); });
    return out;
  }
  static void Push(lua_State* L, const CellTable& v) {
    // The size is a hint for the hash part: the keys are item indices, which start at 0 and may
    // have gaps, so the table is no Lua sequence.
    lua_createtable(L, 0, static_cast<int>(v.cells.size()));
    for (const auto& [index, cell] : v.cells) {
      if (!cell.alive()) continue;
      lua_pushnumber(L, index);
      Convert<RectTransform*>::Push(L, cell.get());
      lua_rawset(L, -3);
    }
  }
  static CellTable FromValue(const Value& v, int idx) {
    if (v.is_nil()) return {};
    const ScriptTable* t = v.get_if<ScriptTable>();
    lua_State* L = t ? t->state() : nullptr;
    if (!L) ThrowValueExpected(idx, v, "table");
    t->Push(L);
    CellTable out;
    try {
      // Get leaves the stack balanced whether it returns or throws, so one pop on either path
      // removes exactly the table pushed above.
      out = Get(L, -1);
    } catch (...) {
      lua_pop(L, 1);
      throw;
    }
    lua_pop(L, 1);
    return out;
  }
  // The run-time paths make no tables of their own.
  static Value ToValue(const CellTable&) {
    throw ArgError(0, "the item map is a table only the class's own binding makes");
  }

 private:
  // The key at -2 as an item index.
  static int Key(lua_State* L, int idx) {
    // The type is tested first because lua_tonumber would also accept a string such as "3". NaN
    // stands for a key that is no number, and since it equals nothing, the test below turns it
    // away with fractions and values outside int.
    const double d = lua_type(L, -2) == LUA_TNUMBER ? lua_tonumber(L, -2) : std::nan("");
    if (!(d == std::floor(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
      throw ArgError(idx, std::string("item indices expected as keys, got ") +
                              (lua_type(L, -2) == LUA_TNUMBER ? "a fraction" : luaL_typename(L, -2)));
    return static_cast<int>(d);
  }
  // The value at -1 as a cell; a destroyed one is null.
  static Handle<RectTransform> Cell(lua_State* L, int idx) {
    try {
      return Handle<RectTransform>(Convert<RectTransform*>::Get(L, -1));
    } catch (const ArgError& e) {
      throw ArgError(idx, std::string("cells as values: ") + e.what());
    }
  }
};

}  // namespace hestrel::script

namespace hestrel {

void RegisterRecyclingListBindings(script::TypeRegistry& registry) {
  using L = RecyclingList;
  // GetObject reads `poolSize` when it makes the pool, so a later change takes effect after
  // DelectPool. DeleteDicItem drops a map entry and leaves the cell itself alone.
  registry.Class<L>("Hestrel.RecyclingList")
      .Base<ScrollRect>()
      .Method("AddChangeItemListener",
              [](L& l, script::ScriptFunction fn) { l.AddChangeItemListener(WhileLive<RectTransform*, int>(std::move(fn))); })
      .Method("ToPoolItemListenner",
              [](L& l, script::ScriptFunction fn) { l.ToPoolItemListenner(WhileLive<Transform*, int>(std::move(fn))); })
      .Method<&L::DelectPool>("DelectPool")
      .Method<&L::DeleteDicItem>("DeleteDicItem")
      .Method("ClearCells", [](L& l) { l.ClearCells(); })
      .Method("RefillCells", [](L& l, int offset) { l.RefillCells(offset); })
      .Method("RefreshCells", [](L& l) { l.RefreshCells(); })
      .Field("totalCount", &L::totalCount)
      .Field("BundleName", &L::BundleName)
      .Property("prefabName", [](const L& l) { return l.prefabSource.prefabName; },
                [](L& l, std::string name) { l.prefabSource.prefabName = std::move(name); })
      .Property("poolSize", [](const L& l) { return l.prefabSource.poolSize; },
                [](L& l, int size) { l.prefabSource.poolSize = size; })
      .StaticProperty("rectDic", [] { return CellTable{L::rectDic()}; },
                      [](CellTable table) { L::rectDic() = std::move(table.cells); });
  registry.Class<InitOnStart>("Hestrel.InitOnStart").Base<Behaviour>();
}

}  // namespace hestrel
