/*
 * Turns mouse state into pointer events on game objects. Process reads the position, collects hits
 * from the world's raycasters, sorts them front first and hands the top object to the press, move,
 * drag and release steps, which share one PointerEventData kept between calls. The press step
 * records the targets that drag and release later act on. Events are delivered through
 * ExecuteEvents, which finds handlers by interface on an object or its nearest ancestor.
 * GraphicRaycaster supplies the hits, trying cached screen boxes before the full test.
 */
#include "runtime/toolkit/event_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/core/game_object.h"
#include "runtime/core/input.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

namespace ExecuteEvents {

namespace {

// Calls the handler of `kind` on `c` when it has one; true when it did.
bool Call(Component* c, PointerEventData& d, Kind kind) {
  // Each case pairs a kind with its interface and method. HasHandler must hold the same pairs,
  // because Execute selects components with it and then dispatches here.
  switch (kind) {
#define HESTREL_EVENT(K, I, M)                       \
  case Kind::K:                                      \
    if (auto* h = dynamic_cast<I*>(c)) {             \
      h->M(d);                                       \
      return true;                                   \
    }                                                \
    return false;
    HESTREL_EVENT(PointerEnter, IPointerEnterHandler, OnPointerEnter)
    HESTREL_EVENT(PointerExit, IPointerExitHandler, OnPointerExit)
    HESTREL_EVENT(PointerDown, IPointerDownHandler, OnPointerDown)
    HESTREL_EVENT(PointerUp, IPointerUpHandler, OnPointerUp)
    HESTREL_EVENT(PointerClick, IPointerClickHandler, OnPointerClick)
    HESTREL_EVENT(InitializePotentialDrag, IInitializePotentialDragHandler, OnInitializePotentialDrag)
    HESTREL_EVENT(BeginDrag, IBeginDragHandler, OnBeginDrag)
    HESTREL_EVENT(Drag, IDragHandler, OnDrag)
    HESTREL_EVENT(EndDrag, IEndDragHandler, OnEndDrag)
    HESTREL_EVENT(Submit, ISubmitHandler, OnSubmit)
#undef HESTREL_EVENT
  }
  return false;
}

// A component that is not a Behaviour has no enabled switch and counts as listening.
bool Listening(Component* c) {
  auto* b = dynamic_cast<Behaviour*>(c);
  return !b || b->isActiveAndEnabled();
}

bool HasHandler(Component* c, Kind kind) {
  switch (kind) {
    case Kind::PointerEnter: return dynamic_cast<IPointerEnterHandler*>(c);
    case Kind::PointerExit: return dynamic_cast<IPointerExitHandler*>(c);
    case Kind::PointerDown: return dynamic_cast<IPointerDownHandler*>(c);
    case Kind::PointerUp: return dynamic_cast<IPointerUpHandler*>(c);
    case Kind::PointerClick: return dynamic_cast<IPointerClickHandler*>(c);
    case Kind::InitializePotentialDrag: return dynamic_cast<IInitializePotentialDragHandler*>(c);
    case Kind::BeginDrag: return dynamic_cast<IBeginDragHandler*>(c);
    case Kind::Drag: return dynamic_cast<IDragHandler*>(c);
    case Kind::EndDrag: return dynamic_cast<IEndDragHandler*>(c);
    case Kind::Submit: return dynamic_cast<ISubmitHandler*>(c);
  }
  return false;
}

}  // namespace

bool Execute(GameObject* target, PointerEventData& data, Kind kind) {
  if (!target || !target->activeInHierarchy()) return false;
  Handle<GameObject> alive(target);
  // Handles, not pointers: a handler may destroy its neighbours or its object.
  std::vector<Handle<Component>> handlers;
  // The list is fixed before any handler runs, so a component added by a handler does not get this
  // event.
  for (auto& c : target->components())
    if (HasHandler(c.get(), kind) && Listening(c.get())) handlers.emplace_back(c.get());
  bool handled = false;
  for (auto& h : handlers) {
    Component* c = h.get();
    // Checked again for each handler, as an earlier one may have disabled this component or
    // destroyed the object.
    if (!c || !alive.alive() || !Listening(c)) continue;
    // The call stands on the left of the || so that an earlier success does not short-circuit it
    // away.
    handled = Call(c, data, kind) || handled;
  }
  return handled;
}

bool Execute(const Handle<GameObject>& target, PointerEventData& data, Kind kind) {
  return Execute(target.get(), data, kind);
}

bool CanHandle(GameObject* go, Kind kind) {
  if (!go) return false;
  for (auto& c : go->components())
    if (HasHandler(c.get(), kind) && Listening(c.get())) return true;
  return false;
}

GameObject* GetEventHandler(GameObject* root, Kind kind) {
  // The search starts at the object itself, so a child's own handler wins over its parent's.
  for (Transform* t = root ? root->transform() : nullptr; t; t = t->parent())
    if (CanHandle(t->gameObject(), kind)) return t->gameObject();
  return nullptr;
}

GameObject* ExecuteHierarchy(GameObject* root, PointerEventData& data, Kind kind) {
  GameObject* handler = GetEventHandler(root, kind);
  // The returned object is the one found before the call, whatever its handlers then did.
  if (handler) Execute(handler, data, kind);
  return handler;
}

}  // namespace ExecuteEvents

Camera* GraphicRaycaster::eventCamera() const {
  auto* canvas = GetComponent<Canvas>();
  return canvas ? canvas->eventCamera() : nullptr;
}

namespace {

// False when a canvas group on the way up blocks no raycasts.
bool GroupsLetThrough(const Transform* t) {
  // Disabled groups are passed over. A group that ignores its parents ends the walk once its own
  // setting is read, so a blocking group below a non-blocking parent still lets the hit through.
  for (; t; t = t->parent()) {
    auto* group = t->gameObject()->GetComponent<CanvasGroup>();
    if (!group || !group->enabled()) continue;
    if (!group->blocksRaycasts) return false;
    if (group->ignoreParentGroups) break;
  }
  return true;
}

}  // namespace

void GraphicRaycaster::RefreshBoxes(const Canvas& canvas, const Camera* camera) const {
  const auto& graphics = canvas.CachedDrawnGraphics();
  // Boxes are reused while the canvas's stamp and the camera stay the same.
  if (boxes_.stamp == canvas.drawnGraphicsStamp() && boxes_.camera == camera) return;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  boxes_.graphics = graphics;
  boxes_.boxes.clear();
  for (Graphic* g : graphics) {
    // Unbounded to begin with: a graphic seen through a camera, or rotated, gets no tighter box
    // and goes on to the full test.
    Box box{-kInf, -kInf, kInf, kInf};
    const RectTransform* rt = g->rectTransform();
    if (!rt) {
      box = {kInf, kInf, -kInf, -kInf};  // never hit
    } else if (!camera) {
      // The full test's division fast path: local = (screen - t) / s on each axis.
      Matrix4x4 m = rt->localToWorldMatrix();
      // With these terms zero, each screen axis depends on one local axis only, so the rectangle
      // stays upright on screen.
      if (m(1, 0) == 0 && m(0, 1) == 0 && m(2, 0) == 0 && m(2, 1) == 0 && m(0, 0) != 0 && m(1, 1) != 0) {
        Rect r = rt->rect();
        auto span = [](float t, float s, float lo, float hi, float& outLo, float& outHi) {
          // A negative scale swaps the ends, hence min and max below. With t = 100, s = 2 and a
          // range of -10..10 the ends are 80 and 120; the slack of 0.021 widens them so that
          // rounding cannot reject a point the full test would accept.
          float a = t + s * lo, b = t + s * hi;
          float slack = 1e-4f * (std::fabs(a) + std::fabs(b)) + 1e-3f;
          outLo = std::min(a, b) - slack;
          outHi = std::max(a, b) + slack;
        };
        span(m(0, 3), m(0, 0), r.xMin(), r.xMax(), box.xMin, box.xMax);
        span(m(1, 3), m(1, 1), r.yMin(), r.yMax(), box.yMin, box.yMax);
      }
    }
    boxes_.boxes.push_back(box);
  }
  boxes_.stamp = canvas.drawnGraphicsStamp();
  boxes_.camera = camera;
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  auto* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->isActiveAndEnabled()) return;
  // Layer and order come from this canvas, which need not be the one holding the raycaster.
  const Canvas* sorting = canvas->sortingCanvas();
  Camera* cam = eventCamera();
  RefreshBoxes(*canvas, cam);
  const int layer = SortingLayer::GetLayerValueFromName(sorting->sortingLayerName);
  const float px = data.position.x, py = data.position.y;
  // Indexed, not iterated: a raycast filter may cast again and refill the boxes.
  for (std::size_t i = 0; i < boxes_.boxes.size(); ++i) {
    // The reference is read only before the calls that may refill the boxes.
    const Box& box = boxes_.boxes[i];
    // Written so that a NaN bound lets the point through to the full test.
    if (px < box.xMin || px > box.xMax || py < box.yMin || py > box.yMax) continue;
    Graphic* g = boxes_.graphics[i];
    // (A filter called earlier in this loop may have switched it off.)
    if (!g->isActiveAndEnabled() || !g->raycastTarget || !g->rectTransform()) continue;
    if (!g->Raycast(data.position, cam) || !GroupsLetThrough(g->transform())) continue;
    if (ignoreReversedGraphics) {
      Vector3 facing = g->transform()->rotation() * Vector3::forward();
      Vector3 view = cam ? cam->transform()->forward() : Vector3::forward();
      // Drops graphics facing away or edge-on. Without a camera, one turned half round about y
      // faces (0, 0, -1), and its dot product is -1.
      if (Vector3::Dot(facing, view) <= 0) continue;
    }
    RaycastResult r;
    r.gameObject = g->gameObject();
    r.graphic = g;
    r.sortingLayer = layer;
    r.sortingOrder = sorting->sortingOrder;
    // The index in the canvas's list serves as depth, so RaycastAll ranks later entries in front.
    r.depth = static_cast<int>(i);
    r.distance = cam ? Vector3::Distance(cam->transform()->position(), g->transform()->position()) : 0;
    r.screenPosition = data.position;
    results.push_back(r);
  }
}

namespace {
// The first event system constructed while this is null becomes current. Destroying it leaves none
// current until another is constructed.
EventSystem* g_current = nullptr;
}

EventSystem::EventSystem() {
  if (!g_current) g_current = this;
}

EventSystem::~EventSystem() {
  if (g_current == this) g_current = nullptr;
}

EventSystem* EventSystem::current() { return g_current; }

void EventSystem::SetSelectedGameObject(GameObject* go) { selected_ = go; }

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  results.clear();
  World* w = World::current();
  if (!w) return;
  // The world is scanned again only when it or its placement version changes. Whether a raycaster
  // is enabled is tested at each cast instead.
  if (raycasters_world_ != w || raycasters_version_ != w->placement_version()) {
    raycasters_.clear();
    for (GameObject* go : w->objects())
      for (auto& c : go->components())
        if (auto* r = dynamic_cast<GraphicRaycaster*>(c.get())) raycasters_.emplace_back(r);
    raycasters_world_ = w;
    raycasters_version_ = w->placement_version();
  }
  // By index, since a filter may cast again and rebuild this list.
  for (std::size_t i = 0; i < raycasters_.size(); ++i)
    if (GraphicRaycaster* r = raycasters_[i].get(); r && r->isActiveAndEnabled()) r->Raycast(data, results);
  // Within one layer, order 5 at depth 0 beats order 3 at depth 9. Distance only decides when all
  // the rest is equal, and full ties keep the order in which they were collected.
  std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.distance < b.distance;
  });
}

void EventSystem::Process() {
  PointerEventData& d = pointer_;
  d.Reset();
  d.pointerId = -1;
  PointerPosition p = Input::mousePosition();
  Vector2 now(p.x, p.y);
  // The first call has no earlier position, so the delta is zero rather than a jump from the
  // origin.
  d.delta = have_position_ ? now - d.position : Vector2();
  d.position = now;
  have_position_ = true;
  RaycastAll(d, hits_);
  d.pointerCurrentRaycast = hits_.empty() ? RaycastResult{} : hits_.front();
  GameObject* current = d.pointerCurrentRaycast.gameObject.get();
  // Press comes first and release last, so a press and release seen in one call are both handled,
  // and the final movement reaches the drag target before EndDrag.
  if (Input::GetMouseButtonDown(0)) ProcessPress(d, current);
  ProcessMove(d, current);
  ProcessDrag(d);
  if (Input::GetMouseButtonUp(0)) ProcessRelease(d, current);
}

void EventSystem::ProcessMove(PointerEventData& d, GameObject* current) {
  if (d.pointerEnter.get() == current) return;
  // Exit what the pointer left, up to the common ancestor; enter the new path.
  std::vector<Handle<GameObject>> newPath;
  for (Transform* t = current ? current->transform() : nullptr; t; t = t->parent()) newPath.emplace_back(t->gameObject());
  auto inNew = [&](GameObject* go) {
    return std::any_of(newPath.begin(), newPath.end(), [&](const Handle<GameObject>& h) { return h.get() == go; });
  };
  // Loops over a copy, because exit handlers receive d and could change the hovered list.
  for (auto& h : std::vector(d.hovered))
    if (GameObject* go = h.get(); go && !inNew(go)) ExecuteEvents::Execute(go, d, ExecuteEvents::Kind::PointerExit);
  std::vector<Handle<GameObject>> stillHovered;
  // Objects on both paths hear nothing: moving from A/B to A/C exits B and enters C, while A stays
  // hovered.
  for (auto& h : d.hovered)
    if (h.alive() && inNew(h.get())) stillHovered.push_back(h);
  // The path runs from child to root, so walking it backwards enters the outermost object first.
  for (auto it = newPath.rbegin(); it != newPath.rend(); ++it) {
    GameObject* go = it->get();
    bool already = std::any_of(stillHovered.begin(), stillHovered.end(), [&](const Handle<GameObject>& h) { return h.get() == go; });
    if (go && !already) {
      ExecuteEvents::Execute(go, d, ExecuteEvents::Kind::PointerEnter);
      stillHovered.emplace_back(go);
    }
  }
  d.hovered = std::move(stillHovered);
  d.pointerEnter = current;
}

void EventSystem::ProcessPress(PointerEventData& d, GameObject* current) {
  d.eligibleForClick = true;
  d.delta = {};
  d.dragging = false;
  d.pressPosition = d.position;
  d.pointerPressRaycast = d.pointerCurrentRaycast;
  if (auto* g = d.pointerCurrentRaycast.graphic.get(); g && g->canvas()) d.pressEventCamera = g->canvas()->eventCamera();
  else d.pressEventCamera = nullptr;
  // Enter events go out before PointerDown. The later ProcessMove in Process then normally finds
  // the target unchanged and returns.
  ProcessMove(d, current);
  GameObject* press = ExecuteEvents::ExecuteHierarchy(current, d, ExecuteEvents::Kind::PointerDown);
  // An object that handles clicks but not presses is still remembered, so the release can match
  // it.
  if (!press) press = ExecuteEvents::GetEventHandler(current, ExecuteEvents::Kind::PointerClick);
  d.pointerPress = press;
  d.rawPointerPress = current;
  d.clickCount = 1;
  // Looked up apart from the press: for a button inside a scroll view, the button is pressed and
  // the view is dragged.
  d.pointerDrag = ExecuteEvents::GetEventHandler(current, ExecuteEvents::Kind::Drag);
  if (d.pointerDrag.alive()) ExecuteEvents::Execute(d.pointerDrag, d, ExecuteEvents::Kind::InitializePotentialDrag);
  // A press on an object with no press or click handler clears the selection; one that hits
  // nothing leaves it alone.
  if (current) SetSelectedGameObject(press ? press : nullptr);
}

void EventSystem::ProcessDrag(PointerEventData& d) {
  // The release frame still counts, so its movement is delivered before ProcessRelease ends the
  // drag.
  if (!Input::GetMouseButton(0) && !Input::GetMouseButtonUp(0)) return;
  if (!d.pointerDrag.alive()) return;
  if (!d.dragging) {
    float threshold = static_cast<float>(pixelDragThreshold);
    // Squared lengths avoid a root, and the distance runs from the press position, not from the
    // last frame. With a threshold of 10, a move of (6, 8) gives 100 >= 100 and starts the drag.
    bool moved = (d.pressPosition - d.position).sqrMagnitude() >= threshold * threshold;
    if (!moved && d.useDragThreshold) return;
    ExecuteEvents::Execute(d.pointerDrag, d, ExecuteEvents::Kind::BeginDrag);
    d.dragging = true;
  }
  if (d.delta.sqrMagnitude() > 0) {  // drag steps only when the pointer moved
    // Once a drag starts the press no longer clicks.
    if (d.pointerPress.get() != d.pointerDrag.get()) {
      // The pressed object gets its PointerUp now, because clearing pointerPress hides it from the
      // release. When one object is both pressed and dragged this is skipped, and it can still be
      // clicked on release.
      ExecuteEvents::Execute(d.pointerPress, d, ExecuteEvents::Kind::PointerUp);
      d.eligibleForClick = false;
      d.pointerPress = nullptr;
      d.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute(d.pointerDrag, d, ExecuteEvents::Kind::Drag);
  }
}

void EventSystem::ProcessRelease(PointerEventData& d, GameObject* current) {
  ExecuteEvents::Execute(d.pointerPress, d, ExecuteEvents::Kind::PointerUp);
  // The click needs the release to resolve to the pressed object, so letting go over another child
  // of the same button still clicks, and letting go elsewhere does not.
  GameObject* clickHandler = ExecuteEvents::GetEventHandler(current, ExecuteEvents::Kind::PointerClick);
  if (d.pointerPress.alive() && d.pointerPress.get() == clickHandler && d.eligibleForClick)
    ExecuteEvents::Execute(d.pointerPress, d, ExecuteEvents::Kind::PointerClick);
  // EndDrag goes only to a target that was sent BeginDrag; a press that stayed under the threshold
  // ends without either.
  if (d.pointerDrag.alive() && d.dragging) ExecuteEvents::Execute(d.pointerDrag, d, ExecuteEvents::Kind::EndDrag);
  d.eligibleForClick = false;
  d.pointerPress = nullptr;
  d.rawPointerPress = nullptr;
  d.dragging = false;
  d.pointerDrag = nullptr;
}

}  // namespace hestrel
