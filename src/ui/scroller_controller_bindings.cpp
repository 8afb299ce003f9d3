/*
 * Exposes the scroller, its cell views and the controller to scripts under their Hestrel names.
 * Base types are registered ahead of the types that name them as a base. Script functions are
 * turned into native handlers on the way in, and the delegate questions can also be asked straight
 * from a script, where a nil scroller gets a neutral answer instead of being dereferenced.
 */
#include "ui/scroller_controller_bindings.h"

#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui/script_handler.h"
#include "ui/scroller_controller.h"

namespace hestrel {

// NumberOfCells is given a getter alone, while ScrollPosition has a setter too.
void RegisterScrollerControllerBindings(script::TypeRegistry& registry) {
  using S = ScrollerController;
  registry.Class<EnhancedScroller>("Hestrel.EnhancedScroller")
      .Base<Behaviour>()
      .Field("spacing", &EnhancedScroller::spacing)
      .Property("NumberOfCells", &EnhancedScroller::NumberOfCells)
      .Property("ScrollPosition", &EnhancedScroller::ScrollPosition, &EnhancedScroller::set_ScrollPosition);
  registry.Class<EnhancedScrollerCellView>("Hestrel.EnhancedScrollerCellView")
      .Base<Behaviour>()
      .Field("dataIndex", &EnhancedScrollerCellView::dataIndex)
      .Field("cellIndex", &EnhancedScrollerCellView::cellIndex);
  registry.Class<CellView>("Hestrel.CellView")
      .Base<EnhancedScrollerCellView>()
      .Method<&CellView::GetCellWidth>("GetCellWidth")
      .Method<&CellView::GetCellHigh>("GetCellHigh");
  registry.Class<S>("Hestrel.ScrollerController")
      .Base<Behaviour>()
      .Method<&S::InitScroller>("InitScroller")
      .Method<&S::RefreshScroller>("RefreshScroller")
      .Method<&S::ClearAll>("ClearAll")
      .Method<&S::ClearActive>("ClearActive")
      .Method<&S::ClearRecycled>("ClearRecycled")
      .Method<&S::ToggleLoop>("ToggleLoop")
      .Method<&S::JumpToDataIndex>("JumpToDataIndex")
      .Method("AddChangeItemListener",
              [](S& s, script::ScriptFunction fn) {
                // A nil function becomes an empty handler, which GetCellView reports as a missing
                // change-item handler. A function released later is skipped silently instead,
                // because the handler itself is still set.
                s.AddChangeItemListener(WhileLive<RectTransform*, int, int>(std::move(fn)));
              })
      .Method("AddRycycleAction",
              [](S& s, script::ScriptFunction fn) { s.AddRycycleAction(WhileLive<RectTransform*>(std::move(fn))); })
      .Method("GetNumberOfCells", [](S& s, EnhancedScroller* scroller) { return scroller ? s.GetNumberOfCells(*scroller) : 0; })
      .Method("GetCellViewSize",
              [](S& s, EnhancedScroller* scroller, int dataIndex) {
                // The native method takes a reference, so null has to be caught before the
                // dereference; the answer is then a size of 0.
                return scroller ? s.GetCellViewSize(*scroller, dataIndex) : 0.0f;
              })
      .Method("GetCellView",
              [](S& s, EnhancedScroller* scroller, int dataIndex, int cellIndex) -> EnhancedScrollerCellView* {
                // The same null check; a script asking directly also runs the change-item handler
                // and moves tempcell.
                return scroller ? s.GetCellView(*scroller, dataIndex, cellIndex) : nullptr;
              })
      .Property("myScroller", [](const S& s) { return s.myScroller.get(); },
                [](S& s, EnhancedScroller* scroller) { s.myScroller = scroller; })
      .Property("cellView", [](const S& s) { return s.cellView.get(); }, [](S& s, CellView* v) { s.cellView = v; })
      .Field("returnHigh", &S::returnHigh);
}

}  // namespace hestrel
