/*
 * Makes the grid view usable from scripts by describing it to a type registry that the caller
 * passes in. The three enums are described first, then the class with its methods, plain fields
 * and accessor-backed properties. No state is kept here.
 */
#include "ui/grid_view_bindings.h"

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "ui/grid_view.h"
#include "ui/script_handler.h"

namespace hestrel {

// Script names are string literals, separate from the C++ names. Renaming a C++ member therefore
// leaves scripts working, while changing a string breaks the scripts that use it, including
// spellings such as "SetVerticle" and "columuSpace".
void RegisterGridViewBindings(script::TypeRegistry& registry) {
  using G = UIGridView;
  registry.Enum<G::Arrangement>("Hestrel.Arrangement")
      .Value("Horizontal", G::Arrangement::Horizontal)
      .Value("Vertical", G::Arrangement::Vertical);
  // "Middle" occurs in both alignment enums; the two stay apart because each is registered as its
  // own type.
  registry.Enum<G::HorizontalAlign>("Hestrel.HorizontalAlign")
      .Value("Left", G::HorizontalAlign::Left)
      .Value("Middle", G::HorizontalAlign::Middle)
      .Value("Right", G::HorizontalAlign::Right);
  registry.Enum<G::VerticalAlign>("Hestrel.VerticalAlign")
      .Value("Top", G::VerticalAlign::Top)
      .Value("Middle", G::VerticalAlign::Middle)
      .Value("Bottom", G::VerticalAlign::Bottom);
  // The view port, the line limit and the child count are each exposed twice: the lower-case name
  // reads and writes the member directly, the capitalised one goes through the getter and setter.
  // "item" uses lambdas because the member is a handle, while scripts exchange a plain object
  // pointer.
  registry.Class<G>("Hestrel.UIGridView")
      .Base<Behaviour>()
      .Method<&G::ReBuild>("ReBuild")
      .Method<&G::SetItem>("SetItem")
      .Method<&G::SetChildCount>("SetChildCount")
      .Method<&G::AddChild>("AddChild")
      .Method<&G::RemoveChild>("RemoveChild")
      .Method<&G::SetViewPort>("SetViewPort")
      .Method<&G::SetMaxPerLine>("SetMaxPerLine")
      .Method<&G::BackTop>("BackTop")
      .Method<&G::BackBottom>("BackBottom")
      .Method<&G::RefreshViewItem>("RefreshViewItem")
      .Method<&G::SetArrangement>("SetArrangement")
      .Method<&G::SetHorizontal>("SetHorizontal")
      .Method<&G::SetVerticle>("SetVerticle")
      .Method("AddChangeItemListener",
              [](G& g, script::ScriptFunction fn) { g.AddChangeItemListener(WhileLive<Transform*, int>(std::move(fn))); })
      .Field("arrangement", &G::arrangement)
      .Field("horizontalAlign", &G::horizontalAlign)
      .Field("verticalAlign", &G::verticalAlign)
      .Field("viewPort", &G::viewPort)
      .Field("rowSpace", &G::rowSpace)
      .Field("columuSpace", &G::columuSpace)
      .Field("marginTop", &G::marginTop)
      .Field("marginBottom", &G::marginBottom)
      .Field("marginLeft", &G::marginLeft)
      .Field("marginRight", &G::marginRight)
      .Field("maxPerLine", &G::maxPerLine)
      .Field("childCount", &G::childCount)
      .Property("item", [](const G& g) { return g.item.get(); }, [](G& g, GameObject* go) { g.item = go; })
      .Property("MaxPerLine", &G::MaxPerLine, &G::set_MaxPerLine)
      .Property("Child", &G::Child, &G::set_Child)
      .Property("ChildCount", &G::ChildCount, &G::set_ChildCount)
      .Property("ViewPort", &G::ViewPort, &G::set_ViewPort);
}

}  // namespace hestrel
