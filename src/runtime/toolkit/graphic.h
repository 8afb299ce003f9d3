#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/toolkit/vertex_helper.h"

namespace hestrel {

class Camera;
class Canvas;
class Material;
class RectTransform;
class Texture2D;
class Transform;
class World;

// Base of every drawn interface element. It keeps its colour, builds its mesh
// (through OnPopulateMesh, then the mesh effects on its object) when it is
// dirty, and keeps the canvas renderer's colour and alpha, which the canvas
// multiplies in when it draws, with real cross-fades over scaled or unscaled
// frame time.
//
// The mesh is rebuilt when it is read after SetVerticesDirty, or after the
// colour or the rectangle changed since the last build.
class Graphic : public Behaviour {
 public:
  Graphic() = default;
  Graphic(const Graphic& other);
  std::string TypeName() const override { return "Graphic"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Color color = Color::white();
  bool raycastTarget = true;
  // The material it draws with; none draws with the default one.
  std::shared_ptr<Material> material;

  RectTransform* rectTransform() const;
  // The nearest enabled canvas on this object or above it, or null.
  Canvas* canvas() const;
  // The texture drawn; null draws white.
  virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }
  // Pixels of the texture per canvas unit.
  virtual float pixelsPerUnit() const { return 1; }

  // The canvas renderer's colour, apart from the graphic's own.
  Color canvasColor() const { return canvas_color_; }
  void SetCanvasColor(const Color& c) { canvas_color_ = c; }
  float canvasAlpha() const { return canvas_color_.a; }
  void SetCanvasAlpha(float alpha) { canvas_color_.a = alpha; }
  // The alpha the canvas draws with: the renderer's, times every canvas
  // group's above (up to one that ignores its parents).
  float inheritedAlpha() const;

  // Moves the canvas alpha to `alpha` over `duration` seconds, of unscaled
  // time when `ignoreTimeScale`; a duration of 0 or less sets it at once.
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
  // Moves the canvas colour likewise: its red, green and blue when `useRGB`,
  // its alpha when `useAlpha`. A new fade replaces a running one.
  void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha,
                      bool useRGB = true);

  struct CrossFade {
    bool active = false;
    float from = 1, target = 1, duration = 0, elapsed = 0;  // alpha
    bool ignoreTimeScale = false;
    Color fromColor = Color::white(), targetColor = Color::white();
    bool useRGB = false, useAlpha = true;
  };
  // The last cross-fade asked for (running or finished).
  const CrossFade& crossFade() const { return fade_; }

  void SetVerticesDirty();
  void SetMaterialDirty() { material_dirty_ = true; }
  void SetLayoutDirty();
  void SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
  }
  bool verticesDirty() const;
  // Called each time the vertices (or the layout) are marked dirty.
  void RegisterDirtyVerticesCallback(std::function<void()> fn) { callbacks_.vertices.push_back(std::move(fn)); }
  void RegisterDirtyLayoutCallback(std::function<void()> fn) { callbacks_.layout.push_back(std::move(fn)); }
  void UnregisterDirtyCallbacks() {
    callbacks_.vertices.clear();
    callbacks_.layout.clear();
  }

  // The mesh, rebuilt first when dirty.
  const UIMesh& mesh();
  void Rebuild();
  int rebuildCount() const { return rebuild_count_; }

  // True when the screen point falls on this graphic for the pointer system:
  // inside its rectangle and accepted by every raycast filter on its object.
  virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera) const;

 protected:
  // Fills `vh` with this graphic's mesh; the base draws its rectangle in its colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  // True when settings the mesh depends on, beyond the colour and the
  // rectangle, changed since the last build (for settings kept as fields).
  virtual bool MeshSettingsChanged() const { return false; }
  void OnEnable() override { SetAllDirty(); }
  void Update() override;

 private:
  // Dirty callbacks stay with their graphic: a copy starts with none.
  struct Callbacks {
    std::vector<std::function<void()>> vertices, layout;
    Callbacks() = default;
    Callbacks(const Callbacks&) {}
    Callbacks& operator=(const Callbacks&) { return *this; }
  };

  // What rectTransform() and canvas() found last, and for what: the
  // transform (by address and id) and the world's placement version.
  struct Lookups {
    const Transform* transform = nullptr;
    std::int64_t transform_id = 0;
    RectTransform* rect = nullptr;
    const World* world = nullptr;
    std::uint64_t version = 0;
    Canvas* canvas = nullptr;
  };

  Color canvas_color_ = Color::white();
  mutable Lookups lookups_;
  CrossFade fade_;
  bool vertices_dirty_ = true;
  bool material_dirty_ = true;
  Color built_color_;
  Rect built_rect_;
  UIMesh mesh_;
  int rebuild_count_ = 0;
  Callbacks callbacks_;
};

// A graphic a mask may clip.
class MaskableGraphic : public Graphic {
 public:
  std::string TypeName() const override { return "MaskableGraphic"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  bool maskable = true;
};

// Decides whether a screen point that falls inside a graphic's rectangle
// counts as a hit (a component on the same object).
class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const = 0;
};

}  // namespace hestrel
