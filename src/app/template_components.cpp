/*
 * Teaches the component factory to build components from JSON templates, with one callback for
 * each type name. Each callback adds the component to the given object first and then copies the
 * properties it finds in the JSON. Apart from a few literal defaults for the animator, a missing
 * key keeps the value the new component already has.
 */
#include "app/template_components.h"

#include "runtime/assets/component_factory.h"
#include "runtime/core/game_object.h"
#include "runtime/media/animator.h"
#include "runtime/media/audio_source.h"
#include "runtime/media/particle_system.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

namespace {

using nlohmann::json;

// Reads a two-number array, so [0.5, 1] gives x 0.5 and y 1. A missing key gives the fallback, but
// an array with fewer than two elements throws, and further elements are ignored.
Vector2 Vec2(const json& p, const char* key, Vector2 fallback) {
  if (!p.contains(key)) return fallback;
  const json& v = p.at(key);
  return {v.at(0).get<float>(), v.at(1).get<float>()};
}

// Alpha is optional: [1, 0, 0] becomes opaque red with alpha 1, and a fourth number replaces that
// 1. Fewer than three numbers throw.
Color ColorOf(const json& p, Color fallback) {
  if (!p.contains("color")) return fallback;
  const json& v = p.at("color");
  return {v.at(0).get<float>(), v.at(1).get<float>(), v.at(2).get<float>(), v.size() > 3 ? v.at(3).get<float>() : 1.0f};
}

}  // namespace

void RegisterTemplateComponents() {
  ComponentFactory::Register("RectTransform", [](GameObject& go, const json& p) {
    auto* rt = go.AddComponent<RectTransform>();
    // The current value is passed as the fallback, so an absent key writes back what was already
    // there.
    rt->set_anchorMin(Vec2(p, "anchorMin", rt->anchorMin()));
    rt->set_anchorMax(Vec2(p, "anchorMax", rt->anchorMax()));
    rt->set_anchoredPosition(Vec2(p, "anchoredPosition", rt->anchoredPosition()));
    rt->set_sizeDelta(Vec2(p, "sizeDelta", rt->sizeDelta()));
    rt->set_pivot(Vec2(p, "pivot", rt->pivot()));
  });
  ComponentFactory::Register("Graphic", [](GameObject& go, const json& p) {
    auto* g = go.AddComponent<Graphic>();
    g->color = ColorOf(p, g->color);
  });
  ComponentFactory::Register("RawImage", [](GameObject& go, const json& p) {
    auto* g = go.AddComponent<RawImage>();
    g->color = ColorOf(p, g->color);
  });
  ComponentFactory::Register("Camera", [](GameObject& go, const json& p) {
    auto* c = go.AddComponent<Camera>();
    // json::value falls back only when the key is absent; a key that holds a value of the wrong
    // type throws.
    c->orthographic = p.value("orthographic", c->orthographic);
    c->orthographicSize = p.value("orthographicSize", c->orthographicSize);
    c->fieldOfView = p.value("fieldOfView", c->fieldOfView);
    c->depth = p.value("depth", c->depth);
  });
  ComponentFactory::Register("AudioSource", [](GameObject& go, const json& p) {
    auto* a = go.AddComponent<AudioSource>();
    a->volume = p.value("volume", a->volume);
    a->loop = p.value("loop", a->loop);
  });
  ComponentFactory::Register("Animator", [](GameObject& go, const json& p) {
    auto* a = go.AddComponent<Animator>();
    a->speed = p.value("speed", 1.0f);
    // Without "states" the loop runs over an empty array and the animator gets no states.
    for (const json& s : p.value("states", json::array())) {
      AnimatorState state;
      // The name is required and throws when absent, unlike the optional settings below, which
      // keep the AnimatorState defaults.
      state.name = s.at("name").get<std::string>();
      state.length = s.value("length", state.length);
      state.loop = s.value("loop", state.loop);
      state.speed = s.value("speed", state.speed);
      // An event must name its function; its time defaults to 0 and its string argument to empty.
      for (const json& e : s.value("events", json::array()))
        state.events.push_back({e.value("time", 0.0f), e.at("function").get<std::string>(), e.value("string", std::string())});
      // The layer is read from the JSON and not from the moved state, and defaults to 0.
      a->AddState(std::move(state), s.value("layer", 0));
    }
  });
  ComponentFactory::Register("ParticleSystem", [](GameObject& go, const json& p) {
    auto* ps = go.AddComponent<ParticleSystem>();
    ps->duration = p.value("duration", ps->duration);
    ps->startDelay = p.value("startDelay", ps->startDelay);
    ps->startLifetime = p.value("startLifetime", ps->startLifetime);
    ps->loop = p.value("loop", ps->loop);
    ps->playOnAwake = p.value("playOnAwake", ps->playOnAwake);
  });
  ComponentFactory::Register("CanvasGroup", [](GameObject& go, const json& p) {
    auto* g = go.AddComponent<CanvasGroup>();
    g->alpha = p.value("alpha", g->alpha);
    g->blocksRaycasts = p.value("blocksRaycasts", g->blocksRaycasts);
    g->interactable = p.value("interactable", g->interactable);
  });
}

}  // namespace hestrel
