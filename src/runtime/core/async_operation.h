#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace hestrel {

// Progress and completion of work that finishes over several frames (a scene
// loading in the background, a bundle or asset load). Routines can wait on
// one; the producer reports progress and completes it on the main thread.
class AsyncOperation {
 public:
  float progress() const { return progress_; }
  bool is_done() const { return done_; }

  // Called once, on completion; at once when already complete.
  void OnCompleted(std::function<void(AsyncOperation&)> fn);

  void SetProgress(float p) {
    if (!done_) progress_ = p;
  }
  // Marks the operation done with progress 1 and runs the completion callbacks.
  void Complete();

 private:
  float progress_ = 0.0f;
  bool done_ = false;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

}  // namespace hestrel
