/*
 * Implements three independent lobby components and the factory entries that let templates carry
 * them. The tilt effect records a resting state at start and offsets its object from it each
 * frame. The blur passes an image back and forth between two small temporary textures. The mesh
 * driver gathers the simplifiers below its object once, then rebuilds their meshes whenever a new
 * share of vertices is requested.
 */
#include "ui/lobby_effects.h"

#include <algorithm>
#include <cmath>

#include "runtime/assets/asset_kinds.h"
#include "runtime/assets/component_factory.h"
#include "runtime/core/device_sensors.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/mesh/mesh.h"
#include "runtime/toolkit/render_texture.h"
#include "ui/hall_coin_effect.h"

namespace hestrel {

namespace {

constexpr float kTiltX = 0.3f;      // full sideways offset at this tilt
// The clamp is wider than the full-range tilt below, so the offset can reach 0.2 / 0.15 = 4/3 of
// rangeHeight.
constexpr float kTiltY = 0.2f;      // forward tilt clamp around the start
constexpr float kTiltYFull = 0.15f; // forward tilt of one rangeHeight

// One smoothing step towards the reading, outside the dead zone.
float Follow(float current, float reading, float deadZone, float smooth) {
  // With a smoothing of 0.3, a reading of 0.2 moves the value from 0 to 0.06, then to 0.102.
  // Differences within the dead zone are ignored, so sensor noise does not shake the object.
  return std::fabs(reading - current) > deadZone ? current + (reading - current) * smooth : current;
}

}  // namespace

void GravityEffect::Start() {
  _target = transform();
  // A negative range would reverse the movement, which is what the isReverse flags are for; it
  // becomes 0 instead.
  rangeWidth = std::max(0.0f, rangeWidth);
  rangeHeight = std::max(0.0f, rangeHeight);
  _position = _basePosition = transform()->localPosition();
  sensing_ = DeviceSensors::supportsAccelerometer();
  // Forward tilt is measured from how the device is held now, while sideways tilt is measured from
  // zero.
  _currAccelY = _baseAccelY = DeviceSensors::acceleration().y;
  _currAccelX = 0;
}

void GravityEffect::Update() {
  if (!_target || !sensing_) return;
  const Vector3 a = DeviceSensors::acceleration();
  _currAccelX = Follow(_currAccelX, a.x, _ignoreAccel, smooth);
  _currAccelY = Follow(_currAccelY, a.y, _ignoreAccel, smooth);
  // The clamped values are stored, so the next frame's smoothing resumes from the limit and not
  // from beyond it.
  _currAccelX = std::clamp(_currAccelX, -kTiltX, kTiltX);
  _currAccelY = std::clamp(_currAccelY, _baseAccelY - kTiltY, _baseAccelY + kTiltY);
  const float ox = _currAccelX / kTiltX * rangeWidth;
  // With a rangeHeight of 30, a tilt of 0.1 from the start gives an offset of 20, and the clamp of
  // 0.2 gives 40.
  const float oy = rangeHeight * (_currAccelY - _baseAccelY) / kTiltYFull;
  _position.x = isReverseX ? _basePosition.x - ox : _basePosition.x + ox;
  _position.y = isReverseY ? _basePosition.y - oy : _basePosition.y + oy;
  // Depth is read afresh each frame, so other code may change z; x and y are overwritten from the
  // recorded base.
  _position.z = _target->localPosition().z;
  _target->set_localPosition(_position);
}

void GaussBlur::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
  if (!_Material || !source) return;
  // A shift past the size would leave no pixel (or be undefined): the
  // shrunk image is at least 1 x 1.
  const int shift = std::clamp(downSample, 0, 30);
  // A 1920 x 1080 source with downSample 2 is blurred at 480 x 270.
  const int w = std::max(1, source->width() >> shift);
  const int h = std::max(1, source->height() >> shift);
  RenderTexture* a = RenderTexture::GetTemporary(w, h, 0, source->format());
  RenderTexture* b = RenderTexture::GetTemporary(w, h, 0, source->format());
  Graphics::Blit(source, a);
  // Each round goes from a to b and back, so the result is in a after any number of rounds. With 0
  // rounds the image is only shrunk and enlarged.
  for (int i = 0; i < iteration; ++i) {
    _Material->SetFloat("_BlurRadius", BlurRadius);
    Graphics::Blit(a, b, _Material.get());
    Graphics::Blit(b, a, _Material.get());
  }
  Graphics::Blit(a, destination);
  // The temporaries go back only after the last draw has read them.
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ReleaseTemporary(b);
}

// 2.5 gives 2 and 3.5 gives 4. The value must fit in an int, since the cast does not check it.
int RoundHalfEven(double value) {
  const double r = std::nearbyint(value);  // the default rounding: to nearest, ties to even
  return static_cast<int>(r);
}

void MeshReduceMgr::Awake() {
  msList.clear();
  for (MeshSimplify* s : gameObject()->GetComponentsInChildren<MeshSimplify>(false))
    if (s->gameObject() != gameObject()) msList.emplace_back(s);
}

void MeshReduceMgr::ComputeMesh(float progress) {
  // NaN is replaced before clamping and counts as 1, the full mesh.
  progress = std::clamp(std::isnan(progress) ? 1.0f : progress, 0.0f, 1.0f);
  // The stored progress starts at 1, so a first call with 1 leaves the meshes untouched.
  if (progress == curMeshProgress) return;
  if (msList.empty()) {
    Log::Error(kNoDataError);
    return;
  }
  // Set only once there is a list to work on, so a call that failed on an empty list can be
  // repeated with the same value. Entries skipped in the loop below are not retried until the
  // progress changes.
  curMeshProgress = progress;
  for (const Handle<MeshSimplify>& entry : msList) {
    if (!entry) {
      Log::Info("MeshReduceMgr: met a null mesh simplifier entry");
      continue;
    }
    if (!entry->HasData()) {
      Log::Error(kNoDataError);
      continue;
    }
    auto* renderer = entry->gameObject()->GetComponent<SkinnedMeshRenderer>();
    if (!renderer) continue;
    // A new mesh is built each time, so the one shown before is not altered in place.
    auto mesh = std::make_shared<Mesh>();
    // The count is always taken from the full mesh, so reductions do not add up: 1001 vertices at
    // 0.5 give 500.5, rounded to 500.
    entry->ComputeMeshWithVertexCount(*mesh, RoundHalfEven(static_cast<double>(entry->fullVertexCount()) * progress));
    renderer->sharedMesh = mesh;
    entry->simplifiedMesh = mesh;
  }
}

namespace {

// A missing key keeps the fallback. A key that is present must hold an array of at least three
// numbers, otherwise the JSON library throws.
Vector3 Vec3(const nlohmann::json& p, const char* key, Vector3 fallback) {
  if (!p.contains(key)) return fallback;
  const nlohmann::json& v = p.at(key);
  return {v.at(0).get<float>(), v.at(1).get<float>(), v.at(2).get<float>()};
}

}  // namespace

void RegisterLobbyTemplateComponents() {
  using nlohmann::json;
  // Each setting falls back to the new component's own default. For the two speeds that is 0, and
  // a coin without them makes no progress.
  ComponentFactory::Register("Hall_CoinMotion", [](GameObject& go, const json& p) {
    auto* m = go.AddComponent<Hall_CoinMotion>();
    m->_scale1 = Vec3(p, "_scale1", m->_scale1);
    m->_scale2 = Vec3(p, "_scale2", m->_scale2);
    m->_scale3 = Vec3(p, "_scale3", m->_scale3);
    m->_expandSpeed = p.value("_expandSpeed", m->_expandSpeed);
    m->_expandLenghtMin = p.value("_expandLenghtMin", m->_expandLenghtMin);
    m->_expandLenghtMax = p.value("_expandLenghtMax", m->_expandLenghtMax);
    m->_moveSpeed = p.value("_moveSpeed", m->_moveSpeed);
  });
  ComponentFactory::Register("GravityEffect", [](GameObject& go, const json& p) {
    auto* g = go.AddComponent<GravityEffect>();
    g->smooth = p.value("smooth", g->smooth);
    g->rangeWidth = p.value("rangeWidth", g->rangeWidth);
    g->rangeHeight = p.value("rangeHeight", g->rangeHeight);
    g->isReverseX = p.value("isReverseX", g->isReverseX);
    g->isReverseY = p.value("isReverseY", g->isReverseY);
  });
  // The material is not among the settings read here; until one is assigned, OnRenderImage draws
  // nothing.
  ComponentFactory::Register("GaussBlur", [](GameObject& go, const json& p) {
    auto* b = go.AddComponent<GaussBlur>();
    b->BlurRadius = p.value("BlurRadius", b->BlurRadius);
    b->downSample = p.value("downSample", b->downSample);
    b->iteration = p.value("iteration", b->iteration);
  });
}

}  // namespace hestrel
