/*
 * Sends drag events to objects on a small canvas and checks who receives them and how far content
 * moves. The fixture builds one scene for all tests: a horizontal scroller, a strip in its content
 * and an item beside the scroller. Drag plays a whole gesture on a target through ExecuteEvents,
 * and DragNotes writes what arrives into a shared list for the tests to compare. The expected
 * shifts follow from the layout and the steps of 60, so these numbers change together.
 */
#include "ui/drag_forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/toolkit_fixture.h"
#include "support/world_fixture.h"
#include "ui/small_graphics.h"

namespace hestrel {
namespace {

// Notes each drag event its object gets.
class DragNotes : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  // The list stays the caller's and must outlive the events sent. Several components can share
  // one, so each entry starts with its object's name.
  explicit DragNotes(std::vector<std::string>* notes) : notes_(notes) {}
  std::string TypeName() const override { return "DragNotes"; }
  // No copy is offered; the tests here do not instantiate an object that carries this component.
  std::unique_ptr<Component> Clone() const override { return nullptr; }
  void OnBeginDrag(PointerEventData&) override { notes_->push_back(gameObject()->name() + ":begin"); }
  void OnDrag(PointerEventData&) override { notes_->push_back(gameObject()->name() + ":drag"); }
  void OnEndDrag(PointerEventData&) override { notes_->push_back(gameObject()->name() + ":end"); }

 private:
  std::vector<std::string>* notes_;
};

// A screen of 400 by 400 with an outer scroller over all of it, a strip
// ("Container") in its content and a draggable item on top.
class DragTest : public test::WorldTest {
 protected:
  void SetUp() override {
    Screen::SetSize(400, 400);
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    outer = Box("Scroller", canvas->transform(), {200, 200}, {400, 400})->gameObject()->AddComponent<ScrollRect>();
    outer->vertical = false;
    RectTransform* content = Box("Content", outer->transform(), {0, 0}, {1200, 400}, false);
    content->set_anchorMin({0.5f, 0.5f});
    content->set_anchorMax({0.5f, 0.5f});
    // Measured from the view's centre, the content spans 400 - 600 = -200 to 1000 and the view
    // -200 to 200. That leaves 800 to scroll left, so a drag of -120 meets no edge.
    content->set_anchoredPosition({400, 0});  // its left edge at the view's
    outer->content = content;
    strip = Box("Container", content, {600, 200}, {1200, 400})->gameObject();
    strip->AddComponent<DragNotes>(&notes);
    // Parented to the canvas, so neither the strip nor the scroller is an ancestor, and drags sent
    // to the item reach them only if DragEx passes them on.
    item = Box("Item", canvas->transform(), {200, 200}, {50, 50})->gameObject()->AddComponent<DragEx>();
    frames.Frame();
  }
  void TearDown() override { Screen::Reset(); }

  RectTransform* Box(const char* name, Transform* parent, Vector2 at, Vector2 size, bool graphic = true) {
    RectTransform* rt = test::CornerRect(name, parent, at, size);
    if (graphic) rt->gameObject()->AddComponent<Graphic>();
    return rt;
  }
  // Begin, two steps of -60 and end, on `target`, as the event system sends them.
  void Drag(GameObject* target) {
    // One event object serves the whole gesture, with x at 200, 140, 80 and again 80 for the end.
    // The raycast target stays the same even after the pointer has left the 50 wide item.
    PointerEventData data;
    data.position = {200, 200};
    data.pointerCurrentRaycast.gameObject = target;
    ExecuteEvents::Execute(target, data, ExecuteEvents::Kind::BeginDrag);
    for (int i = 0; i < 2; ++i) {
      data.position.x -= 60;
      ExecuteEvents::Execute(target, data, ExecuteEvents::Kind::Drag);
    }
    ExecuteEvents::Execute(target, data, ExecuteEvents::Kind::EndDrag);
  }

  ScrollRect* outer = nullptr;
  GameObject* strip = nullptr;
  DragEx* item = nullptr;
  std::vector<std::string> notes;
};

TEST_F(DragTest, ADragOnAnInnerItemReachesTheStripAndTheOuterScroller) {
  std::vector<std::string> calls;
  // The label is captured by value and the list by reference, so the returned function can outlive
  // this call but not the list.
  auto note = [&](const char* what) {
    return [&calls, what](Transform* t, PointerEventData& d) {
      calls.push_back(t->gameObject()->name() + ":" + what + "@" + std::to_string(int(d.position.x)));
    };
  };
  item->func1 = note("begin");
  item->func2 = note("drag");
  item->func3 = note("end");
  const float before = outer->content->anchoredPosition().x;
  Drag(item->gameObject());
  EXPECT_EQ(calls, (std::vector<std::string>{"Item:begin@200", "Item:drag@140", "Item:drag@80", "Item:end@80"}));
  EXPECT_EQ(notes, (std::vector<std::string>{"Container:begin", "Container:drag", "Container:drag", "Container:end"}));
  EXPECT_FLOAT_EQ(outer->content->anchoredPosition().x, before - 120) << "the outer scroller followed the drag";
  EXPECT_FALSE(outer->dragging());
}

TEST_F(DragTest, WithoutFunctionsEachEventIsLoggedAndStillPassedOn) {
  Drag(item->gameObject());
  // Four is one begin, two steps and one end. The text has a full-width exclamation mark, which
  // the match needs.
  EXPECT_EQ(log.Count(LogLevel::Error, "function is nil！"), 4);
  EXPECT_EQ(notes.size(), 4u);
}

TEST_F(DragTest, TheScrollerUnderThePointerItselfIsNotPassedTheEventAgain) {
  auto* self = outer->gameObject()->AddComponent<DragEx>();
  self->func2 = [](Transform*, PointerEventData&) {};
  int drags = 0;
  outer->gameObject()->AddComponent<DragNotes>(&notes);
  Drag(outer->gameObject());  // the event system's target is the scroller itself
  // The strip writes to the same list, so only entries under the scroller's name count. Passing
  // the two steps back to the scroller would give 4.
  for (const std::string& n : notes) drags += n == "Scroller:drag";
  EXPECT_EQ(drags, 2) << "once each step, from the event system only";
  // The item's graphic covers the probed point, so this component is what keeps it out of the
  // hits.
  item->gameObject()->AddComponent<IgnoreRaycast>();
  notes.clear();
  PointerEventData probe;
  probe.position = {200, 200};
  std::vector<RaycastResult> hits;
  EventSystem::current()->RaycastAll(probe, hits);
  for (const RaycastResult& h : hits) EXPECT_NE(h.gameObject->name(), "Item") << "IgnoreRaycast lets the pointer through";
}

TEST_F(DragTest, AnInnerScrollViewTakesDragStepsOnlyOnItsOwnGraphics) {
  RectTransform* inner = Box("Inner", outer->content.get(), {300, 200}, {200, 200});
  auto* view = inner->gameObject()->AddComponent<ScrollViewDragEx>();
  view->horizontal = false;
  // With no limits, a step of 60 moves the content by exactly 60. The position carries over from
  // case to case, so each case measures from its own start.
  view->movementType = ScrollRect::MovementType::Unrestricted;
  view->content = Box("InnerContent", inner, {100, 0}, {200, 800});
  GameObject* row = Box("Row", view->content.get(), {100, 400}, {200, 40})->gameObject();
  frames.Frame();
  struct Case {
    GameObject* under;
    float moved;
  };
  // The row lies inside the view, and the view's own object counts too. The strip is a graphic
  // outside it, and null means nothing is under the pointer.
  const Case cases[] = {{row, 60}, {inner->gameObject(), 60}, {strip, 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.under ? c.under->name() : "nothing");
    const float before = view->content->anchoredPosition().y;
    PointerEventData data;
    data.position = {200, 200};
    data.pointerCurrentRaycast.gameObject = c.under;
    // The pointer takes the same path in each case, so only the raycast result in the data can
    // change the outcome.
    view->OnBeginDrag(data);
    data.position.y += 60;
    view->OnDrag(data);
    view->OnEndDrag(data);
    EXPECT_FLOAT_EQ(view->content->anchoredPosition().y - before, c.moved);
  }
}

}  // namespace
}  // namespace hestrel
