#pragma once

// Small graphic helpers: a vertical colour gradient over a graphic's mesh, a
// label that never breaks a line at a space, an invisible hit area and a
// component that lets pointer events through. Main thread only.

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/mesh_effect.h"

namespace hestrel {

class Text;
class VertexHelper;

namespace ui {

// Colours each vertex from `bottomColor` at the lowest y to `topColor` at the
// highest, replacing the colour; a mesh of one height takes `topColor`.
// (In its own namespace: the toolkit's colour-key Gradient has the name.)
class Gradient : public BaseMeshEffect {
 public:
  std::string TypeName() const override { return "Gradient"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Color32 topColor{255, 255, 255, 255};
  Color bottomColor = Color::black();

  void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace ui

class NonBreakingSpaceTextComponent : public Behaviour {
 public:
  std::string TypeName() const override { return "NonBreakingSpaceTextComponent"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  static constexpr const char* no_breaking_space = "\u00A0";
  Handle<Text> text;

  // Puts U+00A0 in place of every ordinary space of the label.
  void OnTextChange();

 protected:
  void Awake() override;
};

// Draws nothing, but is hit by the pointer.
class Empty4Raycast : public MaskableGraphic {
 public:
  std::string TypeName() const override { return "Empty4Raycast"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
};

// Its object is never hit: the pointer reaches what lies behind.
class IgnoreRaycast : public Behaviour, public ICanvasRaycastFilter {
 public:
  std::string TypeName() const override { return "IgnoreRaycast"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  bool IsRaycastLocationValid(Vector2, const Camera*) const override { return false; }
};

}  // namespace hestrel
