#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/math.h"

namespace hestrel {

class RenderTexture;

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A camera looking down its transform's forward axis at the whole screen,
// or at its target texture when it has one. Headless it renders nothing
// itself; the toolkit uses it to turn screen points into world points and
// back, orthographic or perspective.
class Camera : public Behaviour {
 public:
  std::string TypeName() const override { return "Camera"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  bool orthographic = true;
  float orthographicSize = 5;  // half the view's height in world units
  float fieldOfView = 60;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  int depth = 0;
  // What the camera renders into: the screen when null. Its pixels then
  // are the texture's.
  std::shared_ptr<RenderTexture> targetTexture;

  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  // The ray from the camera through a screen point (pixels, origin at the
  // bottom left).
  Ray ScreenPointToRay(Vector2 screenPoint) const;
  // Screen pixels and, in z, the distance in front of the camera.
  Vector3 WorldToScreenPoint(const Vector3& world) const;
  // The world point at screen (x, y), z world units in front of the camera.
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;

  // The first enabled camera tagged "MainCamera", or null.
  static Camera* main();
};

}  // namespace hestrel
