#include "ui/recycling_list_bindings.h"

#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "ui/recycling_list.h"
#include "ui/script_handler.h"

namespace hestrel {

void RegisterRecyclingListBindings(script::TypeRegistry& registry) {
  using L = RecyclingList;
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
                [](L& l, int size) { l.prefabSource.poolSize = size; });
  registry.Class<InitOnStart>("Hestrel.InitOnStart").Base<Behaviour>();
}

}  // namespace hestrel
