#include "runtime/core/transform.h"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/core/game_object.h"
#include "runtime/core/report.h"
#include "runtime/core/world.h"

namespace hestrel {

namespace {
float SafeDiv(float a, float b) { return b == 0 ? 0 : a / b; }

void SetScene(GameObject* go, int scene, void (*set)(GameObject*, int)) {
  set(go, scene);
  for (Transform* child : go->transform()->children()) SetScene(child->gameObject(), scene, set);
}
}  // namespace

bool Transform::SetParent(Transform* parent, bool world_position_stays) {
  GameObject* go = gameObject();
  if (parent == parent_) return true;
  if (parent && parent->IsChildOf(this)) {
    detail::ReportError(fmt::format("Can't put '{}' under its own descendant '{}'", go->name(),
                                    parent->gameObject()->name()));
    return false;
  }
  if (go->destroying_ || (parent && parent->gameObject()->destroying_)) {
    detail::ReportError(fmt::format("Can't reparent '{}': an object involved is being destroyed", go->name()));
    return false;
  }
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  DetachFromParent();
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(this);
    SetScene(go, parent->gameObject()->scene_, [](GameObject* g, int s) { g->scene_ = s; });
  }
  if (world_position_stays) {
    set_position(wp);
    set_rotation(wr);
    Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
    local_scale_ = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y), SafeDiv(ws.z, ps.z)};
  }
  go->world_->RefreshActive(go);
  return true;
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (parent_) {
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
  }
  World* w = gameObject()->world();
  int i = 0;
  for (GameObject* root : w->root_objects()) {
    if (root == gameObject()) return i;
    if (root->scene() == gameObject()->scene()) ++i;
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;  // roots keep their creation order
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->childCount());
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

Transform* Transform::Find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return const_cast<Transform*>(this);
  auto pos = path.find('/');
  std::string_view first = path.substr(0, pos);
  std::string_view rest = pos == std::string_view::npos ? std::string_view{} : path.substr(pos + 1);
  for (Transform* child : children_) {
    if (child->gameObject()->name() != first) continue;
    if (Transform* found = child->Find(rest)) return found;
  }
  return nullptr;
}

void Transform::DetachChildren() {
  for (Transform* child : std::vector(children_)) child->SetParent(nullptr, true);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition(), local_rotation_, local_scale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
  return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition()) : localPosition();
}

void Transform::set_position(const Vector3& p) {
  set_localPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
  return parent_ ? (parent_->rotation() * local_rotation_).normalized() : local_rotation_;
}

void Transform::set_rotation(const Quaternion& q) {
  local_rotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).normalized();
}

Vector3 Transform::lossyScale() const {
  Vector3 s = local_scale_;
  for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(s, t->local_scale_);
  return s;
}

void Transform::Translate(const Vector3& d, bool world_space) {
  set_position(position() + (world_space ? d : TransformDirection(d)));
}

void Transform::Rotate(const Vector3& e, bool world_space) {
  Quaternion r = Quaternion::Euler(e);
  if (world_space)
    set_rotation(r * rotation());
  else
    local_rotation_ = (local_rotation_ * r).normalized();
}

void Transform::LookAt(const Vector3& target, const Vector3& up) {
  Vector3 d = target - position();
  if (d.sqrMagnitude() > 0) set_rotation(Quaternion::LookRotation(d, up));
}

}  // namespace hestrel
