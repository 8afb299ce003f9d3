#pragma once

// Small presentation pieces of the lobby: a tilt parallax driven by the
// device's accelerometer, a down-sampled iterative blur for a camera's
// image, and the driver that re-simplifies the skinned meshes under an
// object to a share of their vertices. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/mesh/mesh_simplify.h"

namespace hestrel {

class Material;
class RenderTexture;
class Transform;

// Moves its object within ±rangeWidth sideways and ±4/3 rangeHeight up and
// down as the device tilts from how it was held at start; a device without
// an accelerometer leaves the object where it is.
class GravityEffect : public Behaviour {
 public:
  std::string TypeName() const override { return "GravityEffect"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  float smooth = 0.3f;
  float rangeWidth = 0;
  float rangeHeight = 0;
  bool isReverseX = false;
  bool isReverseY = false;

  Handle<Transform> _target;
  float _currAccelX = 0;
  float _currAccelY = 0;
  float _baseAccelY = 0;
  float _ignoreAccel = 0.01f;  // the dead zone
  Vector3 _basePosition;
  Vector3 _position;

 protected:
  void Start() override;
  void Update() override;

 private:
  bool sensing_ = false;
};

// A camera's image effect: the image shrunk by 2^downSample, blurred
// `iteration` times there and forth through the material (its shader reads
// "_BlurRadius"), and drawn back full size.
class GaussBlur : public Behaviour {
 public:
  std::string TypeName() const override { return "GaussBlur"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  float BlurRadius = 1;
  int downSample = 2;
  int iteration = 3;
  Handle<Material> _Material;

  // The camera's post-processing step. Nothing without a material or source.
  void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

// The mesh simplifier's component on an object whose children carry the
// simplifier's components: ComputeMesh(p) gives every skinned mesh among
// them p of its vertices.
class MeshReduceMgr : public MeshSimplify {
 public:
  std::string TypeName() const override { return "MeshReduceMgr"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  static constexpr const char* kNoDataError = "You should delete and reCompute the data on the prefab!!!";

  float curMeshProgress = 1;
  std::vector<Handle<MeshSimplify>> msList;

  // `progress` is clamped to 0..1; the same progress again does nothing.
  void ComputeMesh(float progress);

 protected:
  void Awake() override;
};

// Round half to even, as the vertex counts are taken.
int RoundHalfEven(double value);

// Adds Hall_CoinMotion, GravityEffect and GaussBlur to the component
// factory, with their settings, so object templates may carry them.
void RegisterLobbyTemplateComponents();

}  // namespace hestrel
