/*
 * Fits scene objects to the real screen when they start and, for the ScreenSizeTracker classes,
 * again whenever its size changes. The tracker compares sizes each frame and passes a usable one
 * to the subclass's Adapt, which works out a factor or inset and writes it to the transform.
 * Classes that multiply an existing scale record it before the first Adapt and start from that
 * record each time, so repeated resizes do not add up. The inset and the rotate type also go to
 * script slots, when those are set.
 */
#include "ui/screen_adaptation.h"

#include <string>

#include "base/notification_to_lua.h"
#include "base/util.h"
#include "runtime/assets/component_factory.h"
#include "runtime/core/device_sensors.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/media/particle_system.h"
#include "runtime/media/renderer.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/render_texture.h"

namespace hestrel {

namespace {

// A screen size the ratios can divide by; else one log line naming `who`.
bool UsableScreen(const Component& who, float width, float height) {
  if (width > 0 && height > 0) return true;
  Log::Warning(who.TypeName() + ": screen size " + std::to_string(static_cast<int>(width)) + "x" +
               std::to_string(static_cast<int>(height)) + " refused");
  return false;
}

}  // namespace

void CanvasScalerManager::Start() {
  canvasScaler = GetComponent<CanvasScaler>();
  CanvasScaler* scaler = canvasScaler.get();
  if (!scaler) return;
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // Set before the checks, so a refused screen size leaves the scaler matching the width.
  scaler->matchWidthOrHeight = 0;
  if (!UsableScreen(*this, w, h) || height == 0) return;
  // With the default 16:9, 1920x1080 is equal and matches the height, while 1024x768 (1.33) keeps
  // the width.
  if (w / h >= width / height) scaler->matchWidthOrHeight = 1;
}

void ScreenSizeTracker::Track(bool first) {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // The first call skips the comparison because the stored size starts at 0 x 0, and a screen of
  // that size would pass as unchanged without being logged.
  if (!first && w == LastScreenX && h == LastScreenY) return;
  // Stored before the usability check, so a refused size is logged once and not in every frame.
  LastScreenX = w;
  LastScreenY = h;
  if (UsableScreen(*this, w, h)) Adapt(w, h);
}

void AdaptScreenListener::Start() {
  // Must be set before the base Start, which calls Adapt at once. The cast avoids integer
  // division, which would give 2 instead of about 2.163.
  _limitScsle = static_cast<float>(SPECIAL_WIDHT) / SPRECAL_HEIGHT;
  ScreenSizeTracker::Start();
}

void AdaptScreenListener::Adapt(float width, float height) {
  float aspect = width / height;
  float inset = 0;
  // At the default height of 640 the inset is 640 * 90 / 828 * 2, about 139.1. A 2436x1125 screen
  // (2.165) gets it; 1920x1080 (1.78) gets 0.
  if (DESIGN_HEIGHT * aspect - _limitScsle * DESIGN_HEIGHT > 0) inset = DESIGN_HEIGHT * DELTA_PIXEL / SPRECAL_HEIGHT * 2;
  if (inset < 0) {
    // Only a design height set below zero in the scene gets here.
    Log::Warning("AdaptScreenListener: negative inset " + std::to_string(inset) + " refused");
    return;
  }
  if (auto* rect = dynamic_cast<RectTransform*>(transform())) rect->set_sizeDelta({-inset, rect->sizeDelta().y});
  // An inset of 0 is reported as well, so scripts hear when a resize removes it.
  if (NotificationToLua::OnAdaptScreenListener) NotificationToLua::OnAdaptScreenListener(inset);
}

double ScreenScaleFactor::Factor(double designW, double designH, double bgW, double bgH, double width, double height) {
  // With a 1136x640 design and a 1136x768 background, 2436x1125 takes the wide case and gives
  // about 1.22; 1024x768 takes the narrow case and gives about 1.109. Shapes between the two
  // limits, such as 1920x1200, give 1. When both widths are equal, the narrow case begins at
  // exactly 1, so the scale does not jump at the limit.
  double aspect = width / height;
  if (aspect > designW / designH) return (designH * width) / (designW * height);
  if (aspect < bgW / bgH) return (designH / bgH) * (designW * height) / (designH * width);
  return 1;
}

void ScreenScaleFactor::Start() {
  // The base Start already writes the scale through Adapt, so the original has to be read first.
  oralObjectScale = transform()->localScale();
  ScreenSizeTracker::Start();
}

void ScreenScaleFactor::Adapt(float width, float height) {
  // These three are divisors in Factor. The background width is not: at 0 it only keeps the narrow
  // case from being chosen.
  if (DesignResolution_Height <= 0 || BgResolution_Height <= 0 || DesignResolution_Width <= 0) {
    Log::Warning("ScreenScaleFactor: a resolution of 0 refused");
    return;
  }
  auto f = static_cast<float>(Factor(DesignResolution_Width, DesignResolution_Height, BgResolution_Width,
                                     BgResolution_Height, width, height));
  transform()->set_localScale(oralObjectScale * f);
}

void ScaleNode2Canva::Adapt(float width, float height) {
  float s = 1;
  // Against 1280x720 (0.5625), a 1024x768 screen has 0.75 and gives 1.333. The result replaces the
  // node's own scale, unlike in ScreenScaleFactor.
  if (DesignResolution_Width > 0 && height / width > DesignResolution_Height / DesignResolution_Width)
    s = (height / width) / (DesignResolution_Height / DesignResolution_Width);
  transform()->set_localScale({s, s, s});
}

std::vector<ScaleData> CollectParticles(const Component& owner) {
  std::vector<ScaleData> out;
  for (ParticleSystem* p : owner.gameObject()->GetComponentsInChildren<ParticleSystem>(true))
    out.push_back({p->transform(), p->transform()->localScale()});
  return out;
}

// A factor of 1 therefore restores the recorded sizes, which is how a screen that becomes wide
// again undoes the shrinking.
void ApplyParticleScale(const std::vector<ScaleData>& datas, float factor) {
  for (const ScaleData& d : datas)
    if (Transform* t = d.transform.get()) t->set_localScale(d.beginScale * factor);
}

void UIParticleScale::Adapt(float width, float height) {
  if (_designHeight <= 0) return;
  float r = _designWidth / _designHeight, aspect = width / height;
  // For 1136x640 the ratio is 1.775, so a 1024x768 screen gives 1.333 / 1.775, about 0.75.
  ApplyParticleScale(scaleDatas, r > aspect ? aspect / r : 1);
}

void Elf_UIParticleScale::Start() {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  if (!UsableScreen(*this, w, h)) return;
  float r = 16.0f / 9.0f, aspect = w / h;
  ApplyParticleScale(scaleDatas, aspect < r ? aspect / r : 1);
}

void SortLayerReset::ResetSortLayer(int iorder) {
  // Both fields are set together so that Update sees no difference after a direct call and does
  // not repeat the work.
  InitOrder = _lastOrder = iorder;
  if (Canvas* canvas = GetComponent<Canvas>()) {
    canvas->sortingOrder = InitOrder;
    return;
  }
  // Reached only without a canvas; an existing one gets a new order and nothing else.
  Canvas* canvas = gameObject()->AddComponent<Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingOrder = InitOrder;
  gameObject()->AddComponent<GraphicRaycaster>();
}

void SortLayerReset::Update() {
  if (InitOrder != _lastOrder) ResetSortLayer(InitOrder);
}

void UIDepth::Start() {
  if (isUI) {
    Canvas* canvas = GetComponent<Canvas>();
    if (!canvas) canvas = gameObject()->AddComponent<Canvas>();
    canvas->overrideSorting = true;
    canvas->sortingOrder = order;
    return;
  }
  // The order is applied once, so renderers added later and later writes of the field are not
  // picked up.
  for (Renderer* r : gameObject()->GetComponentsInChildren<Renderer>(false)) r->sortingOrder = order;
}

// Runs ahead of Start, which chooses its branch by the translated value.
void SupportScreenRotate::Awake() {
  switch (Orientation) {
    case SupportScreenRotate_Orientations::AutoRotation: _orientation = ScreenOrientation::AutoRotation; break;
    case SupportScreenRotate_Orientations::LandscapeLeft: _orientation = ScreenOrientation::LandscapeLeft; break;
    case SupportScreenRotate_Orientations::LandscapeRight: _orientation = ScreenOrientation::LandscapeRight; break;
    case SupportScreenRotate_Orientations::Portrait: _orientation = ScreenOrientation::Portrait; break;
    case SupportScreenRotate_Orientations::PortraitUpsideDown:
      _orientation = ScreenOrientation::PortraitUpsideDown;
      break;
  }
}

void SupportScreenRotate::Start() {
  int rotateType = 0;
  if (_orientation != ScreenOrientation::AutoRotation) {
    if (Screen::orientation() != _orientation) Screen::SetOrientation(_orientation);
    rotateType = _orientation == ScreenOrientation::Portrait || _orientation == ScreenOrientation::PortraitUpsideDown;
  } else {
    // Automatic rotation takes two steps: a concrete orientation is forced now, and ReFixRotate
    // hands control back to the device half a second later.
    _needReFixRotate = true;
    bool portrait = Portrait || PortraitUpsideDown, landscape = LandscapeLeft || LandscapeRight;
    DeviceOrientation device = DeviceSensors::orientation();
    if (landscape && !portrait) {
      Screen::SetOrientation(device == DeviceOrientation::LandscapeRight ? ScreenOrientation::LandscapeRight
                                                                          : ScreenOrientation::LandscapeLeft);
    } else if (portrait && !landscape) {
      Screen::SetOrientation(device == DeviceOrientation::PortraitUpsideDown ? ScreenOrientation::PortraitUpsideDown
                                                                              : ScreenOrientation::Portrait);
      rotateType = 1;
    } else {
      // Both directions allowed, or neither, lands here: no orientation is forced and the reported
      // type stays 0, but the delayed step still runs.
      Util::Log(kMixedLog);
    }
  }
  if (NotificationToLua::OnSupportScreenRotate) NotificationToLua::OnSupportScreenRotate(rotateType);
  Invoke("ReFixRotate", 0.5f, [this] { ReFixRotate(); });
}

void SupportScreenRotate::ReFixRotate() {
  // Start also schedules this call for a fixed orientation, where the flag is unset and nothing
  // more is to be done.
  if (!_needReFixRotate) return;
  _initFinish = true;
  Screen::SetOrientation(_orientation);
  Screen::SetAutorotateToPortrait(Portrait);
  Screen::SetAutorotateToPortraitUpsideDown(PortraitUpsideDown);
  Screen::SetAutorotateToLandscapeLeft(LandscapeLeft);
  Screen::SetAutorotateToLandscapeRight(LandscapeRight);
}

namespace {

// The component `T` on the object at `path` under `from`, or null.
template <class T>
T* AtPath(Transform* from, const std::string& path) {
  // An empty path gives null without a search, so an unset path counts as missing.
  Transform* t = path.empty() ? nullptr : from->Find(path);
  return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

}  // namespace

void CameraRawImage::Start() {
  // A handle set by the scene wins; the path is used only when the handle is empty.
  if (!camera) camera = AtPath<Camera>(transform(), cameraPath);
  if (!rawImage) rawImage = AtPath<RawImage>(transform(), rawImagePath);
  Camera* cam = camera.get();
  RawImage* image = rawImage.get();
  if (!cam || !image) {
    Log::Warning(kMissingWarning);
    return;
  }
  cam->gameObject()->SetActive(true);
  image->gameObject()->SetActive(true);
  // One texture serves both sides: the camera draws into it and the image shows it.
  auto texture = std::make_shared<RenderTexture>(kWidth, kHeight, kDepthBits, RenderTextureFormat::ARGB32);
  cam->targetTexture = texture;
  image->texture = texture;
  image->SetMaterialDirty();
}

void RegisterScreenAdaptationTemplateComponents() {
  ComponentFactory::Register("CameraRawImage", [](GameObject& go, const nlohmann::json& p) {
    auto* c = go.AddComponent<CameraRawImage>();
    // Only the paths are stored here, since the lookup belongs to Start. An absent key leaves an
    // empty path, which ends in the warning there.
    c->cameraPath = p.value("camera", std::string());
    c->rawImagePath = p.value("rawImage", std::string());
  });
}

}  // namespace hestrel
