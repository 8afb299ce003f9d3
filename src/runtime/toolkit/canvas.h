#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class Camera;
class Graphic;
class RectTransform;
class World;

// Sorting layers, drawn in the order they were added; "Default" is first
// and a name never added sorts as it does.
struct SortingLayer {
  static int GetLayerValueFromName(std::string_view name);
  static void Add(std::string name);
  static void Reset();  // back to "Default" only; for tests
};

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// The root of a tree of interface elements drawn together. A root canvas
// drawn on the screen sizes and places its rect transform to cover the
// screen (divided by its scale factor) each frame; over the screen its world
// units are screen pixels, with a camera it sits `planeDistance` in front of
// the camera, filling its view. Nested canvases draw with their root unless
// they override the sorting.
class Canvas : public Behaviour {
 public:
  std::string TypeName() const override { return "Canvas"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Handle<Camera> worldCamera;
  float planeDistance = 100;
  bool overrideSorting = false;
  int sortingOrder = 0;
  std::string sortingLayerName = "Default";
  float referencePixelsPerUnit = 100;

  float scaleFactor() const { return scale_factor_; }
  void set_scaleFactor(float f);

  bool isRootCanvas() const { return rootCanvas() == this; }
  // The outermost enabled canvas above (or this one).
  Canvas* rootCanvas() const;
  // The canvas whose sorting this one draws with: itself when a root or when
  // it overrides sorting, else the next one up that does.
  const Canvas* sortingCanvas() const;
  // The camera pointer events on this canvas are seen through: null over the
  // screen (or when the camera mode has no camera).
  Camera* eventCamera() const;

  // Places a root screen canvas over the screen now.
  void UpdateScreenRect();
  // Rebuilds the dirty meshes of every graphic in the current world.
  static void ForceUpdateCanvases();

  // Every enabled canvas of the current world, in draw order: sorting layer,
  // then sorting order, then creation order.
  static std::vector<Canvas*> AllInDrawOrder();
  // The graphics this canvas draws (not those of nested canvases that
  // override the sorting), depth first in hierarchy order.
  std::vector<Graphic*> DrawnGraphics() const;
  // The same list, kept between calls and collected again only after the
  // scene's placement (World::placement_version) or a nested canvas's
  // overrideSorting changed. Good until the next change to the scene.
  const std::vector<Graphic*>& CachedDrawnGraphics() const;
  // Tells collections of the list apart: a new number each time the cached
  // list is collected again, unique over every canvas.
  std::uint64_t drawnGraphicsStamp() const { return drawn_.stamp; }

 protected:
  void Awake() override { UpdateScreenRect(); }
  void OnEnable() override { UpdateScreenRect(); }
  void LateUpdate() override { UpdateScreenRect(); }

 private:
  // The cached draw list; a copied canvas starts without one.
  struct DrawList {
    std::vector<Graphic*> graphics;
    // Nested canvases met while collecting, with their overrideSorting then.
    std::vector<std::pair<const Canvas*, bool>> nested;
    const World* world = nullptr;
    std::uint64_t version = 0;
    std::uint64_t stamp = 0;
    DrawList() = default;
    DrawList(const DrawList&) {}
    DrawList& operator=(const DrawList&) { return *this; }
  };

  float scale_factor_ = 1;
  mutable DrawList drawn_;
};

// Fades and blocks the interface elements below it.
class CanvasGroup : public Behaviour {
 public:
  std::string TypeName() const override { return "CanvasGroup"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// Sets its canvas's scale factor from the screen size against a reference
// resolution, matching the width, the height or a blend of the two
// (logarithmically, as the engine does).
class CanvasScaler : public Behaviour {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  std::string TypeName() const override { return "CanvasScaler"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  float scaleFactor = 1;  // for ConstantPixelSize
  Vector2 referenceResolution{1136, 640};
  float matchWidthOrHeight = 0;  // 0 width, 1 height

  // The scale factor for a screen of this size.
  float ScaleFactorFor(Vector2 screen) const;
  // Applies it to the canvas on this object now.
  void Handle();

 protected:
  void OnEnable() override { Handle(); }
  void Update() override { Handle(); }
};

}  // namespace hestrel
