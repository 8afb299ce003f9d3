#pragma once

// Placement of a scene object: local position, rotation and scale under its
// parent, children in order. World values are computed through the parents.
//
// Every object has exactly one, made with it. A subclass (the toolkit's rect
// transform) takes the place of the plain one when added with AddComponent,
// keeping placement, parent and children; it must override Clone() so that
// copies keep its kind.

#include <string_view>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/math.h"

namespace hestrel {

class Transform : public Component {
 public:
  Transform* parent() const { return parent_; }
  // Keeps the world placement; SetParent(p, false) keeps the local one.
  void set_parent(Transform* parent) { SetParent(parent, true); }
  // False (with an error logged) when `parent` is this transform or one of
  // its descendants, or when either object is being destroyed.
  bool SetParent(Transform* parent, bool world_position_stays = true);
  Transform* root();

  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;  // null when out of range
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);       // clamped to the sibling range
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* ancestor) const;  // true for itself too
  // A descendant by relative path ("a/b/c"), inactive ones included.
  Transform* Find(std::string_view path) const;
  void DetachChildren();

  Vector3 localPosition() const { return ReadLocalPosition(); }
  void set_localPosition(const Vector3& p) { WriteLocalPosition(p); }
  Quaternion localRotation() const { return local_rotation_; }
  void set_localRotation(const Quaternion& q);
  Vector3 localEulerAngles() const { return local_rotation_.eulerAngles(); }
  void set_localEulerAngles(const Vector3& e);
  Vector3 localScale() const { return local_scale_; }
  void set_localScale(const Vector3& s);

  Vector3 position() const;
  void set_position(const Vector3& p);
  Quaternion rotation() const;
  void set_rotation(const Quaternion& q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(const Vector3& e) { set_rotation(Quaternion::Euler(e)); }
  // World scale as far as a scale survives rotation: the product of the scales.
  Vector3 lossyScale() const;

  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 forward() const { return rotation() * Vector3::forward(); }

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  Vector3 TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(const Vector3& p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
  Vector3 TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }
  Vector3 InverseTransformVector(const Vector3& v) const { return worldToLocalMatrix().MultiplyVector(v); }

  void Translate(const Vector3& d, bool world_space = false);
  void Rotate(const Vector3& euler_degrees, bool world_space = false);
  void LookAt(const Vector3& target, const Vector3& up = Vector3::up());

 protected:
  Transform() = default;
  // A subclass that places itself from values of its own (the rect
  // transform's anchored position) answers and takes the local position here.
  virtual Vector3 ReadLocalPosition() const { return local_position_; }
  virtual void WriteLocalPosition(const Vector3& p);
  // Tells the world that this placement changed (see
  // World::placement_version); every write that changes a value calls it.
  void Moved() const;
  // Copies the local placement; the copy has no parent and no children.
  Transform(const Transform& other)
      : Component(other),
        local_position_(other.local_position_),
        local_rotation_(other.local_rotation_),
        local_scale_(other.local_scale_) {}

 private:
  friend class GameObject;
  friend class World;
  void DetachFromParent();

  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::one();
};

}  // namespace hestrel
