/*
 * Exposes the rich-text label to scripts by registering its properties and methods under one class
 * name. Reads go straight to the label, while writes take one of two paths: through a dedicated
 * set_ method, or through SetAndLayOut, which stores a plain field and then calls UpdateLines.
 * Enum settings cross the boundary as integers, and the link handler is wrapped so that a C++
 * click can call a script function.
 */
#include "ui/rich_text_bindings.h"

#include <algorithm>

#include "runtime/core/report.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "ui/rich_text.h"

namespace hestrel {
namespace {

using R = RichText;

// A layout setting: read the field, store and lay out on write.
template <class T, T R::*Field>
auto Getter() {
  // Field is a template argument, so the lambda captures nothing and one template serves every
  // plain setting of any type.
  return [](const R& r) { return r.*Field; };
}
template <class T, T R::*Field>
auto Setter() {
  // Layout runs on each write, even when the value is unchanged, so a script that sets five of
  // these properties lays the label out five times.
  return [](R& r, T v) { r.SetAndLayOut(Field, v); };
}
template <class E, E R::*Field>
auto EnumGetter() {
  // Scripts get the enumerator's number, the same form EnumSetter takes, so a value read can be
  // written back unchanged.
  return [](const R& r) { return static_cast<int>(r.*Field); };
}
// Max is the highest number a script may store, so it must be raised by hand if the enum gains a
// value.
template <class E, E R::*Field, int Max>
auto EnumSetter() {
  // The clamp comes before the cast, so an out-of-range number becomes the nearest end instead of
  // an enum value without a name. With Max 8, 12 is stored as 8 and -3 as 0.
  return [](R& r, int v) { r.SetAndLayOut(Field, static_cast<E>(std::clamp(v, 0, Max))); };
}

}  // namespace

void RegisterRichTextBindings(script::TypeRegistry& registry) {
  // The quoted names are what scripts look up, so they must stay the same even if a C++ member is
  // renamed. Properties given only a getter, such as preferredWidth, have no write path here.
  registry.Class<RichText>("Hestrel.RichText")
      .Base<Behaviour>()
      .Property("text", [](const R& r) { return r.text(); }, [](R& r, const std::string& v) { r.set_text(v); })
      .Property("color", [](const R& r) { return Color(r.colorValue()); }, [](R& r, const Color& c) { r.set_colorValue(c); })
      .Property("maxChars", &R::maxChars, &R::set_maxChars)
      .Property("enableRichText", &R::enableRichText, &R::set_enableRichText)
      .Property("fontSize", &R::fontSize, &R::set_fontSize)
      .Property("outLineColor", [](const R& r) { return Color(r.outLineColor()); },
                [](R& r, const Color& c) { r.set_outLineColor(c); })
      .Property("lineHeght", Getter<float, &R::m_LineHeght>(), Setter<float, &R::m_LineHeght>())
      .Property("lineSpacing", Getter<float, &R::m_LineSpacing>(), Setter<float, &R::m_LineSpacing>())
      .Property("offCharX", Getter<float, &R::m_OffCharX>(), Setter<float, &R::m_OffCharX>())
      .Property("isAutoAdaptiveWidthHeight", Getter<bool, &R::m_IsAutoAdaptiveWidthHeight>(),
                Setter<bool, &R::m_IsAutoAdaptiveWidthHeight>())
      .Property("isCustomWidthToNewLine", Getter<bool, &R::m_IsCustomWidthToNewLine>(),
                Setter<bool, &R::m_IsCustomWidthToNewLine>())
      .Property("customWidthToNewLine", Getter<float, &R::m_CustomWidthToNewLine>(),
                Setter<float, &R::m_CustomWidthToNewLine>())
      .Property("isNeedOutLine", Getter<bool, &R::m_IsNeedOutLine>(), Setter<bool, &R::m_IsNeedOutLine>())
      .Property("horizontalOverflow", EnumGetter<HorizontalWrapMode, &R::m_HorizontalOverflow>(),
                EnumSetter<HorizontalWrapMode, &R::m_HorizontalOverflow, 1>())
      .Property("verticalOverflow", EnumGetter<VerticalWrapMode, &R::m_VerticalOverflow>(),
                EnumSetter<VerticalWrapMode, &R::m_VerticalOverflow, 1>())
      .Property("alignment", EnumGetter<TextAnchor, &R::m_Alignment>(), EnumSetter<TextAnchor, &R::m_Alignment, 8>())
      .WriteOnly("onLinkClick",
                 [](R& r, script::ScriptFunction fn) {
                   // An empty function clears the handler. Wrapping it instead would leave
                   // onLinkClick non-empty, and a test for a missing handler would no longer work.
                   if (!fn) {
                     r.onLinkClick = nullptr;
                     return;
                   }
                   // The function is captured by value because the handler outlives this setter
                   // call. IsAlive is asked at each click, since the script side may have gone
                   // away after the handler was set; the click then does nothing.
                   r.onLinkClick = [fn](const std::string& arg) {
                     // A failing handler is logged; the click and the label go on.
                     if (fn.IsAlive()) detail::Guarded("RichText.onLinkClick", [&] { fn.Call(arg); });
                   };
                 })
      .Property("preferredWidth", &R::preferredWidth)
      .Property("preferredHeight", &R::preferredHeight)
      .Property("minWidth", &R::minWidth)
      .Property("minHeight", &R::minHeight)
      .Property("flexibleWidth", &R::flexibleWidth)
      .Property("flexibleHeight", &R::flexibleHeight)
      .Property("layoutPriority", &R::layoutPriority)
      .Method<&R::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal")
      .Method<&R::CalculateLayoutInputVertical>("CalculateLayoutInputVertical")
      .Method<&R::ParseText>("ParseText")
      .Method<&R::UpdateLines>("UpdateLines");
}

}  // namespace hestrel
