/*
 * Drives toggles, sliders, scrollbars, a scroll view, a dropdown and an input field, and checks
 * the values and change events that come out. The fixture sets up an event system and a raycasting
 * canvas on a 200 x 100 screen; its helpers place a control on that canvas and set the global
 * pointer state, which is acted on when a frame runs. The steps of a gesture are therefore spread
 * over frames. Listeners append to vectors local to the test, so a test can check the order of
 * events as well as the absence of extra ones. The last test sends contact events directly, with
 * no pointer or frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/input.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/contact_events.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/input_script.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/slider.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"
#include "support/world_fixture.h"
#include "toolkit_fixture.h"

namespace hestrel {
namespace {

// Positions given to the helpers are centres in screen pixels, so a control placed at {20, 50} on
// the canvas is clicked at the same {20, 50}.
class ControlsTest : public test::WorldTest {
 protected:
  ControlsTest() {
    Screen::SetSize(200, 100);
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    canvas = GameObject::Create("canvas")->AddComponent<Canvas>();
    canvas->gameObject()->AddComponent<GraphicRaycaster>();
  }
  // The screen size is global rather than part of the world, so it is put back for whichever test
  // runs next.
  ~ControlsTest() override { Screen::Reset(); }

  RectTransform* Rect(const char* name, Transform* parent, Vector2 at, Vector2 size) {
    return test::CornerRect(name, parent, at, size);
  }
  // The Graphic gives the raycaster something to hit, and T sits on the same object, so a press
  // anywhere in the rectangle reaches the control.
  template <class T>
  T* Control(const char* name, Vector2 at, Vector2 size) {
    RectTransform* rt = Rect(name, canvas->transform(), at, size);
    rt->gameObject()->AddComponent<Graphic>();
    return rt->gameObject()->AddComponent<T>();
  }
  // Press and release each get a frame, so that the event system sees the button down before it
  // sees it up again.
  void Click(Vector2 at) {
    Input::MovePointer(at.x, at.y);
    Input::PressPointer();
    frames.Frame();
    Input::ReleasePointer();
    frames.Frame();
  }
  // Presses at `from`, moves on through `path`, releases at its end.
  void Drag(Vector2 from, std::initializer_list<Vector2> path) {
    Input::MovePointer(from.x, from.y);
    Input::PressPointer();
    frames.Frame();
    // A frame for each point: {{140, 50}, {90, 50}} arrives as two moves, not as one jump to the
    // end. An empty path presses and releases in place.
    for (Vector2 to : path) {
      Input::MovePointer(to.x, to.y);
      frames.Frame();
    }
    Input::ReleasePointer();
    frames.Frame();
  }
  Canvas* canvas;
};

TEST_F(ControlsTest, TogglesFlipOnClickAndAGroupKeepsOneOn) {
  auto* a = Control<Toggle>("a", {20, 50}, {20, 20});
  auto* b = Control<Toggle>("b", {60, 50}, {20, 20});
  auto* group = GameObject::Create("group")->AddComponent<ToggleGroup>();
  std::vector<std::string> events;
  a->onValueChanged.AddListener([&](bool on) { events.push_back(on ? "a on" : "a off"); });
  b->onValueChanged.AddListener([&](bool on) { events.push_back(on ? "b on" : "b off"); });
  frames.Frame();

  Click({20, 50});
  EXPECT_TRUE(a->isOn());
  // `a` is already on when the two join the group. The click on `b` then turns `a` off before `b`
  // comes on, which is the order `events` expects.
  a->set_group(group);
  b->set_group(group);
  Click({60, 50});
  EXPECT_FALSE(a->isOn());
  EXPECT_TRUE(b->isOn());
  Click({60, 50});  // the last one on stays on
  EXPECT_TRUE(b->isOn());
  // The same click that changed nothing a moment ago now turns `b` off and leaves the group with
  // none on.
  group->allowSwitchOff = true;
  Click({60, 50});
  EXPECT_FALSE(group->AnyTogglesOn());
  // Must add no fifth entry. The click on `b` while it was the last one on added none either.
  a->SetIsOnWithoutNotify(true);
  EXPECT_EQ(events, (std::vector<std::string>{"a on", "a off", "b on", "b off"}));
}

TEST_F(ControlsTest, SlidersAndScrollbarsFollowThePointerAndReportTheirValues) {
  // The slider covers x from 50 to 150, so a pointer at x stands for (x - 50) / 100 of the range.
  auto* slider = Control<Slider>("slider", {100, 50}, {100, 20});
  RectTransform* fillArea = Rect("fill area", slider->transform(), {50, 10}, {100, 20});
  // Anchored to the slider's centre at offset zero, and of the same size, the fill area covers the
  // slider exactly.
  fillArea->set_anchorMin({0.5f, 0.5f});
  fillArea->set_anchorMax({0.5f, 0.5f});
  fillArea->set_anchoredPosition({0, 0});
  slider->fillRect = Rect("fill", fillArea, {0, 0}, {0, 0});
  slider->set_minValue(10);
  slider->set_maxValue(20);
  std::vector<float> values;
  // Added after the range is set, so that raising the minimum to 10 leaves no entry in `values`.
  slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  frames.Frame();

  // (75 - 50) / 100 = 0.25, hence 10 + 0.25 * 10 = 12.5. The fill shows the same fraction through
  // its right anchor.
  Click({75, 50});  // a quarter along
  EXPECT_FLOAT_EQ(slider->value(), 12.5f);
  EXPECT_FLOAT_EQ(slider->fillRect->anchorMax().x, 0.25f);
  // The press at 75 gives 12.5 again and reports nothing; the move to 140 gives 0.9 of the range,
  // which is 19.
  Drag({75, 50}, {{140, 50}});
  EXPECT_FLOAT_EQ(slider->value(), 19);
  slider->set_wholeNumbers(true);  // 19 stays 19
  slider->set_value(99);           // clamped
  // Reversed, x = 75 stands for 1 - 0.25 = 0.75 of the range.
  slider->direction = SliderDirection::RightToLeft;
  Click({75, 50});
  EXPECT_FLOAT_EQ(slider->value(), 18);  // 17.5 rounded to a whole number
  // Only changes of value are reported: 99 appears as the clamped 20, and switching to whole
  // numbers at 19 adds nothing.
  EXPECT_EQ(values, (std::vector<float>{12.5f, 19, 20, 18}));

  auto* bar = Control<Scrollbar>("bar", {100, 20}, {100, 10});
  // A handle half as long as the bar leaves the other half as its travel, and three steps allow
  // the values 0, 0.5 and 1.
  bar->set_size(0.5f);
  bar->set_numberOfSteps(3);
  std::vector<float> barValues;
  bar->onValueChanged.AddListener([&](float v) { barValues.push_back(v); });
  frames.Frame();
  Drag({60, 20}, {{140, 20}});  // the handle's centre at 0.9: (0.9 - 0.25) / 0.5 = 1.3, clamped, in steps
  EXPECT_FLOAT_EQ(bar->value(), 1);
  // The setter snaps to the steps too: 0.3 of the two intervals is 0.6, which rounds to one
  // interval, 0.5.
  bar->set_value(0.3f);
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);
  EXPECT_EQ(barValues, (std::vector<float>{1, 0.5f}));
}

TEST_F(ControlsTest, AScrollViewDragsItsContentWithinBoundsAndReportsNormalisedPositions) {
  auto* view = Control<ScrollRect>("view", {100, 50}, {100, 50});
  // Content 300 wide in a view of 100 leaves 200 to scroll. With anchor and pivot at the top left,
  // its anchored x runs from 0 at the start to -200 at the end.
  RectTransform* content = Rect("content", view->transform(), {0, 0}, {300, 50});
  content->set_anchorMin({0, 1});
  content->set_anchorMax({0, 1});
  content->set_pivot({0, 1});
  content->set_anchoredPosition({0, 0});
  view->content = content;
  view->vertical = false;
  view->movementType = ScrollRect::MovementType::Clamped;
  std::vector<Vector2> positions;
  view->onValueChanged.AddListener([&](Vector2 p) { positions.push_back(p); });
  frames.Frame();

  EXPECT_FLOAT_EQ(view->horizontalNormalizedPosition(), 0);
  // The drag counts from where it began (past the 10 pixel threshold): 50 left of 200 to spare.
  Drag({150, 50}, {{140, 50}, {90, 50}});
  // 50 / 200 = 0.25. The move to 140 only starts the drag and reports no position.
  EXPECT_NEAR(view->horizontalNormalizedPosition(), 0.25f, 1e-5);
  EXPECT_FLOAT_EQ(content->anchoredPosition().x, -50);
  // From 135 to -100 is another 235 to the left: -50 - 235 = -285, held at -200.
  Drag({145, 50}, {{135, 50}, {-100, 60}});  // past the end: stopped there; vertical movement is off
  EXPECT_NEAR(view->horizontalNormalizedPosition(), 1, 1e-5);
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
  view->set_horizontalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(content->anchoredPosition().x, -100);
  // One entry for each drag and one for the setter, which reports at once, with no frame in
  // between.
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_NEAR(positions[2].x, 0.5f, 1e-5);
}

TEST_F(ControlsTest, ADropdownShowsItsOptionsAndPickingOneSetsTheValue) {
  auto* dropdown = Control<Dropdown>("dropdown", {100, 80}, {80, 20});
  auto* caption = Rect("Label", dropdown->transform(), {0, 0}, {80, 20})->gameObject()->AddComponent<Text>();
  caption->set_font(std::make_shared<FixedFont>());
  dropdown->captionText = caption;
  // The list that opens is made from this tree and keeps its child names, which is why
  // "Viewport/Content" and "Item Label" can be looked up in it below.
  RectTransform* tmpl = Rect("Template", dropdown->transform(), {40, -40}, {80, 60});
  RectTransform* viewport = Rect("Viewport", tmpl, {40, 30}, {80, 60});
  RectTransform* contentRt = Rect("Content", viewport, {40, 30}, {80, 60});
  RectTransform* item = Rect("Item", contentRt, {40, 50}, {80, 20});
  item->gameObject()->AddComponent<Graphic>();
  item->gameObject()->AddComponent<Toggle>();
  auto* label = Rect("Item Label", item, {40, 10}, {80, 20})->gameObject()->AddComponent<Text>();
  dropdown->itemText = label;
  dropdown->templateRect = tmpl;
  tmpl->gameObject()->SetActive(false);
  dropdown->AddOptions(std::vector<std::string>{"red", "green", "blue"});
  std::vector<int> picked;
  dropdown->onValueChanged.AddListener([&](int v) { picked.push_back(v); });
  EXPECT_EQ(caption->text(), "red");
  frames.Frame();

  Click({100, 80});
  ASSERT_TRUE(dropdown->isShown());
  EXPECT_EQ(dropdown->list()->name(), "Dropdown List");
  Transform* items = dropdown->list()->transform()->Find("Viewport/Content");
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->childCount(), 4);  // the model item, hidden, and one a option
  // Child 0 is the model, so option i sits at child i + 1. Child 1, "red", is on because the value
  // is still 0.
  Transform* second = items->GetChild(2);
  EXPECT_EQ(second->Find("Item Label")->gameObject()->GetComponent<Text>()->text(), "green");
  EXPECT_TRUE(items->GetChild(1)->gameObject()->GetComponent<Toggle>()->isOn());

  // Picks through the toggle itself, without the pointer. Value and caption follow at once; the
  // closing of the list is checked after a frame.
  second->gameObject()->GetComponent<Toggle>()->set_isOn(true);
  EXPECT_EQ(dropdown->value(), 1);
  EXPECT_EQ(caption->text(), "green");
  frames.Frame();
  EXPECT_FALSE(dropdown->isShown());
  dropdown->set_value(7);  // clamped to the last option
  EXPECT_EQ(dropdown->value(), 2);
  dropdown->ClearOptions();
  EXPECT_EQ(caption->text(), "");
  // The 7 is reported as 2, and clearing the options empties the caption without adding an entry.
  EXPECT_EQ(picked, (std::vector<int>{1, 2}));
}

TEST_F(ControlsTest, InputScriptsDriveThePointerAndTypeIntoTheSelectedField) {
  auto* field = Control<InputField>("field", {100, 50}, {100, 20});
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
  std::string error;
  auto script = InputScript::Parse("# type a name\nclick 100 50\nwait 1\ntext Ann Lee\nsubmit\n", error);
  ASSERT_TRUE(script) << error;
  script->Attach(world);
  // Four frames are enough to play the whole script. The text event takes the rest of its line,
  // space included.
  frames.Frames(4);
  EXPECT_TRUE(script->finished());
  EXPECT_EQ(field->text(), "Ann Lee");
  EXPECT_EQ(ended, (std::vector<std::string>{"Ann Lee"}));

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"move 1 2\njump", "line 2: unknown event 'jump'"},
      {"\n\nwait 0", "line 3: wait takes a number of frames, 1 or more"},
      {"move 1", "line 1: move takes two numbers, x and y"},
      {"key Nope", "line 1: unknown key 'Nope'"},
      {"down 3", "line 1: down takes a pointer button, 0, 1 or 2"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(InputScript::Parse(b.text, error)) << b.text;
    EXPECT_EQ(error, b.error);
  }
}

class ContactRecorder : public Behaviour, public IContactHandler {
 public:
  std::vector<std::pair<ContactKind, GameObject*>> got;
  void OnContact(ContactKind kind, GameObject* other) override { got.emplace_back(kind, other); }
};

TEST_F(ControlsTest, ContactEventsReachEnabledHandlersWithTheOtherObject) {
  auto* me = GameObject::Create("me");
  auto* rec = me->AddComponent<ContactRecorder>();
  auto* other = GameObject::Create("other");
  // True means that a handler took the event. A disabled handler does not count, and a null
  // receiver gives false.
  EXPECT_TRUE(ContactEvents::Send(me, ContactKind::TriggerEnter2D, other));
  rec->set_enabled(false);
  EXPECT_FALSE(ContactEvents::Send(me, ContactKind::CollisionExit, other));
  ASSERT_EQ(rec->got.size(), 1u);
  EXPECT_EQ(rec->got[0].second, other);
  EXPECT_FALSE(ContactEvents::Send(nullptr, ContactKind::TriggerStay, other));
}

}  // namespace
}  // namespace hestrel
