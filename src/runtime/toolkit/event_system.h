#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class Camera;
class Canvas;
class Graphic;
class World;

// What a ray cast hit, nearest first when sorted.
struct RaycastResult {
  Handle<GameObject> gameObject;
  Handle<Graphic> graphic;
  int sortingLayer = 0;
  int sortingOrder = 0;
  int depth = 0;  // draw position within its canvas; higher draws later (on top)
  float distance = 0;
  Vector2 screenPosition;
  bool isValid() const { return gameObject.alive(); }
};

// One pointer's state as the event handlers see it.
class PointerEventData {
 public:
  int pointerId = -1;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  int clickCount = 0;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Handle<GameObject> pointerEnter;
  Handle<GameObject> pointerPress;
  Handle<GameObject> rawPointerPress;
  Handle<GameObject> pointerDrag;
  Handle<Camera> pressEventCamera;
  Handle<Camera> enterEventCamera;
  std::vector<Handle<GameObject>> hovered;

  bool used() const { return used_; }
  void Use() { used_ = true; }
  void Reset() { used_ = false; }

 private:
  bool used_ = false;
};

// Handler interfaces a component implements to receive an event kind.
struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
struct IInitializePotentialDragHandler { virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData&) = 0; };
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };
struct ISubmitHandler { virtual ~ISubmitHandler() = default; virtual void OnSubmit(PointerEventData&) = 0; };

// Sends one event kind to the handlers on an object.
namespace ExecuteEvents {

enum class Kind { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, InitializePotentialDrag, BeginDrag, Drag, EndDrag, Submit };

// Calls the event on every enabled handler component of `target`. A
// destroyed or inactive target is skipped; false when nothing handled it.
bool Execute(GameObject* target, PointerEventData& data, Kind kind);
bool Execute(const Handle<GameObject>& target, PointerEventData& data, Kind kind);
// The first object from `root` up its parents that has a handler, or null.
GameObject* GetEventHandler(GameObject* root, Kind kind);
bool CanHandle(GameObject* go, Kind kind);
// Executes on GetEventHandler(root); returns the object that handled it.
GameObject* ExecuteHierarchy(GameObject* root, PointerEventData& data, Kind kind);

}  // namespace ExecuteEvents

// Hit tests the graphics of the canvas on its object: every active graphic
// marked as a raycast target whose rectangle holds the point (and whose
// raycast filters accept it), not under a canvas group that blocks no
// raycasts.
//
// Over the screen (no event camera), a graphic whose rectangle is not turned
// is first tested against its screen box, kept from one ray cast to the next
// until the scene's placement changes; the full test runs only for the few
// boxes that hold the point, and for every graphic that is turned or seen
// through a camera.
class GraphicRaycaster : public Behaviour {
 public:
  std::string TypeName() const override { return "GraphicRaycaster"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  bool ignoreReversedGraphics = true;
  Camera* eventCamera() const;
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const;

 private:
  // Screen boxes of the canvas's drawn graphics, in draw order: a box a hit
  // must fall in (a little wider than the rectangle, for rounding), empty
  // for a graphic without a rect transform, unbounded where only the full
  // test can tell. A copy starts without them.
  struct Box {
    float xMin, yMin, xMax, yMax;
  };
  struct Boxes {
    std::vector<Box> boxes;
    std::vector<Graphic*> graphics;
    std::uint64_t stamp = 0;  // of the canvas's draw list they were made from
    const Camera* camera = nullptr;
    Boxes() = default;
    Boxes(const Boxes&) {}
    Boxes& operator=(const Boxes&) { return *this; }
  };
  void RefreshBoxes(const Canvas& canvas, const Camera* camera) const;
  mutable Boxes boxes_;
};

// The current event system: ray casts over every raycaster and, each
// frame, turns the Input pointer into pointer events (enter, exit, down, up,
// click, begin drag, drag, end drag) on what is under it.
class EventSystem : public Behaviour {
 public:
  EventSystem();
  ~EventSystem() override;
  std::string TypeName() const override { return "EventSystem"; }

  static EventSystem* current();
  int pixelDragThreshold = 10;
  bool sendNavigationEvents = true;

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(GameObject* go);

  // Every hit of every enabled raycaster, nearest first: higher sorting
  // layer, then higher sorting order, then higher depth, then nearer.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
  bool IsPointerOverGameObject() const { return pointer_.pointerEnter.alive(); }
  const PointerEventData& pointer() const { return pointer_; }

  // Runs one step of pointer processing now (Update does it each frame).
  void Process();

 protected:
  void Update() override { Process(); }

 private:
  void ProcessMove(PointerEventData& data, GameObject* current);
  void ProcessPress(PointerEventData& data, GameObject* current);
  void ProcessRelease(PointerEventData& data, GameObject* current);
  void ProcessDrag(PointerEventData& data);

  PointerEventData pointer_;
  Handle<GameObject> selected_;
  bool have_position_ = false;
  std::vector<RaycastResult> hits_;
  // The world's raycasters in object order, kept until the scene's placement changes.
  mutable std::vector<Handle<GraphicRaycaster>> raycasters_;
  mutable const World* raycasters_world_ = nullptr;
  mutable std::uint64_t raycasters_version_ = 0;
};

}  // namespace hestrel
