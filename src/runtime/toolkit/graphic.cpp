/*
 * Keeps what the interface elements share: a cached mesh, cached lookups of the rectangle and
 * canvas, and a tint that can fade over time. Setters and OnEnable mark the graphic dirty, but the
 * work waits until mesh() is read, when Rebuild has the subclass fill a VertexHelper and lets the
 * mesh effects change it. Colour and rectangle are compared with the values of the last build, so
 * plain field writes are noticed too. The fade touches only the canvas colour and so never forces
 * a rebuild.
 */
#include "runtime/toolkit/graphic.h"

#include <algorithm>

#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/mesh_effect.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

// Copies the settings and the current canvas colour. The mesh, lookups, callbacks and fade start
// fresh, so a copy taken in mid-fade stays at the colour reached so far.
Graphic::Graphic(const Graphic& other)
    : Behaviour(other),
      color(other.color),
      raycastTarget(other.raycastTarget),
      material(other.material),
      canvas_color_(other.canvas_color_) {}

RectTransform* Graphic::rectTransform() const {
  Transform* t = transform();
  if (!t) return nullptr;
  // The id is checked as well as the address, since a new transform may be allocated where a
  // destroyed one was. A failed cast is remembered too, as null.
  if (t != lookups_.transform || t->instance_id() != lookups_.transform_id) {
    lookups_.transform = t;
    lookups_.transform_id = t->instance_id();
    lookups_.rect = dynamic_cast<RectTransform*>(t);
  }
  return lookups_.rect;
}

Canvas* Graphic::canvas() const {
  // Kept while nothing in the world moved, was added, enabled or removed.
  const GameObject* go = gameObject();
  const World* w = go ? go->world() : nullptr;
  // Without a world nothing vouches for the cached canvas, so the search then runs on each call.
  if (w && w == lookups_.world && w->placement_version() == lookups_.version) return lookups_.canvas;
  Canvas* found = nullptr;
  for (Transform* t = transform(); t && !found; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) found = c;
  lookups_.world = w;
  lookups_.version = w ? w->placement_version() : 0;
  lookups_.canvas = found;
  return found;
}

float Graphic::inheritedAlpha() const {
  float alpha = canvas_color_.a;
  for (Transform* t = transform(); t; t = t->parent()) {
    auto* group = t->gameObject()->GetComponent<CanvasGroup>();
    if (!group || !group->enabled()) continue;
    alpha *= group->alpha;
    // The group's own alpha is already in: a renderer at 0.5 under groups of 0.5 and 0.8 gives
    // 0.2, or 0.25 when the nearer group ignores its parents.
    if (group->ignoreParentGroups) break;
  }
  return alpha;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  Color target = canvas_color_;
  target.a = alpha;
  CrossFadeColor(target, duration, ignoreTimeScale, true, false);
}

void Graphic::CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha,
                             bool useRGB) {
  // Starts from the colour shown now, so replacing a running fade causes no jump.
  fade_ = CrossFade{true, canvas_color_.a, useAlpha ? target.a : canvas_color_.a, duration, 0,
                    ignoreTimeScale, canvas_color_, target, useRGB, useAlpha};
  if (!useRGB && !useAlpha) fade_.active = false;
  // Update divides by the duration, so a fade of no length must never become active.
  if (duration <= 0) {
    fade_.elapsed = duration;
    fade_.active = false;
    if (useRGB) canvas_color_ = Color(target.r, target.g, target.b, canvas_color_.a);
    if (useAlpha) canvas_color_.a = target.a;
  }
}

void Graphic::Update() {
  if (!fade_.active) return;
  fade_.elapsed += fade_.ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  // With a duration of 0.5 and 0.2 elapsed, t is 0.4, and an alpha going from 1 to 0 stands at
  // 0.6.
  float t = std::clamp(fade_.elapsed / fade_.duration, 0.0f, 1.0f);
  Color now = Color::Lerp(fade_.fromColor, fade_.targetColor, t);
  if (fade_.useRGB) canvas_color_ = Color(now.r, now.g, now.b, canvas_color_.a);
  if (fade_.useAlpha) canvas_color_.a = fade_.from + (fade_.target - fade_.from) * t;
  if (t >= 1) fade_.active = false;
}

void Graphic::SetVerticesDirty() {
  vertices_dirty_ = true;
  // Runs over a copy of the list, so a callback may register or unregister callbacks without
  // upsetting the loop.
  for (auto& fn : std::vector(callbacks_.vertices)) fn();
}

void Graphic::SetLayoutDirty() {
  for (auto& fn : std::vector(callbacks_.layout)) fn();
}

bool Graphic::verticesDirty() const {
  if (vertices_dirty_ || !(color == built_color_) || MeshSettingsChanged()) return true;
  const RectTransform* rt = rectTransform();
  return rt && !(rt->rect() == built_rect_);
}

const UIMesh& Graphic::mesh() {
  if (verticesDirty()) Rebuild();
  return mesh_;
}

void Graphic::Rebuild() {
  VertexHelper vh;
  // From here until the mesh is moved back, mesh_ holds nothing usable, so populating code and
  // effects must work on `vh`.
  vh.mutableMesh() = std::move(mesh_);  // keeps the buffers' room across rebuilds
  vh.Clear();
  OnPopulateMesh(vh);
  if (GameObject* go = gameObject())
    for (auto& c : go->components()) {
      if (c.get() == go->transform()) continue;  // never an effect
      // Effects run in component order, each on the result of the one before.
      if (auto* effect = dynamic_cast<BaseMeshEffect*>(c.get()); effect && effect->IsActive()) effect->ModifyMesh(vh);
    }
  mesh_ = std::move(vh.mutableMesh());
  // Cleared after populating and effects, so a dirty mark set during the build does not cause
  // another.
  vertices_dirty_ = false;
  material_dirty_ = false;
  built_color_ = color;
  if (const RectTransform* rt = rectTransform()) built_rect_ = rt->rect();
  ++rebuild_count_;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  const RectTransform* rt = rectTransform();
  AddQuad(vh, rt ? rt->rect() : Rect(), {0, 0, 1, 1}, color);
}

bool Graphic::Raycast(Vector2 screenPoint, const Camera* eventCamera) const {
  const RectTransform* rt = rectTransform();
  if (!rt || !RectTransformUtility::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera)) return false;
  for (auto& c : gameObject()->components()) {
    auto* filter = dynamic_cast<const ICanvasRaycastFilter*>(c.get());
    if (!filter) continue;
    // A disabled filter has no say; one that is not a Behaviour has no enabled state and is always
    // asked.
    if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
    if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
  }
  return true;
}

}  // namespace hestrel
