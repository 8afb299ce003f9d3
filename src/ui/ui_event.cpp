/*
 * Gives scripts static access to UI controls through a transform. Control finds the component or
 * throws, Logged turns a failure into a log line, and AddCalling attaches a listener that runs the
 * caller's function under Logged again. The adders and the layout and scroll setters combine
 * these, so their failures end in the log and the caller gets no sign of them. BtnInteractable and
 * GetChildTrans do not use Logged and let their exceptions reach the caller.
 */
#include "ui/ui_event.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/layout.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/selectable.h"
#include "runtime/toolkit/slider.h"
#include "runtime/toolkit/toggle.h"
#include "ui/recycling_list.h"

namespace hestrel {

namespace {

// The control of kind T on the object of `tf`; throws when there is none.
template <class T>
T& Control(Transform* tf, const char* kind) {
  // Checked before the component lookup, since the next line goes through tf to reach its object.
  if (!tf) throw std::runtime_error(std::string("NullReferenceException: no transform for the ") + kind);
  T* c = tf->gameObject()->GetComponent<T>();
  if (!c) throw std::runtime_error("NullReferenceException: no " + std::string(kind) + " on \"" + tf->gameObject()->name() + "\"");
  return *c;
}

// Runs `work`; a failure becomes one information line after `text`.
template <class F>
void Logged(std::string_view text, F&& work) {
  // The second handler takes whatever is not derived from std::exception, so such a failure does
  // not get past this point either.
  try {
    work();
  } catch (const std::exception& e) {
    Log::Info(std::string(text) + e.what());
  } catch (...) {
    Log::Info(std::string(text) + "unknown failure");
  }
}

// Adds a listener to `event` that calls `func` while it is set; a failing
// call is logged after `text`, and the event's other listeners still run.
template <class... A, class Event>
void AddCalling(Event& event, std::function<void(A...)> func, std::string_view text) {
  // An empty function adds no listener; calling an empty std::function would throw on each event.
  if (!func) return;
  // The listener outlives this call, so it owns the function and a string copy of the text instead
  // of keeping the view.
  event.AddListener([func = std::move(func), text = std::string(text)](A... args) {
    // The adder's own Logged has returned long before an event fires, so each call needs this one.
    Logged(text, [&] { func(args...); });
  });
}

// An adder uses its text twice, for a failure to attach and for a failure of the function later;
// the part after the colon tells them apart.
constexpr std::string_view kScrollRect = "function AddScrollRectValueChange is error: ";
constexpr std::string_view kToggle = "function AddToggleValueChange is error: ";
constexpr std::string_view kScrollBar = "function AddScrollBarOnValueChange is error: ";
constexpr std::string_view kSlider = "function AddSliderOnValueChange is error: ";
constexpr std::string_view kInputValue = "function AddInputFieldOnValueChange is error: ";
constexpr std::string_view kInputEnd = "function AddInputFieldOnEndEdit is error: ";
constexpr std::string_view kDropdown = "function AddDropdownValueChange is error: ";
constexpr std::string_view kVertical = "function SetVerticalLayoutGroupSpacing is error: ";
constexpr std::string_view kHorizontal = "function SetHorizontalLayoutGroupSpacing is error: ";
constexpr std::string_view kScrollV = "function SetScrollRectVerticalNormalizedPosition is error: ";
constexpr std::string_view kScrollH = "function SetScrollRectHhorizontalNormalizedPosition is error: ";

}  // namespace

// Returns a reference to the list's own map, so a change made through it is seen by the recycling
// lists too.
std::map<int, Handle<RectTransform>>& UIEvent::rectDic() { return RecyclingList::rectDic(); }

void UIEvent::BtnInteractable(Transform* trans, bool b) {
  Control<Button>(trans, "Button").set_interactable(b);
}

// Numbers all the direct children again on each call, before looking for the key. One bad sibling
// therefore fails the lookup even if the key exists: with children "1" and "x", asking for 1
// throws.
RectTransform* UIEvent::GetChildTrans(Transform* trans, int key) {
  if (!trans) throw std::runtime_error("no transform");
  std::map<int, RectTransform*> children;
  for (int i = 0; i < trans->childCount(); ++i) {
    Transform* child = trans->GetChild(i);
    const std::string& name = child->gameObject()->name();
    int number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole name must be consumed. "12a" parses as 12 but stops at the "a" and is refused;
    // "007" passes as 7, and a number too large for int sets ec.
    if (name.empty() || ec != std::errc() || end != name.data() + name.size())
      throw std::runtime_error("the child name \"" + name + "\" is not a whole number");
    auto* rect = dynamic_cast<RectTransform*>(child);
    if (!rect) throw std::runtime_error("the child \"" + name + "\" is not a RectTransform");
    // emplace does not replace an existing entry, so its false result reveals a duplicate. "1" and
    // "01" collide here.
    if (!children.emplace(number, rect).second)
      throw std::runtime_error("two children carry the number " + std::to_string(number));
  }
  auto it = children.find(key);
  return it == children.end() ? nullptr : it->second;
}

RectTransform* UIEvent::TableKey(int key) {
  // Uses find because operator[] would add an empty entry to the shared map for an unknown key.
  auto it = rectDic().find(key);
  return it == rectDic().end() ? nullptr : it->second.get();
}

void UIEvent::AddScrollRectOnValueChange(Transform* tf, Func<Vector2> func) {
  // The control is looked up inside Logged, so a missing one is logged. Capturing by reference is
  // fine since the lambda runs before this method returns.
  Logged(kScrollRect, [&] { AddCalling(Control<ScrollRect>(tf, "ScrollRect").onValueChanged, std::move(func), kScrollRect); });
}

void UIEvent::AddToggleValueChange(Transform* tf, Func<bool> func) {
  Logged(kToggle, [&] { AddCalling(Control<Toggle>(tf, "Toggle").onValueChanged, std::move(func), kToggle); });
}

void UIEvent::AddScrollBarOnValueChange(Transform* tf, Func<float> func) {
  Logged(kScrollBar, [&] { AddCalling(Control<Scrollbar>(tf, "Scrollbar").onValueChanged, std::move(func), kScrollBar); });
}

void UIEvent::AddSliderOnValueChange(Transform* tf, Func<float> func) {
  Logged(kSlider, [&] { AddCalling(Control<Slider>(tf, "Slider").onValueChanged, std::move(func), kSlider); });
}

void UIEvent::AddInputFieldOnValueChange(Transform* tf, Func<const std::string&> func) {
  Logged(kInputValue,
         [&] { AddCalling(Control<InputField>(tf, "InputField").onValueChanged, std::move(func), kInputValue); });
}

void UIEvent::AddInputFieldOnEndEdit(Transform* tf, Func<const std::string&> func) {
  // Listens to onEndEdit, a separate event from the onValueChanged used just above, so both can be
  // attached to one field.
  Logged(kInputEnd, [&] { AddCalling(Control<InputField>(tf, "InputField").onEndEdit, std::move(func), kInputEnd); });
}

void UIEvent::AddDropdownValueChange(Transform* tf, Func<int> func) {
  Logged(kDropdown, [&] { AddCalling(Control<Dropdown>(tf, "Dropdown").onValueChanged, std::move(func), kDropdown); });
}

void UIEvent::SetVerticalLayoutGroupSpacing(Transform* tf, float spacing, int childAligmentType) {
  Logged(kVertical, [&] {
    auto& group = Control<VerticalLayoutGroup>(tf, "VerticalLayoutGroup");
    // Tested before the first assignment, so a refused alignment leaves the spacing untouched too:
    // 9 only logs "no child alignment 9". The number is cast straight to TextAnchor, with no
    // mapping.
    if (childAligmentType < 0 || childAligmentType > 8)
      throw std::out_of_range("no child alignment " + std::to_string(childAligmentType));
    group.spacing = spacing;
    group.childAlignment = static_cast<TextAnchor>(childAligmentType);
  });
}

void UIEvent::SetHorizontalLayoutGroupSpacing(Transform* tf, float spacing, int padleft) {
  Logged(kHorizontal, [&] {
    auto& group = Control<HorizontalLayoutGroup>(tf, "HorizontalLayoutGroup");
    group.spacing = spacing;
    // Only the left padding is written; the other sides keep their values.
    group.padding.left = padleft;
  });
}

void UIEvent::SetScrollRectVerticalNormalizedPosition(Transform* tf, float position) {
  // The position is handed on as given, with no clamping here.
  Logged(kScrollV, [&] { Control<ScrollRect>(tf, "ScrollRect").set_verticalNormalizedPosition(position); });
}

void UIEvent::SetScrollRectHorizontalNormalizedPosition(Transform* tf, float position) {
  Logged(kScrollH, [&] { Control<ScrollRect>(tf, "ScrollRect").set_horizontalNormalizedPosition(position); });
}

}  // namespace hestrel
