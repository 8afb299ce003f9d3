/*
 * Checks how the event system finds what lies under the pointer and what it then sends. Some tests
 * cast rays directly through RaycastAll and compare the names hit, front to back; others move,
 * press and release the pointer over several frames and compare what recorders, buttons and
 * listeners got. A third kind calls ExecuteEvents with no pointer at all. The fixture holds the
 * event system that the casts go through, and a canvas needs its own raycaster before its graphics
 * can be hit. The last test leaves the pointer aside and feeds text to an input field unit by
 * unit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/input.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/input_field.h"
#include "runtime/toolkit/pointer_event_listener.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/selectable.h"
#include "support/world_fixture.h"
#include "toolkit_fixture.h"

namespace hestrel {
namespace {

// Records every pointer event it gets, with its object's name.
class Recorder : public Behaviour,
                 public IPointerEnterHandler, public IPointerExitHandler, public IPointerDownHandler,
                 public IPointerUpHandler, public IPointerClickHandler, public IBeginDragHandler,
                 public IDragHandler, public IEndDragHandler {
 public:
  // The vector belongs to the test and only its address is kept, so it must exist for as long as
  // events are sent to this component.
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void OnPointerEnter(PointerEventData&) override { Note("enter"); }
  void OnPointerExit(PointerEventData&) override { Note("exit"); }
  void OnPointerDown(PointerEventData&) override { Note("down"); }
  void OnPointerUp(PointerEventData&) override { Note("up"); }
  void OnPointerClick(PointerEventData&) override { Note("click"); }
  void OnBeginDrag(PointerEventData&) override { Note("begin"); }
  // A drag sent without the dragging flag is written as "drag?", so a wrong flag fails the
  // comparison of the whole log.
  void OnDrag(PointerEventData& d) override { Note(d.dragging ? "drag" : "drag?"); }
  void OnEndDrag(PointerEventData&) override { Note("end"); }

 private:
  // Entries read "panel:down", so that several recorders can share one log and still be told
  // apart.
  void Note(const char* what) { log_->push_back(gameObject()->name() + ":" + what); }
  std::vector<std::string>* log_;
};

// Refuses hits in the left half of its rectangle.
class RightHalfOnly : public Behaviour, public ICanvasRaycastFilter {
 public:
  // Compares with the position of the rectangle's pivot, its centre in this test. For a box at x =
  // 50, 45 is refused while 50 and above pass.
  bool IsRaycastLocationValid(Vector2 screen, const Camera*) const override {
    return screen.x >= transform()->position().x;
  }
};

class EventSystemTest : public test::WorldTest {
 protected:
  EventSystemTest() {
    Screen::SetSize(200, 100);
    es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  }
  ~EventSystemTest() override { Screen::Reset(); }

  // The raycaster is what makes the canvas's graphics reachable; `order` decides which canvas
  // comes first where two overlap.
  Canvas* MakeCanvas(const char* name, int order) {
    auto* go = GameObject::Create(name);
    auto* c = go->AddComponent<Canvas>();
    c->sortingOrder = order;
    go->AddComponent<GraphicRaycaster>();
    return c;
  }
  Graphic* Box(const char* name, Transform* parent, Vector2 at, Vector2 size) {
    return test::CornerRect(name, parent, at, size)->gameObject()->AddComponent<Graphic>();
  }
  // Casts at once, without input or a frame, and keeps the order of the results, so a caller
  // checks what was hit and what lies in front.
  std::vector<std::string> HitsAt(Vector2 p) {
    PointerEventData d;
    d.position = p;
    std::vector<RaycastResult> hits;
    es->RaycastAll(d, hits);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.gameObject->name());
    return names;
  }
  // Set by the constructor, and set again by the test that builds a world for each case, because
  // HitsAt casts through it.
  EventSystem* es;
};

TEST_F(EventSystemTest, RaycastAllOrdersHitsNearestFirstAndHonoursFilters) {
  Canvas* low = MakeCanvas("low", 0);
  // Made after `low` and sorted above it. The last check lowers its order, so that creation order
  // alone cannot explain the results.
  Canvas* high = MakeCanvas("high", 5);
  Box("back", low->transform(), {50, 50}, {100, 100});
  Box("front", low->transform(), {50, 50}, {40, 40});
  Box("filtered", low->transform(), {50, 50}, {20, 20})->gameObject()->AddComponent<RightHalfOnly>();
  // Added last and covering the same area as "back", it would come first in most of the cases if
  // the flag were ignored.
  Box("ghost", low->transform(), {50, 50}, {100, 100})->raycastTarget = false;
  Graphic* grouped = Box("grouped", low->transform(), {150, 50}, {20, 20});
  grouped->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  Box("overlay", high->transform(), {10, 10}, {20, 20});
  frames.Frame();

  struct Case {
    Vector2 at;
    std::vector<std::string> want;
  } cases[] = {
      {{55, 50}, {"filtered", "front", "back"}},  // right half of the filtered box
      {{45, 50}, {"front", "back"}},              // its left half is refused
      {{25, 50}, {"back"}},
      {{150, 50}, {}},                            // the group blocks no raycasts
      {{10, 10}, {"overlay", "back"}},            // the higher sorting order first
      {{190, 90}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(HitsAt(c.at), c.want) << c.at.ToString();

  // No frame runs before the next cast, so the new order has to be read when casting.
  high->sortingOrder = -1;
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"back", "overlay"}));
}

// The raycaster keeps its graphics' screen boxes between casts; every kind of
// change between two casts must show in the second.
TEST_F(EventSystemTest, RayCastsSeeEveryChangeMadeSinceTheLastCast) {
  // What a case's functions may change. `inner` fills the left half of the 200 x 100 screen, so
  // coordinates inside it equal screen coordinates until something is moved or scaled.
  struct Scene {
    Canvas* canvas;
    RectTransform* inner;  // 100 x 100, centred at (50, 50)
    Graphic* g;            // 10 x 10, centred at (20, 20), under inner
    test::FrameDriver* frames;
  };
  // `at` is used for both casts, and `want` is the result of the second one only.
  struct Case {
    const char* name;
    std::function<void(Scene&)> prepare;  // before the first cast
    std::function<void(Scene&)> change;   // between the two casts
    Vector2 at;
    std::vector<std::string> want;
  };
  auto none = [](Scene&) {};
  auto box = [&](const char* name, Transform* parent, Vector2 at, Vector2 size) {
    return Box(name, parent, at, size);
  };
  const std::vector<std::string> nothing;
  const std::vector<std::string> g{"g"};
  // The points are chosen to tell the old box, 15 to 25 on both axes, from the new one. With the
  // pivot at its corner `g` covers 20 to 30, so 28 is hit. Halving the parent about (50, 50)
  // brings 20 to 50 - 30 * 0.5 = 35. Turned by 45 degrees, `g` reaches 7.07 from its centre along
  // each axis: (27, 20) is now inside, while (24.5, 24.5) is outside, as 4.5 + 4.5 exceeds 7.07,
  // though still within the turned shape's upright bounding box.
  Case cases[] = {
      {"moved", none, [](Scene& s) { s.g->rectTransform()->set_anchoredPosition({70, 70}); }, {70, 70}, g},
      {"moved away", none, [](Scene& s) { s.g->rectTransform()->set_anchoredPosition({70, 70}); }, {20, 20}, nothing},
      {"resized", none, [](Scene& s) { s.g->rectTransform()->set_sizeDelta({60, 60}); }, {45, 45}, g},
      {"offsets", none, [](Scene& s) { s.g->rectTransform()->set_offsetMax({40, 40}); }, {35, 35}, g},
      {"pivot", none, [](Scene& s) { s.g->rectTransform()->set_pivot({0, 0}); }, {28, 28}, g},
      {"anchors", none, [](Scene& s) { s.g->rectTransform()->set_anchorMin({0.5f, 0}); s.g->rectTransform()->set_anchorMax({0.5f, 0}); }, {70, 20}, g},
      {"local position", none, [](Scene& s) { s.g->transform()->set_localPosition({10, 10, 0}); }, {60, 60}, g},
      {"parent moved", none, [](Scene& s) { s.inner->set_anchoredPosition({150, 50}); }, {120, 20}, g},
      {"parent scaled", none, [](Scene& s) { s.inner->set_localScale({0.5f, 0.5f, 1}); }, {35, 35}, g},
      {"turned", none, [](Scene& s) { s.g->transform()->set_localEulerAngles({0, 0, 45}); }, {27, 20}, g},
      {"turned away", none, [](Scene& s) { s.g->transform()->set_localEulerAngles({0, 0, 45}); }, {24.5f, 24.5f}, nothing},
      {"reparented", [&](Scene& s) { test::CornerRect("other", s.canvas->transform(), {150, 50}, {100, 100}); },
       [](Scene& s) { s.g->transform()->SetParent(s.canvas->transform()->Find("other"), false); }, {120, 20}, g},
      {"inactive", none, [](Scene& s) { s.g->gameObject()->SetActive(false); }, {20, 20}, nothing},
      {"parent inactive", none, [](Scene& s) { s.inner->gameObject()->SetActive(false); }, {20, 20}, nothing},
      {"disabled", none, [](Scene& s) { s.g->set_enabled(false); }, {20, 20}, nothing},
      {"destroyed", none, [](Scene& s) { DestroyImmediate(s.g->gameObject()); }, {20, 20}, nothing},
      {"no raycast target", none, [](Scene& s) { s.g->raycastTarget = false; }, {20, 20}, nothing},
      {"a new graphic on top", none, [&](Scene& s) { box("h", s.inner, {20, 20}, {10, 10}); }, {20, 20}, {"h", "g"}},
      {"a copy", none, [](Scene& s) { Instantiate(s.g->gameObject(), s.inner); }, {20, 20}, {"g(Clone)", "g"}},
      {"sibling order", [&](Scene& s) { box("h", s.inner, {20, 20}, {10, 10}); },
       [](Scene& s) { s.inner->Find("h")->SetAsFirstSibling(); }, {20, 20}, {"g", "h"}},
      {"group stops blocking", [](Scene& s) { s.inner->gameObject()->AddComponent<CanvasGroup>(); },
       [](Scene& s) { s.inner->gameObject()->GetComponent<CanvasGroup>()->blocksRaycasts = false; }, {20, 20}, nothing},
      // A nested canvas that starts sorting on its own takes its graphics
      // along; it has no raycaster, so nothing is hit any more.
      {"nested canvas overrides sorting", [](Scene& s) { s.inner->gameObject()->AddComponent<Canvas>(); },
       [](Scene& s) { s.inner->gameObject()->GetComponent<Canvas>()->overrideSorting = true; }, {20, 20}, nothing},
      {"screen resized", [&](Scene& s) {
         // Anchored to the canvas's top right corner, it keeps its offset of (-10, -10) from
         // there: centred at (190, 90) on the 200 wide screen and at (290, 90) once that is 300
         // wide.
         RectTransform* corner = box("corner", s.canvas->transform(), {-10, -10}, {10, 10})->rectTransform();
         corner->set_anchorMin({1, 1});
         corner->set_anchorMax({1, 1});
       },
       [](Scene& s) {
         Screen::SetSize(300, 100);
         // The one change that also runs a frame before the second cast, so the canvas can take up
         // the new screen size. The others must show without one.
         s.frames->Frame();
       },
       {290, 90}, {"corner"}},
      {"canvas scale", none, [](Scene& s) { s.canvas->set_scaleFactor(2); }, {40, 40}, g},
  };
  for (const auto& c : cases) {
    // The case that resizes the screen leaves it 300 wide, so the size is set again for each case.
    Screen::SetSize(200, 100);
    // A world for each case keeps the objects of one out of the casts of the next. The event
    // system has to be created anew in it, and `es` pointed there, before HitsAt is called.
    World w;
    test::FrameDriver f(w);
    es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    Scene s{MakeCanvas("canvas", 0), nullptr, nullptr, &f};
    s.inner = test::CornerRect("inner", s.canvas->transform(), {50, 50}, {100, 100});
    s.g = Box("g", s.inner, {20, 20}, {10, 10});
    // Runs before the frame and the first cast, so what it adds is already part of the remembered
    // boxes and only `change` is new to the second cast.
    c.prepare(s);
    f.Frame();
    HitsAt(c.at);  // fills the boxes
    c.change(s);
    // A raycaster that went on using its remembered boxes would give the first cast's answer here,
    // which differs from `want` in each case.
    EXPECT_EQ(HitsAt(c.at), c.want) << c.name;
  }
}

TEST_F(EventSystemTest, AClickAndADragSendTheirEventsInOrder) {
  Canvas* canvas = MakeCanvas("canvas", 0);
  std::vector<std::string> log;
  Graphic* panel = Box("panel", canvas->transform(), {100, 50}, {100, 60});
  panel->gameObject()->AddComponent<Recorder>(&log);
  Box("elsewhere", canvas->transform(), {10, 10}, {10, 10});
  frames.Frame();

  // Moving in a frame of its own puts "enter" in the log before the press.
  Input::MovePointer(100, 50);
  frames.Frame();
  Input::PressPointer();
  frames.Frame();
  Input::ReleasePointer();
  frames.Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"panel:enter", "panel:down", "panel:up", "panel:click"}));

  // The pointer stays over the panel, which spans 50 to 150 by 20 to 80, so the second gesture
  // logs no further "enter" and no "exit".
  log.clear();
  Input::PressPointer();
  frames.Frame();
  // A move of 4 pixels logs nothing at all.
  Input::MovePointer(104, 50);  // under the 10 pixel threshold
  frames.Frame();
  // Now 20 pixels from the press: "begin" and the first "drag" both come in this frame, and the
  // next move adds the second "drag".
  Input::MovePointer(120, 50);
  frames.Frame();
  Input::MovePointer(130, 52);
  frames.Frame();
  Input::ReleasePointer();
  frames.Frame();
  // As in the engine, the press target still gets its click after dragging
  // itself (with the dragging flag on, which click listeners check).
  EXPECT_EQ(log, (std::vector<std::string>{"panel:down", "panel:begin", "panel:drag", "panel:drag", "panel:up",
                                           "panel:click", "panel:end"}));

  log.clear();
  // "elsewhere" lies under this point but has no recorder, so leaving the panel is all that is
  // logged.
  Input::MovePointer(10, 10);
  frames.Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"panel:exit"}));
}

TEST_F(EventSystemTest, EventsOnADestroyedOrInactiveTargetAreSkipped) {
  std::vector<std::string> log;
  auto* go = GameObject::Create("target");
  go->AddComponent<Recorder>(&log);
  // A handle, unlike the bare pointer `go`, can still be passed on after the object is destroyed;
  // Execute then returns false.
  Handle<GameObject> target(go);
  PointerEventData d;
  EXPECT_TRUE(ExecuteEvents::Execute(target, d, ExecuteEvents::Kind::PointerClick));
  go->SetActive(false);
  EXPECT_FALSE(ExecuteEvents::Execute(target, d, ExecuteEvents::Kind::PointerClick));
  // Active again before it is destroyed, so that the last refusal comes from the destruction and
  // not from being inactive.
  go->SetActive(true);
  DestroyImmediate(go);
  EXPECT_FALSE(ExecuteEvents::Execute(target, d, ExecuteEvents::Kind::PointerClick));
  EXPECT_EQ(log, (std::vector<std::string>{"target:click"}));

  // A handler up the parents takes what its child cannot.
  auto* parent = GameObject::Create("parent");
  parent->AddComponent<Recorder>(&log);
  auto* child = GameObject::Create("child");
  child->transform()->SetParent(parent->transform());
  // The child has no handler for the event, so the search goes up, and the result is the object
  // that took it rather than the one it was sent to.
  EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(child, d, ExecuteEvents::Kind::PointerDown), parent);
}

TEST_F(EventSystemTest, ButtonsAndListenersClickOnlyWhenTheyMay) {
  Canvas* canvas = MakeCanvas("canvas", 0);
  Graphic* g = Box("button", canvas->transform(), {100, 50}, {50, 50});
  auto* button = g->gameObject()->AddComponent<Button>();
  int clicks = 0, first = 0, second = 0;
  button->onClick.AddListener([&] { ++clicks; });
  auto* listener = g->gameObject()->AddComponent<PointerEventListener>();
  listener->set_onClick([&](Transform*, PointerEventData&) { ++first; });
  // Replaces the first callback instead of joining it, which is why `first` stays 0. `second`
  // grows only if the transform passed in is that of the clicked object.
  listener->set_onClick([&](Transform* t, PointerEventData&) { second += t == g->transform(); });
  // Setting the callback twice still leaves a single click component on the object.
  EXPECT_EQ(g->gameObject()->GetComponents<OnClickFunc>().size(), 1u);
  frames.Frame();

  // Move and press fall in one frame and the release in the next. The pointer stays put between
  // calls, so each call is a full click at the same spot.
  auto click = [&] {
    Input::MovePointer(100, 50);
    Input::PressPointer();
    frames.Frame();
    Input::ReleasePointer();
    frames.Frame();
  };
  click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  button->set_interactable(false);
  click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(second, 1);  // the listener follows its selectable
  button->set_interactable(true);
  // The button itself is interactable again; the group on the canvas above it is enough to stop
  // the click.
  canvas->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
  click();
  EXPECT_EQ(clicks, 1);
  listener->set_onClick(nullptr);  // silenced, the component stays
  EXPECT_EQ(g->gameObject()->GetComponents<OnClickFunc>().size(), 1u);
}

TEST_F(EventSystemTest, OnMoveFollowsThePointerByTheDistanceItTravelled) {
  Canvas* canvas = MakeCanvas("canvas", 0);
  Graphic* g = Box("drag me", canvas->transform(), {100, 50}, {40, 40});
  int moves = 0;
  // Setting this callback is what makes the object follow the pointer; the test itself never moves
  // it.
  g->gameObject()->AddComponent<PointerEventListener>()->set_onMove([&](Transform*, PointerEventData&) { ++moves; });
  frames.Frame();
  Input::MovePointer(100, 50);
  Input::PressPointer();
  frames.Frame();
  Input::MovePointer(115, 50);
  frames.Frame();
  Input::MovePointer(118, 46);
  frames.Frame();
  // The box starts at (100, 50) and moves by (15, 0) and then (3, -4). Ending exactly at the
  // pointer shows that none of the first 15 pixels is lost to the drag threshold.
  EXPECT_EQ(g->transform()->position(), Vector3(118, 46, 0));
  // One call for each frame in which the pointer moved; the press alone makes none.
  EXPECT_EQ(moves, 2);
}

TEST_F(EventSystemTest, TheInputValidatorSeesUtf16UnitsAndNeverSplitsASurrogatePair) {
  auto* field = GameObject::Create("field")->AddComponent<InputField>();
  std::vector<std::string> changes;
  field->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
  // Dingbats become '#', surrogates (each half of a pair) '#', the rest stays.
  field->onValidateInput = [](const std::u16string&, int, char16_t c) -> char16_t {
    // U+2708 falls in this range and is a single unit, so it becomes one '#'. U+1F600 is the pair
    // D83D DE00, so the validator is called twice and gives two, turning "a#" into "a###".
    if (c >= 0x2702 && c <= 0x27B0) return u'#';
    if (c >= 0xD800 && c <= 0xDFFF) return u'#';
    return c;
  };
  struct Case {
    const char* typed;
    const char* want;
  } cases[] = {
      {"a", "a"}, {"\u2708", "a#"}, {"\U0001F600", "a###"}, {"b", "a###b"},
  };
  for (const auto& c : cases) {
    field->AppendText(c.typed);
    EXPECT_EQ(field->text(), c.want) << c.typed;
  }
  // One change for each AppendText, even where the text took two units.
  EXPECT_EQ(changes.size(), 4u);

  // A validator that keeps pairs: a pair goes in whole or not at all.
  field->set_text("");
  field->onValidateInput = [](const std::u16string& text, int index, char16_t c) -> char16_t {
    // Text is appended at the end, so the index of the new unit equals the length of the text so
    // far.
    EXPECT_EQ(static_cast<int>(text.size()), index);
    // Returning 0 refuses a unit. U+1F600 and U+1F601 share the high half D83D and differ in the
    // low one, so refusing DE00 alone shows whether the high half accepted before it is taken out
    // again.
    return c == 0xDE00 ? 0 : c;  // refuses the low half of U+1F600
  };
  field->AppendText("x\U0001F600\U0001F601");
  EXPECT_EQ(field->units(), u"x\U0001F601");
  // The field holds three units, "x" and a pair. Cutting at two would leave a lone high half, so
  // one unit remains instead of two.
  field->set_characterLimit(2);  // would cut inside the pair: the pair goes
  EXPECT_EQ(field->units(), u"x");
  field->AppendText("\U0001F602");  // no room for both halves
  EXPECT_EQ(field->units(), u"x");
  // One unit is still free, too little for the pair before but enough for a single letter.
  field->AppendText("y");
  EXPECT_EQ(field->units(), u"xy");

  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
  field->DeactivateInputField();
  EXPECT_TRUE(ended.empty());  // not being edited
  // Only a field that was activated reports the end of an edit, and it does so even if the text
  // did not change in between.
  field->ActivateInputField();
  field->DeactivateInputField();
  EXPECT_EQ(ended, (std::vector<std::string>{"xy"}));
}

}  // namespace
}  // namespace hestrel
