#pragma once

// A transform moving along waypoints in world space, at an even speed over
// the path's length: straight segments, or a Catmull-Rom curve through the
// points sampled 10 times a segment. The path starts where the transform is
// when the tween starts (waypoint 0) and may close back to it. With a look-
// ahead the transform faces the point that far ahead on the path (a
// fraction of it), turned as the mode says.

#include <functional>
#include <memory>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/tween/tween.h"

namespace hestrel {

class Transform;

enum class PathType : int { Linear = 0, CatmullRom = 1 };
// Ignore: no turning; Full3D: faces the point; TopDown2D: turns about the
// up axis only; SideScroller2D: turns about the forward axis only.
enum class PathMode : int { Ignore = 0, Full3D = 1, TopDown2D = 2, SideScroller2D = 3 };

class PathTween : public Tween {
 public:
  static constexpr int kSamplesPerSegment = 10;

  static std::shared_ptr<PathTween> Create(Transform* t, std::vector<Vector3> waypoints, float duration,
                                           PathType type = PathType::Linear, PathMode mode = PathMode::Full3D);

  // Before the tween starts.
  PathTween& SetClosed(bool closed);
  PathTween& SetLookAhead(float fraction);
  // Called with each waypoint's index as the transform reaches it, 0 (the
  // start) first.
  PathTween& OnWaypoint(std::function<void(int)> fn);

  // The sampled path, once started.
  const std::vector<Vector3>& points() const { return points_; }
  float length() const { return lengths_.empty() ? 0.0f : lengths_.back(); }
  Vector3 PointAt(float fraction) const;

 protected:
  PathTween(Transform* t, std::vector<Vector3> waypoints, float duration, PathType type, PathMode mode);
  void Startup() override;
  void Render(float eased, int loop) override;

 private:
  void Face(float fraction);

  Transform* transform_;
  std::vector<Vector3> waypoints_;
  PathType type_;
  PathMode mode_;
  bool closed_ = false;
  float look_ahead_ = 0;
  std::function<void(int)> on_waypoint_;

  std::vector<Vector3> points_;  // the sampled path
  std::vector<float> lengths_;   // along the path at each point
  std::vector<float> marks_;     // along the path at each waypoint
  int reached_ = -1;
};

}  // namespace hestrel
