/*
 * Converts between screen pixels and world points for orthographic and perspective cameras. Both
 * directions pass through view coordinates that run from -1 to 1 across the target, with the half
 * height taken from orthographicSize or the field of view and the half width from that times the
 * aspect. ScreenToWorldPoint builds on ScreenPointToRay, so the two agree on the ray.
 */
#include "runtime/toolkit/camera.h"

#include <cmath>

#include "runtime/core/game_object.h"
#include "runtime/core/screen.h"
#include "runtime/core/transform.h"
#include "runtime/toolkit/render_texture.h"

namespace hestrel {

int Camera::pixelWidth() const { return targetTexture ? targetTexture->width() : Screen::width(); }
int Camera::pixelHeight() const { return targetTexture ? targetTexture->height() : Screen::height(); }
// A target without height gives 1, which avoids a division by zero.
float Camera::aspect() const {
  return pixelHeight() > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()) : 1.0f;
}

namespace {

// Half the view's height at one unit in front of a perspective camera.
float HalfHeightAtOne(float fov) { return std::tan(fov * 0.5f * Mathf::Deg2Rad); }

}  // namespace

Ray Camera::ScreenPointToRay(Vector2 screenPoint) const {
  const Transform* t = transform();
  float halfW = pixelWidth() * 0.5f, halfH = pixelHeight() * 0.5f;
  // On a target 800 pixels wide, x = 600 gives (600 - 400) / 400 = 0.5, halfway from the centre to
  // the right edge.
  float nx = halfW > 0 ? (screenPoint.x - halfW) / halfW : 0;  // -1 .. 1
  float ny = halfH > 0 ? (screenPoint.y - halfH) / halfH : 0;
  Vector3 right = t->right(), up = t->up(), forward = t->forward();
  if (orthographic) {
    // Orthographic rays are parallel: the screen point shifts the origin, not the direction.
    Vector3 origin = t->position() + right * (nx * orthographicSize * aspect()) + up * (ny * orthographicSize);
    return {origin, forward};
  }
  float h = HalfHeightAtOne(fieldOfView);
  Vector3 dir = forward + right * (nx * h * aspect()) + up * (ny * h);
  return {t->position(), dir.normalized()};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  const Transform* t = transform();
  Vector3 local = t->InverseTransformDirection(world - t->position());
  float halfW = pixelWidth() * 0.5f, halfH = pixelHeight() * 0.5f;
  if (orthographic) {
    float sx = orthographicSize * aspect(), sy = orthographicSize;
    return {halfW + (sx > 0 ? local.x / sx : 0) * halfW, halfH + (sy > 0 ? local.y / sy : 0) * halfH, local.z};
  }
  float h = HalfHeightAtOne(fieldOfView);
  // A point in the camera's own plane has no perspective projection, so it maps to the screen
  // centre instead of dividing by zero.
  if (local.z == 0 || h == 0) return {halfW, halfH, local.z};
  float nx = local.x / (local.z * h * aspect()), ny = local.y / (local.z * h);
  return {halfW + nx * halfW, halfH + ny * halfH, local.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  Ray ray = ScreenPointToRay({screen.x, screen.y});
  if (orthographic) return ray.GetPoint(screen.z);
  // The distance is measured along the view axis, not along the ray.
  float along = Vector3::Dot(ray.direction, transform()->forward());
  // With z = 10 and a ray whose forward share is 0.8, the point lies 12.5 along the ray, which is
  // 10 in front of the camera.
  return ray.GetPoint(along > 0 ? screen.z / along : 0);
}

Camera* Camera::main() {
  for (GameObject* go : GameObject::FindGameObjectsWithTag("MainCamera"))
    if (auto* cam = go->GetComponent<Camera>(); cam && cam->isActiveAndEnabled()) return cam;
  return nullptr;
}

}  // namespace hestrel
