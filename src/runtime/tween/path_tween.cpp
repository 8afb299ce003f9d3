/*
 * Moves a transform along a path by distance travelled. Startup turns the waypoints into a
 * polyline and measures it; Render then maps the eased progress to a distance, places the
 * transform through PointAt, turns it through Face and reports the waypoints passed. points_ and
 * lengths_ run in parallel, and marks_ holds the distance of each waypoint, so all three must be
 * rebuilt together.
 */
#include "runtime/tween/path_tween.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/report.h"
#include "runtime/core/transform.h"
#include "runtime/tween/tweens.h"

namespace hestrel {
namespace {

// Passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only bend it, the tangent at p1 being (p2
// - p0) / 2.
Vector3 CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f;
}

}  // namespace

PathTween::PathTween(Transform* t, std::vector<Vector3> waypoints, float duration, PathType type, PathMode mode)
    : Tween(duration), transform_(t), waypoints_(std::move(waypoints)), type_(type), mode_(mode) {
  SetTarget(t);
}

std::shared_ptr<PathTween> PathTween::Create(Transform* t, std::vector<Vector3> waypoints, float duration,
                                             PathType type, PathMode mode) {
  // The constructor is protected, so std::make_shared could not reach it.
  std::shared_ptr<PathTween> tw(new PathTween(t, std::move(waypoints), duration, type, mode));
  Tweens::Add(tw);
  return tw;
}

PathTween& PathTween::SetClosed(bool closed) {
  // Startup builds the closing segment into the path, so a later change would not match the
  // sampled points.
  if (!started()) closed_ = closed;
  return *this;
}

PathTween& PathTween::SetLookAhead(float fraction) {
  look_ahead_ = std::clamp(fraction, 0.0f, 1.0f);
  return *this;
}

PathTween& PathTween::OnWaypoint(std::function<void(int)> fn) {
  if (active()) on_waypoint_ = std::move(fn);
  return *this;
}

void PathTween::Startup() {
  std::vector<Vector3> way{transform_->position()};
  way.insert(way.end(), waypoints_.begin(), waypoints_.end());
  // The return is a waypoint of its own: three given points on a closed path get the indices 1 to
  // 3, and the arrival back at the start is 4.
  if (closed_ && way.size() > 1) way.push_back(way.front());
  const std::size_t n = way.size();
  points_.clear();
  marks_.assign(n, 0.0f);
  std::vector<std::size_t> at_point(n, 0);  // index in points_ of each waypoint
  points_.push_back(way[0]);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (type_ == PathType::Linear) {
      points_.push_back(way[i + 1]);
    } else {
      // End tangents from the neighbours; a closed path wraps round.
      const Vector3& p0 = i > 0 ? way[i - 1] : (closed_ && n > 2 ? way[n - 2] : way[i]);
      // On a closed path the last entry repeats the first, so the neighbour across the seam is one
      // entry further in. An open path repeats its end point instead.
      const Vector3& p3 = i + 2 < n ? way[i + 2] : (closed_ && n > 2 ? way[1] : way[i + 1]);
      // Begins at 1 because the segment's first point is already stored as the end of the previous
      // one.
      for (int s = 1; s <= kSamplesPerSegment; ++s)
        points_.push_back(CatmullRom(p0, way[i], way[i + 1], p3, static_cast<float>(s) / kSamplesPerSegment));
    }
    at_point[i + 1] = points_.size() - 1;
  }
  lengths_.assign(points_.size(), 0.0f);
  for (std::size_t i = 1; i < points_.size(); ++i)
    lengths_[i] = lengths_[i - 1] + Vector3::Distance(points_[i - 1], points_[i]);
  for (std::size_t i = 0; i < n; ++i) marks_[i] = lengths_[at_point[i]];
  reached_ = -1;
}

Vector3 PathTween::PointAt(float fraction) const {
  if (points_.empty()) return transform_->position();
  const float total = length();
  if (total <= 0) return points_.back();
  // The clamp holds curves that overshoot at the ends of the path. With lengths 0, 3, 10 and a
  // fraction of 0.5, d is 5, the search stops at index 2 and the point lies 2/7 of the way from
  // point 1 to point 2.
  const float d = std::clamp(fraction, 0.0f, 1.0f) * total;
  const auto it = std::lower_bound(lengths_.begin(), lengths_.end(), d);
  if (it == lengths_.begin()) return points_.front();
  if (it == lengths_.end()) return points_.back();
  const std::size_t i = static_cast<std::size_t>(it - lengths_.begin());
  const float span = lengths_[i] - lengths_[i - 1];
  const float f = span > 0 ? (d - lengths_[i - 1]) / span : 1.0f;
  return Vector3::LerpUnclamped(points_[i - 1], points_[i], f);
}

void PathTween::Face(float fraction) {
  if (mode_ == PathMode::Ignore || look_ahead_ <= 0) return;
  float ahead = fraction + look_ahead_;
  // A closed path wraps: 0.95 with a look-ahead of 0.1 looks at 0.05.
  if (ahead > 1) ahead = closed_ ? ahead - 1 : 1;
  // Measured from the transform's current position, so Render must place it before calling this.
  Vector3 dir = PointAt(ahead) - transform_->position();
  switch (mode_) {
    case PathMode::TopDown2D:
      dir.y = 0;
      // A direction near zero, as at the end of an open path, has no heading; the last rotation
      // stays.
      if (dir.sqrMagnitude() > 1e-10f) transform_->set_rotation(Quaternion::LookRotation(dir));
      break;
    case PathMode::SideScroller2D:
      dir.z = 0;
      if (dir.sqrMagnitude() > 1e-10f)
        transform_->set_rotation(Quaternion::Euler(0, 0, std::atan2(dir.y, dir.x) * Mathf::Rad2Deg));
      break;
    default:
      if (dir.sqrMagnitude() > 1e-10f) transform_->set_rotation(Quaternion::LookRotation(dir));
      break;
  }
}

void PathTween::Render(float eased, int) {
  transform_->set_position(PointAt(eased));
  Face(eased);
  if (!on_waypoint_) return;
  const float d = eased * length();
  int at = -1;
  while (at + 1 < static_cast<int>(marks_.size()) && marks_[at + 1] <= d + 1e-4f) ++at;
  if (at < reached_) reached_ = at - 1;  // back to an earlier point (a new loop): it is reached again
  // One step may pass several waypoints, and they are reported in order. A callback may kill the
  // tween, which ends the loop.
  for (int i = reached_ + 1; i <= at && active(); ++i) {
    reached_ = i;
    // Calls a copy, since the callback may replace on_waypoint_ while it runs.
    auto fn = on_waypoint_;
    detail::Guarded("path waypoint callback", [&] { fn(i); });
  }
  reached_ = std::max(reached_, at);
}

}  // namespace hestrel
