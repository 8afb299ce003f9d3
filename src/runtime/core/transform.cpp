/*
 * Maintains the parent and child links and computes world placement on demand by walking up the
 * parents, with nothing cached here. World setters convert into the parent's space and store local
 * values, so moving a parent carries its children along. A link has two halves, parent_ and the
 * parent's children_, which must change together. Value changes are announced to the world through
 * Moved().
 */
#include "runtime/core/transform.h"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/core/game_object.h"
#include "runtime/core/report.h"
#include "runtime/core/world.h"

namespace hestrel {

namespace {
// A parent scale of 0 cannot be undone, so that axis gets 0 instead of infinity or NaN.
float SafeDiv(float a, float b) { return b == 0 ? 0 : a / b; }

// Exact comparisons (the math types' == is approximate): any changed bit
// of a placement counts as a move.
bool Same(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same(const Quaternion& a, const Quaternion& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

void SetScene(GameObject* go, int scene, void (*set)(GameObject*, int)) {
  set(go, scene);
  for (Transform* child : go->transform()->children()) SetScene(child->gameObject(), scene, set);
}
}  // namespace

bool Transform::SetParent(Transform* parent, bool world_position_stays) {
  GameObject* go = gameObject();
  // Setting the same parent again succeeds early: sibling order, placement and activity stay
  // untouched.
  if (parent == parent_) return true;
  // IsChildOf also counts the transform itself, so this refuses self-parenting too. A cycle would
  // make the loops that climb parent_ endless.
  if (parent && parent->IsChildOf(this)) {
    detail::ReportError(fmt::format("Can't put '{}' under its own descendant '{}'", go->name(),
                                    parent->gameObject()->name()));
    return false;
  }
  if (go->destroying_ || (parent && parent->gameObject()->destroying_)) {
    detail::ReportError(fmt::format("Can't reparent '{}': an object involved is being destroyed", go->name()));
    return false;
  }
  Moved();
  // World values must be read while the old parent is still linked; after the detach they would
  // come from the local values alone.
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
    // World scale 6 under a parent of scale 2 is stored as 3. The field is written without
    // Moved(), but RefreshActive below touches the placement afterwards.
    local_scale_ = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y), SafeDiv(ws.z, ps.z)};
  }
  // Activity depends on the parent. This may run OnEnable or OnDisable, so it waits until links,
  // scene and placement are complete.
  go->world_->RefreshActive(go);
  return true;
}

// Cuts only the link; local values, scene and activity stay as they were.
void Transform::DetachFromParent() {
  if (!parent_) return;
  Moved();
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
  // Counts only earlier roots of the same scene: for A (scene 1), B (scene 2), C (scene 1), C has
  // index 1. A root that is being destroyed is not in the list and gets 0.
  for (GameObject* root : w->root_objects()) {
    if (root == gameObject()) return i;
    if (root->scene() == gameObject()->scene()) ++i;
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;  // roots keep their creation order
  Moved();
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // The bound is taken after the removal: among three siblings, an index of 2 or more means last.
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

// Resolves one path segment per call and recurses with the rest. An empty path is the transform
// itself, so "a/" finds the same child as "a".
Transform* Transform::Find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return const_cast<Transform*>(this);
  auto pos = path.find('/');
  std::string_view first = path.substr(0, pos);
  std::string_view rest = pos == std::string_view::npos ? std::string_view{} : path.substr(pos + 1);
  for (Transform* child : children_) {
    if (child->gameObject()->name() != first) continue;
    // Siblings may share a name: if the first match lacks the rest of the path, the next one is
    // tried.
    if (Transform* found = child->Find(rest)) return found;
  }
  return nullptr;
}

void Transform::DetachChildren() {
  // Iterates a copy, because SetParent erases the child from children_.
  for (Transform* child : std::vector(children_)) child->SetParent(nullptr, true);
}

void Transform::Moved() const {
  if (GameObject* go = gameObject(); go && go->world_) go->world_->TouchPlacement();
}

void Transform::WriteLocalPosition(const Vector3& p) {
  if (Same(p, local_position_)) return;
  local_position_ = p;
  Moved();
}

void Transform::set_localRotation(const Quaternion& q) {
  // Normalized before the comparison, because the stored rotation is normalized as well.
  Quaternion n = q.normalized();
  if (Same(n, local_rotation_)) return;
  local_rotation_ = n;
  Moved();
}

void Transform::set_localEulerAngles(const Vector3& e) {
  Quaternion q = Quaternion::Euler(e);
  if (Same(q, local_rotation_)) return;
  local_rotation_ = q;
  Moved();
}

void Transform::set_localScale(const Vector3& s) {
  if (Same(s, local_scale_)) return;
  local_scale_ = s;
  Moved();
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition(), local_rotation_, local_scale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
  return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition()) : localPosition();
}

void Transform::set_position(const Vector3& p) {
  // Goes through set_localPosition so that a subclass's WriteLocalPosition receives the value.
  set_localPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
  return parent_ ? (parent_->rotation() * local_rotation_).normalized() : local_rotation_;
}

void Transform::set_rotation(const Quaternion& q) {
  // World rotation is parent times local, so the parent's inverse goes on the left.
  Quaternion local = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).normalized();
  if (Same(local, local_rotation_)) return;
  local_rotation_ = local;
  Moved();
}

Vector3 Transform::lossyScale() const {
  Vector3 s = local_scale_;
  for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(s, t->local_scale_);
  return s;
}

void Transform::Translate(const Vector3& d, bool world_space) {
  // A local offset is turned by the rotation but not scaled, so the distance moved is the length
  // of d.
  set_position(position() + (world_space ? d : TransformDirection(d)));
}

void Transform::Rotate(const Vector3& e, bool world_space) {
  Quaternion r = Quaternion::Euler(e);
  // On the left, r turns about the world axes; on the right, about the object's own.
  if (world_space)
    set_rotation(r * rotation());
  else
    set_localRotation(local_rotation_ * r);
}

void Transform::LookAt(const Vector3& target, const Vector3& up) {
  Vector3 d = target - position();
  // A target at the object's own position gives no direction, so the rotation stays.
  if (d.sqrMagnitude() > 0) set_rotation(Quaternion::LookRotation(d, up));
}

}  // namespace hestrel
