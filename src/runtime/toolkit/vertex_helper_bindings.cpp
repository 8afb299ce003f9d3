/*
 * Lets scripts create vertices and meshes, add to them and edit them, converting between the
 * script side's colour and uv types and those the mesh stores.
 */
#include "runtime/core/math.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/toolkit_bindings.h"
#include "runtime/toolkit/vertex_helper.h"

namespace hestrel {

// A mesh that scripts build and hand to a mesh effect's ModifyMesh.
void RegisterVertexHelperBindings(script::TypeRegistry& reg) {
  // The colour is stored as a Color32 with eight bits a channel, so a value read back can differ
  // slightly from the one set.
  reg.Class<UIVertex>("Engine.UIVertex")
      .Ctor<>()
      .Field("position", &UIVertex::position)
      .Field("normal", &UIVertex::normal)
      .Property("color", [](const UIVertex& v) { return Color(v.color); },
                [](UIVertex& v, const Color& c) { v.color = Color32(c); });
  // PopulateUIVertex returns a copy, so a script must pass its edited vertex to SetUIVertex for
  // the mesh to change.
  reg.Class<VertexHelper>("Engine.VertexHelper")
      .Ctor<>()
      .Property("currentVertCount", &VertexHelper::currentVertCount)
      .Property("currentIndexCount", &VertexHelper::currentIndexCount)
      .Method("Clear", &VertexHelper::Clear)
      .Method("AddVert", [](VertexHelper& vh, const Vector3& position, const Color& color, const Vector2& uv0) {
        // Picks the three-argument overload, which leaves normal and tangent at their defaults.
        vh.AddVert(position, Color32(color), Vector4(uv0.x, uv0.y, 0, 0));
      })
      .Method("AddTriangle", &VertexHelper::AddTriangle)
      .Method("PopulateUIVertex", &VertexHelper::PopulateUIVertex)
      .Method("SetUIVertex", &VertexHelper::SetUIVertex);
}

}  // namespace hestrel
