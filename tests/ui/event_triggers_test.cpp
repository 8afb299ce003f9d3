/*
 * Checks how pointer and contact events reach script functions and native handlers. The script
 * cases run a Lua chunk that installs functions on a named object, send events from C++, and
 * compare the text collected by note(); reading it with Notes() also empties it, so a later check
 * sees new notes alone. The click-passing cases let their boxes write into one shared vector,
 * which makes the order of arrival part of the result. Passed clicks and press repeats appear only
 * as frames run, so those cases step the frame clock themselves.
 */
#include "ui/event_triggers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/screen.h"
#include "runtime/core/transform.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/contact_events.h"
#include "runtime/toolkit/pointer_event_listener.h"
#include "runtime/toolkit/toolkit_fixture.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

using Kind = ExecuteEvents::Kind;

class EventTriggerScript : public test::UiScriptTest {
 protected:
  // Builds a new event per call, so no state carries over from one send to the next. The default x
  // of 7 is the number that turns up in the click note.
  void Send(GameObject* go, Kind kind, Vector2 at = {7, 3}) {
    PointerEventData data;
    data.position = at;
    ExecuteEvents::Execute(go, data, kind);
  }
};

// The listener gets its transform and the event; a second function
// replaces the first on the same component; nil silences it and keeps the
// component; a failing function is logged and the object's other handlers
// still run.
TEST_F(EventTriggerScript, PointerEventListenerSetsOneFunctionPerEvent) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    GameObject* btn = GameObject::Create("btn");
    btn->AddComponent<PointerEventListener>();
    // Error counts below are per caller; without this the second round would also count the first
    // round's failures.
    log.Clear();
    ASSERT_EQ(RunAs(caller, R"lua(
      local t = find('btn')
      local l = t:GetComponent('PointerEventListener')
      l.onClick = function() note('first') end
      l.onClick = function(tr, ev) check(t, tr) note('click' .. ev.position.x .. tostring(ev.dragging)) end
      l.onDown = function() error('down broke') end
      l.onUp = function(tr) note('up') end
      l.onExit = function() note('exit') end
      l.onBeginDrag = function() note('begin') end
      l.onEndDrag = function() note('end') end
      l.onDrag = function() note('drag') end
      Hestrel.TouchTriggerUtility.Get(t).onDown = function(go) note('touch-down:' .. go.name) end
    )lua"),
              "");
    for (Kind k : {Kind::PointerClick, Kind::PointerDown, Kind::PointerUp, Kind::PointerExit, Kind::BeginDrag,
                   Kind::Drag, Kind::EndDrag})
      Send(btn, k);
    // Notes follow the order of the sends. The text 'first' is absent because its function was
    // replaced, and the down event leaves just the touch note, as the listener's own function
    // fails before it notes anything.
    EXPECT_EQ(Notes(), "click7false touch-down:btn up exit begin drag end");
    // Assigning onClick twice reuses one OnClickFunc; a second component would make one click call
    // two functions.
    EXPECT_EQ(btn->GetComponents<OnClickFunc>().size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "PointerEventListener.onDown: "), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "down broke"), 1);

    ASSERT_EQ(RunAs(caller, "find('btn'):GetComponent('PointerEventListener').onClick = nil"), "");
    Send(btn, Kind::PointerClick);
    EXPECT_EQ(Notes(), "");
    EXPECT_EQ(btn->GetComponents<OnClickFunc>().size(), 1u) << "the component stays";
    // The next round creates another object with this name, and find('btn') must not meet the old
    // one.
    DestroyImmediate(btn);
  }
}

// onMove moves the object by the pointer's step, then calls.
TEST_F(EventTriggerScript, OnMoveMovesBeforeItCalls) {
  GameObject* go = GameObject::Create("mover");
  go->AddComponent<PointerEventListener>();
  go->transform()->set_position({10, 10, 0});
  ASSERT_EQ(Run("find('mover'):GetComponent('PointerEventListener').onMove = "
                "function(t) note(t.position.x .. ',' .. t.position.y) end"),
            "");
  PointerEventData data;
  data.position = {50, 40};
  // onMove is driven by the Drag event. The start (10, 10) plus this step gives (15, 8), while a
  // jump to the pointer would give (50, 40), so the two cannot be confused.
  data.delta = {5, -2};
  ExecuteEvents::Execute(go, data, Kind::Drag);
  EXPECT_EQ(Notes(), "15,8");
}

TEST_F(EventTriggerScript, TouchTriggerUtilityPassesItsOwnObject) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    GameObject* pad = GameObject::Create("pad");
    // Functions here receive the game object and no event, unlike the listener's, which get a
    // transform and the event. VoidDelegate puts the given table in front as the first argument.
    // The script calls OnPointerClick itself, so its note comes before those of the events sent
    // afterwards.
    ASSERT_EQ(RunAs(caller, R"lua(
      local U = Hestrel.TouchTriggerUtility
      local u = U.Get(find('pad'))
      check(u, U.Get(find('pad')))
      for _, n in ipairs({'onClick', 'onDown', 'onUp', 'onEnter', 'onExit', 'onDrag'}) do
        u[n] = function(go, extra) check(nil, extra) note(n .. ':' .. go.name) end
      end
      local keep = function(self, go) note('self:' .. self.tag .. ':' .. go.name) end
      u.onDown = U.VoidDelegate(keep, {tag = 'me'})
      check('function', type(u.onClick))
      u.onUp = nil
      check(nil, u.onUp)
      u:OnPointerClick(nil)
    )lua"),
              "");
    EXPECT_EQ(pad->GetComponents<TouchTriggerUtility>().size(), 1u);
    // PointerClick is left out because the script has already called it. PointerUp is sent
    // although its field is nil, and must add no note.
    for (Kind k : {Kind::PointerDown, Kind::PointerUp, Kind::PointerEnter, Kind::PointerExit, Kind::Drag})
      Send(pad, k);
    EXPECT_EQ(Notes(), "onClick:pad self:me:pad onEnter:pad onExit:pad onDrag:pad");
    DestroyImmediate(pad);
  }
}

TEST_F(EventTriggerScript, CollisionTriggerUtilityFieldsByContactKind) {
  GameObject* me = GameObject::Create("me");
  GameObject* it = GameObject::Create("it");
  const std::vector<std::pair<ContactKind, const char*>> kinds = {
      {ContactKind::TriggerEnter2D, "onTriggerEnter2D"},     {ContactKind::TriggerExit2D, "onTriggerExit2D"},
      {ContactKind::TriggerStay2D, "onTriggerStay2D"},       {ContactKind::CollisionEnter2D, "onCollisionEnter2D"},
      {ContactKind::CollisionExit2D, "onCollisionExit2D"},   {ContactKind::CollisionStay2D, "onCollisionStay2D"},
      {ContactKind::TriggerEnter, "onTriggerEnter"},         {ContactKind::TriggerExit, "onTriggerExit"},
      {ContactKind::TriggerStay, "onTriggerStay"},           {ContactKind::CollisionEnter, "onCollisionEnter"},
      {ContactKind::CollisionExit, "onCollisionExit"},       {ContactKind::CollisionStay, "onCollisionStay"},
  };
  std::string names;
  // Builds the inside of a Lua table, such as 'onTriggerEnter2D', 'onTriggerExit2D', and so on;
  // Lua accepts the trailing comma.
  for (auto& [kind, name] : kinds) names += std::string("'") + name + "', ";
  // The loop gives each field a function that notes the field's own name, since Lua makes a new n
  // for every turn. The failing onTriggerStay has to be assigned after the loop, or the loop would
  // overwrite it.
  ASSERT_EQ(Run("local c = Hestrel.CollisionTriggerUtility.Get(find('me')) for _, n in ipairs({" + names +
                "}) do c[n] = function(a, b) note(n .. ':' .. a.name .. '>' .. b.name) end end "
                "c.onTriggerStay = Hestrel.CollisionTriggerUtility.VoidDelegate(function(a, b) error('stay broke') end)"),
            "");
  // Notes are read after each kind, so a field wired to the wrong contact fails under that field's
  // name. The failing function leaves no note and must not stop the kinds that follow it.
  for (auto& [kind, name] : kinds) {
    SCOPED_TRACE(name);
    ContactEvents::Send(me, kind, it);
    EXPECT_EQ(Notes(), kind == ContactKind::TriggerStay ? "" : std::string(name) + ":me>it");
  }
  EXPECT_EQ(log.Count(LogLevel::Error, "CollisionTriggerUtility.onTriggerStay: "), 1);
  ASSERT_EQ(Run("Hestrel.CollisionTriggerUtility.Get(find('me')).onCollisionStay = nil"), "");
  ContactEvents::Send(me, ContactKind::CollisionStay, it);
  EXPECT_EQ(Notes(), "");
}

// Records the pointer events it gets under its object's name.
class Recorder : public Behaviour, public IPointerDownHandler, public IPointerUpHandler,
                 public IPointerClickHandler, public ISubmitHandler {
 public:
  // The vector is borrowed and must outlive the last event this component receives.
  explicit Recorder(std::vector<std::string>* out) : out_(out) {}
  void OnPointerDown(PointerEventData&) override { Note("down"); }
  void OnPointerUp(PointerEventData&) override { Note("up"); }
  void OnPointerClick(PointerEventData&) override { Note("click"); }
  void OnSubmit(PointerEventData&) override { Note("submit"); }

 private:
  void Note(const char* what) { out_->push_back(gameObject()->name() + ":" + what); }
  std::vector<std::string>* out_;
};

// Two canvases with raycasters, the second sorted beneath the first, so that one screen point can
// have hits on both.
class PassClick : public test::WorldTest {
 protected:
  PassClick() {
    Screen::SetSize(200, 100);
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    auto* canvas = GameObject::Create("canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    root = canvas->transform();
    auto* low = GameObject::Create("low");
    low->AddComponent<Canvas>()->sortingOrder = -1;
    low->AddComponent<GraphicRaycaster>();
    below = low->transform();
  }
  // The screen size is global and would otherwise carry over into later tests.
  ~PassClick() override { Screen::Reset(); }
  GameObject* Box(const char* name, Transform* parent, Vector2 at) {
    GameObject* go = test::CornerRect(name, parent, at, {40, 40})->gameObject();
    // The Graphic is what a raycast can hit; the Recorder merely receives events. An object with a
    // Recorder alone, like P below, is therefore not among the hits.
    go->AddComponent<Graphic>();
    go->AddComponent<Recorder>(&seen);
    return go;
  }
  PointerEventData At(Vector2 p, GameObject* current) {
    PointerEventData d;
    d.position = p;
    // Filled in by hand because the tests send events straight to the object, without a raycast to
    // set the current target.
    d.pointerCurrentRaycast.gameObject = current;
    return d;
  }
  Transform* root = nullptr;
  Transform* below = nullptr;  // a canvas under the other
  std::vector<std::string> seen;
};

// Hits A (pressed), B, C: B alone gets the event, not its parent nor C;
// a click goes on a frame later as submit then click.
TEST_F(PassClick, TheNextHitAloneGetsTheEvent) {
  // Placement decides the hit order: A joins the canvas after P and so lies over B, while C is on
  // the canvas beneath.
  GameObject* c = Box("C", below, {50, 50});
  GameObject* parent = test::CornerRect("P", root, {50, 50}, {40, 40})->gameObject();
  parent->AddComponent<Recorder>(&seen);
  GameObject* b = Box("B", parent->transform(), {20, 20});
  GameObject* a = Box("A", root, {50, 50});
  a->AddComponent<PassClickEvent>();
  (void)c;
  (void)b;
  PointerEventData d = At({50, 50}, a);
  ExecuteEvents::Execute(a, d, Kind::PointerDown);
  ExecuteEvents::Execute(a, d, Kind::PointerUp);
  ExecuteEvents::Execute(a, d, Kind::PointerClick);
  // B's down and up arrive within the same calls as A's. Its click is still absent here because it
  // is held back until a frame has run.
  EXPECT_EQ(seen, (std::vector<std::string>{"A:down", "B:down", "A:up", "B:up", "A:click"}));
  seen.clear();
  frames.Frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"B:submit", "B:click"}));
}

TEST_F(PassClick, ASingleHitPassesNothing) {
  GameObject* a = Box("A", root, {50, 50});
  // Lies 100 units away with a size of 40, so it shows that passing goes by position, not by
  // presence on the same canvas.
  Box("far", root, {150, 50});
  a->AddComponent<PassClickEvent>();
  PointerEventData d = At({50, 50}, a);
  ExecuteEvents::Execute(a, d, Kind::PointerDown);
  ExecuteEvents::Execute(a, d, Kind::PointerClick);
  // A passed click would arrive a frame late, so checking at once would miss it.
  frames.Frames(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"A:down", "A:click"}));
}

class ScenePointerBehaviours : public test::WorldTest {};

// Held 0.4 s at 60 frames a second: repeats at about 0.117, 0.233 and
// 0.35 s. Exit and up each invoke the exit event.
TEST_F(ScenePointerBehaviours, RepeatPressFiresOnceAnIntervalAfterThePress) {
  frames.set_step(1.0 / 60);
  GameObject* go = GameObject::Create("plus");
  auto* r = go->AddComponent<RepeatPressEventTrigger>();
  int repeats = 0, exits = 0;
  r->m_OnLongpress.AddListener([&] { ++repeats; });
  r->m_OnMoveexit.AddListener([&] { ++exits; });
  // An idle trigger must not fire in these frames; a repeat here would push the final total past
  // 3.
  frames.Frames(3);
  PointerEventData d;
  ExecuteEvents::Execute(go, d, Kind::PointerDown);
  std::vector<int> fired_at;
  for (int f = 1; f <= 24; ++f) {
    // Comparing totals tells in which frame a repeat came. Two in one frame would be listed once,
    // but the total checked later would give them away.
    int before = repeats;
    frames.Frame();
    if (repeats != before) fired_at.push_back(f);
  }
  // A repeat needs strictly more than the interval: 7 frames apart (the
  // first 6 or 7 frames in, as the float clock rounds 6 / 60).
  ASSERT_EQ(fired_at.size(), 3u);
  // Repeats come at frames 7, 14 and 21, or 6, 13 and 20. A fourth would need frame 28 or 27,
  // beyond the 24 that run.
  EXPECT_TRUE(fired_at[0] == 6 || fired_at[0] == 7) << fired_at[0];
  EXPECT_EQ(fired_at[1] - fired_at[0], 7);
  EXPECT_EQ(fired_at[2] - fired_at[1], 7);
  ExecuteEvents::Execute(go, d, Kind::PointerExit);
  // Twelve frames exceed the 7-frame gap, so a repeat still running would have fired by now.
  frames.Frames(12);
  EXPECT_EQ(repeats, 3) << "exit ends the repeat";
  ExecuteEvents::Execute(go, d, Kind::PointerUp);
  EXPECT_EQ(exits, 2);
  EXPECT_FALSE(r->isPointDown);
}

// On a clock that holds the times exactly, a repeat waits for strictly more
// than the interval: 9 frames of 1/64 s for an interval of 8.
TEST_F(ScenePointerBehaviours, RepeatPressWaitsStrictlyLongerThanTheInterval) {
  frames.set_step(1.0 / 64);
  GameObject* go = GameObject::Create("plus");
  auto* r = go->AddComponent<RepeatPressEventTrigger>();
  // 0.125 and 1/64 are both exact in binary, so eight frames add up to the interval itself and do
  // not fire; the ninth does, and counting restarts from there.
  r->interval = 0.125f;
  std::vector<int> fired_at;
  int frame = 0;
  // Captures the loop counter by reference, so it records the frame being run. A 0 in the list
  // would mean a repeat before the loop began.
  r->m_OnLongpress.AddListener([&] { fired_at.push_back(frame); });
  frames.Frames(2);
  PointerEventData d;
  ExecuteEvents::Execute(go, d, Kind::PointerDown);
  for (frame = 1; frame <= 27; ++frame) frames.Frame();
  EXPECT_EQ(fired_at, (std::vector<int>{9, 18, 27}));
}

TEST_F(ScenePointerBehaviours, ImageColorTintsTheNumChildWhilePressed) {
  GameObject* go = GameObject::Create("key");
  GameObject* num = GameObject::Create("Num");
  num->transform()->SetParent(go->transform());
  auto* img = num->AddComponent<Image>();
  go->AddComponent<ImageColor>();
  frames.Frame();
  PointerEventData d;
  ExecuteEvents::Execute(go, d, Kind::PointerDown);
  EXPECT_EQ(img->color.a, 0.4f);
  // With channels no higher than 1, a sum of 3 means the colour is still white: pressing changes
  // the alpha and nothing else.
  EXPECT_EQ(img->color.r + img->color.g + img->color.b, 3.0f);
  ExecuteEvents::Execute(go, d, Kind::PointerUp);
  EXPECT_EQ(img->color.a, 1.0f);
}

}  // namespace
}  // namespace hestrel
