#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/toolkit/vertex_helper.h"

namespace hestrel {

class Graphic;

// A component that rewrites the mesh of the graphic on its object after the
// graphic built it. Switching one on or off marks the graphic dirty.
class BaseMeshEffect : public Behaviour {
 public:
  std::string TypeName() const override { return "BaseMeshEffect"; }
  Graphic* graphic() const;
  virtual bool IsActive() const { return isActiveAndEnabled(); }
  virtual void ModifyMesh(VertexHelper& vh) = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Draws a copy of the mesh behind it, moved by `effectDistance` and tinted
// `effectColor` (its alpha times the vertex alpha when `useGraphicAlpha`).
class Shadow : public BaseMeshEffect {
 public:
  std::string TypeName() const override { return "Shadow"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Color effectColor{0, 0, 0, 0.5f};
  Vector2 effectDistance{1, -1};
  bool useGraphicAlpha = true;

  void ModifyMesh(VertexHelper& vh) override;

 protected:
  // Appends a tinted, moved copy of stream[start, end) to `stream`.
  void ApplyShadow(std::vector<UIVertex>& stream, std::size_t start, std::size_t end, Vector2 offset) const;
};

// Four shadows, one toward each diagonal.
class Outline : public Shadow {
 public:
  std::string TypeName() const override { return "Outline"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace hestrel
