#pragma once

// Scene components that adapt a screen laid out for 1136 x 640: the canvas
// scaler's match, the notch inset (reported to scripts), scale-ups of
// backgrounds and nodes, particle shrinking on narrow screens, the start-up
// orientation policy, sorting orders of canvases and renderers, and a
// camera shown through a raw image. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/core/screen.h"

namespace hestrel {

class Camera;
class CanvasScaler;
class RawImage;
class Transform;

// At start: match the height on screens at least `width`:`height` wide,
// else the width.
class CanvasScalerManager : public Behaviour {
 public:
  std::string TypeName() const override { return "CanvasScalerManager"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float width = 16;
  float height = 9;
  Handle<CanvasScaler> canvasScaler;

 protected:
  void Start() override;
};

// Recomputes at start and in each frame where the screen size changed. A
// screen with no width or height is refused with a log line and nothing is
// computed until the size changes again.
class ScreenSizeTracker : public Behaviour {
 public:
  float LastScreenX = 0;
  float LastScreenY = 0;

 protected:
  void Start() override { Track(true); }
  void Update() override { Track(false); }
  virtual void Adapt(float width, float height) = 0;

 private:
  void Track(bool first);
};

// The notch inset: on screens strictly wider than 1791:828 the rectangle's
// width offset becomes minus the inset, else 0; the inset goes to the
// script slot NotificationToLua.OnAdaptScreenListener.
class AdaptScreenListener : public ScreenSizeTracker {
 public:
  std::string TypeName() const override { return "AdaptScreenListener"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float DESIGN_WIDTH = 1136;
  float DESIGN_HEIGHT = 640;
  static constexpr int SPECIAL_WIDHT = 1791;
  static constexpr int SPRECAL_HEIGHT = 828;
  static constexpr int DELTA_PIXEL = 90;
  float _limitScsle = 0;

 protected:
  void Start() override;
  void Adapt(float width, float height) override;
};

// Scales the object up so its background fills screens wider than the
// design or narrower than the background.
class ScreenScaleFactor : public ScreenSizeTracker {
 public:
  std::string TypeName() const override { return "ScreenScaleFactor"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float DesignResolution_Width = 1136;
  float DesignResolution_Height = 640;
  float BgResolution_Width = 1136;
  float BgResolution_Height = 768;
  Vector3 oralObjectScale = Vector3::one();

  static double Factor(double designW, double designH, double bgW, double bgH, double width, double height);

 protected:
  void Start() override;
  void Adapt(float width, float height) override;
};

// Scales the node up on screens taller than 16:9, else to 1.
class ScaleNode2Canva : public ScreenSizeTracker {
 public:
  std::string TypeName() const override { return "ScaleNode2Canva"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float DesignResolution_Width = 1280;
  float DesignResolution_Height = 720;

 protected:
  void Adapt(float width, float height) override;
};

struct ScaleData {
  Handle<Transform> transform;
  Vector3 beginScale = Vector3::one();
};

// Every particle system under the object (inactive ones too), as recorded
// when the component woke.
std::vector<ScaleData> CollectParticles(const Component& owner);
// Each recorded transform still there gets its recorded scale, times
// `factor`.
void ApplyParticleScale(const std::vector<ScaleData>& datas, float factor);

// Shrinks the particles on screens narrower than the design.
class UIParticleScale : public ScreenSizeTracker {
 public:
  std::string TypeName() const override { return "UIParticleScale"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float _designWidth = 1136;
  float _designHeight = 640;
  std::vector<ScaleData> scaleDatas;

 protected:
  void Awake() override { scaleDatas = CollectParticles(*this); }
  void Adapt(float width, float height) override;
};

// The same, once at start, against 16:9.
class Elf_UIParticleScale : public Behaviour {
 public:
  std::string TypeName() const override { return "Elf_UIParticleScale"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  std::vector<ScaleData> scaleDatas;

 protected:
  void Awake() override { scaleDatas = CollectParticles(*this); }
  void Start() override;
};

// Keeps the object's canvas at `InitOrder`, adding an overriding canvas
// and a raycaster when it has none; follows writes of `InitOrder`.
class SortLayerReset : public Behaviour {
 public:
  std::string TypeName() const override { return "SortLayerReset"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  int InitOrder = 0;
  int _lastOrder = 0;
  void ResetSortLayer(int iorder);

 protected:
  void Start() override { ResetSortLayer(InitOrder); }
  void Update() override;
};

// At start: an overriding canvas at `order` (isUI), or `order` on every
// active renderer of the object and its children.
class UIDepth : public Behaviour {
 public:
  std::string TypeName() const override { return "UIDepth"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  int order = 0;
  bool isUI = true;

 protected:
  void Start() override;
};

// At start: activates the camera's and the raw image's objects, makes a
// 1136 x 640 render texture (16-bit depth, ARGB32) the camera's target and
// the raw image's texture. The scene sets `camera` and `rawImage`; an object
// template names them by their paths under the component's object
// (`cameraPath`, `rawImagePath`), found at start. Without either, one
// warning and nothing changes.
class CameraRawImage : public Behaviour {
 public:
  std::string TypeName() const override { return "CameraRawImage"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  Handle<Camera> camera;
  Handle<RawImage> rawImage;
  std::string cameraPath;
  std::string rawImagePath;

  static constexpr int kWidth = 1136;
  static constexpr int kHeight = 640;
  static constexpr int kDepthBits = 16;
  static constexpr const char* kMissingWarning = "CameraRawImage: no camera or no raw image; nothing shown";

 protected:
  void Start() override;
};

// The object-template key "CameraRawImage" (`camera`, `rawImage`: paths).
void RegisterScreenAdaptationTemplateComponents();

enum class SupportScreenRotate_Orientations { AutoRotation = 0, LandscapeLeft = 1, LandscapeRight = 2, Portrait = 3, PortraitUpsideDown = 4 };

// The orientation policy at start-up; reports the rotate type (1 portrait,
// 0 landscape) to NotificationToLua.OnSupportScreenRotate.
class SupportScreenRotate : public Behaviour {
 public:
  std::string TypeName() const override { return "SupportScreenRotate"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  SupportScreenRotate_Orientations Orientation = SupportScreenRotate_Orientations::AutoRotation;
  bool Portrait = true;
  bool PortraitUpsideDown = true;
  bool LandscapeRight = false;
  bool LandscapeLeft = false;
  bool _initFinish = false;
  ScreenOrientation _orientation = ScreenOrientation::AutoRotation;
  bool _needReFixRotate = false;

  static constexpr const char* kMixedLog = "允许横竖屏自动切换，乱七八糟，不做处理!!!";

 protected:
  void Awake() override;
  void Start() override;

 private:
  void ReFixRotate();
};

}  // namespace hestrel
