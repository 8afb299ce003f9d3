/*
 * Places root canvases over the screen, decides which canvas draws which graphics, and orders the
 * canvases. Two upward walks carry most of it: rootCanvas finds the outermost enabled canvas,
 * sortingCanvas the one whose order applies. AllInDrawOrder lists the canvases that are their own
 * sorting canvas, and Collect stops at such a canvas below the owner, so a graphic is not drawn by
 * both. CanvasScaler feeds the scale factor in, and the setter places the canvas again.
 */
#include "runtime/toolkit/canvas.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/game_object.h"
#include "runtime/core/screen.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

namespace {

std::vector<std::string>& SortingLayers() {
  static std::vector<std::string> layers{"Default"};
  return layers;
}

int LayerOrder(std::string_view name) { return SortingLayer::GetLayerValueFromName(name); }

}  // namespace

int SortingLayer::GetLayerValueFromName(std::string_view name) {
  auto& layers = SortingLayers();
  auto it = std::find(layers.begin(), layers.end(), name);
  // An unknown name gets 0, the index of "Default".
  return it == layers.end() ? 0 : static_cast<int>(it - layers.begin());
}

void SortingLayer::Add(std::string name) {
  // Index 0 means either "Default" or not found, so the name itself tells them apart. Adding a
  // layer twice keeps its first position.
  if (GetLayerValueFromName(name) == 0 && name != "Default") SortingLayers().push_back(std::move(name));
}

void SortingLayer::Reset() { SortingLayers() = {"Default"}; }

void Canvas::set_scaleFactor(float f) {
  if (!(f > 0)) return;  // zero, negative or NaN would fold the canvas
  scale_factor_ = f;
  UpdateScreenRect();
}

Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  // The walk goes on to the top and keeps the last match, so with enabled canvases A over B over
  // C, C's root is A. The canvas itself is the answer when none is enabled above, even if it is
  // disabled.
  for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) root = c;
  return root;
}

const Canvas* Canvas::sortingCanvas() const {
  for (Transform* t = transform(); t; t = t->parent()) {
    auto* c = t->gameObject()->GetComponent<Canvas>();
    if (!c || !c->enabled()) continue;
    if (c->overrideSorting || c->isRootCanvas()) return c;
  }
  // Reached when neither this canvas nor one above it is enabled.
  return this;
}

Camera* Canvas::eventCamera() const {
  const Canvas* root = rootCanvas();
  if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
  return root->worldCamera.get();
}

void Canvas::UpdateScreenRect() {
  if (!gameObject() || !isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
  auto* rt = dynamic_cast<RectTransform*>(transform());
  if (!rt) rt = gameObject()->AddComponent<RectTransform>();
  Vector2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_pivot({0.5f, 0.5f});
  // On a 1920 by 1080 screen with scale factor 2 the rect is 960 by 540, and the scale of 2 set
  // below brings it back to the full screen.
  rt->set_sizeDelta(screen / scale_factor_);
  Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.get() : nullptr;
  if (!cam) {
    rt->set_localRotation(Quaternion::identity());
    rt->set_localScale(Vector3(scale_factor_, scale_factor_, scale_factor_));
    rt->set_position(Vector3(screen.x / 2, screen.y / 2, 0));
    return;
  }
  // World units per screen pixel at the plane's distance.
  float perPixel = cam->orthographic
                       ? 2 * cam->orthographicSize / std::max(screen.y, 1.0f)
                       : 2 * planeDistance * std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad) / std::max(screen.y, 1.0f);
  // With orthographicSize 5 and a screen 1000 pixels high, a pixel is 0.01 world units; a scale
  // factor of 2 makes s 0.02.
  float s = perPixel * scale_factor_;
  rt->set_rotation(cam->transform()->rotation());
  rt->set_position(cam->transform()->position() + cam->transform()->forward() * planeDistance);
  // s is a world scale but only the local scale can be set, so the parent's scale is divided out.
  // A parent axis scaled to zero yields 0 rather than infinity.
  Vector3 parentScale = rt->parent() ? rt->parent()->lossyScale() : Vector3::one();
  auto div = [](float a, float b) { return b == 0 ? 0 : a / b; };
  rt->set_localScale(Vector3(div(s, parentScale.x), div(s, parentScale.y), div(s, parentScale.z)));
}

void Canvas::ForceUpdateCanvases() {
  World* w = World::current();
  if (!w) return;
  for (GameObject* go : w->objects())
    for (Graphic* g : go->GetComponents<Graphic>())
      if (g->isActiveAndEnabled() && g->verticesDirty()) g->Rebuild();
}

std::vector<Canvas*> Canvas::AllInDrawOrder() {
  std::vector<Canvas*> out;
  World* w = World::current();
  if (!w) return out;
  for (GameObject* go : w->objects())
    if (auto* c = go->GetComponent<Canvas>(); c && c->isActiveAndEnabled() && c->sortingCanvas() == c)
      out.push_back(c);
  // The sort must be stable: canvases equal in layer and order keep their order in the world's
  // object list.
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    int la = LayerOrder(a->sortingLayerName), lb = LayerOrder(b->sortingLayerName);
    if (la != lb) return la < lb;
    return a->sortingOrder < b->sortingOrder;
  });
  return out;
}

namespace {

// Adds the graphics under `t` that `owner` draws; notes every enabled nested
// canvas met (in `nested`, when given) with its overrideSorting.
void Collect(const Canvas* owner, Transform* t, std::vector<Graphic*>& out,
             std::vector<std::pair<const Canvas*, bool>>* nested) {
  GameObject* go = t->gameObject();
  if (!go->activeInHierarchy()) return;
  auto* c = go->GetComponent<Canvas>();
  if (c && c != owner && c->enabled()) {
    // Noted before the return below, so a canvas left out for overriding is still watched and the
    // cached list notices when the flag is cleared.
    if (nested) nested->emplace_back(c, c->overrideSorting);
    if (c->sortingCanvas() == c) return;  // draws on its own
  }
  // An object's own graphics go in before its children's, so parents precede their descendants in
  // the list.
  for (auto& component : go->components())
    if (auto* g = dynamic_cast<Graphic*>(component.get()); g && g->isActiveAndEnabled()) out.push_back(g);
  for (Transform* child : t->children()) Collect(owner, child, out, nested);
}

// Shared by every canvas and incremented before use, so 0 stays free to mean never collected.
std::uint64_t g_draw_list_stamps = 0;

}  // namespace

std::vector<Graphic*> Canvas::DrawnGraphics() const {
  std::vector<Graphic*> out;
  if (transform()) Collect(this, transform(), out, nullptr);
  return out;
}

const std::vector<Graphic*>& Canvas::CachedDrawnGraphics() const {
  const World* w = gameObject() ? gameObject()->world() : nullptr;
  bool fresh = w && drawn_.stamp != 0 && drawn_.world == w && drawn_.version == w->placement_version();
  // overrideSorting is a plain field whose writes do not touch the placement version, so each
  // recorded flag is compared. The nested pointers are followed only once the world and version
  // have matched.
  for (std::size_t i = 0; fresh && i < drawn_.nested.size(); ++i)
    fresh = drawn_.nested[i].first->overrideSorting == drawn_.nested[i].second;
  if (fresh) return drawn_.graphics;
  drawn_.graphics.clear();
  drawn_.nested.clear();
  if (transform()) Collect(this, transform(), drawn_.graphics, &drawn_.nested);
  drawn_.world = w;
  drawn_.version = w ? w->placement_version() : 0;
  drawn_.stamp = ++g_draw_list_stamps;
  return drawn_.graphics;
}

float CanvasScaler::ScaleFactorFor(Vector2 screen) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  // Sizes of zero or below have no usable logarithm, so the canvas stays unscaled.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  float w = std::log2(screen.x / referenceResolution.x);
  float h = std::log2(screen.y / referenceResolution.y);
  float match = Mathf::Clamp01(matchWidthOrHeight);
  // Blending logarithms lets opposite changes cancel: at 2272 by 320 against 1136 by 640, w is 1
  // and h is -1, so a match of 0.5 gives 2^0 = 1.
  return std::pow(2.0f, w + (h - w) * match);
}

void CanvasScaler::Handle() {
  auto* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->isRootCanvas()) return;
  float f = ScaleFactorFor({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
  // The setter lays out the rect again, so it is called only when the factor changed.
  if (f != canvas->scaleFactor()) canvas->set_scaleFactor(f);
}

}  // namespace hestrel
