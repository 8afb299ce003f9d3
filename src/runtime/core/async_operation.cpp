/*
 * Runs completion callbacks through detail::Guarded, from Complete or, once done, straight from
 * OnCompleted.
 */
#include "runtime/core/async_operation.h"

#include "runtime/core/report.h"

namespace hestrel {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  if (done_) {
    detail::Guarded("AsyncOperation.completed", [&] { fn(*this); });
    return;
  }
  completed_.push_back(std::move(fn));
}

void AsyncOperation::Complete() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  // Moved out first, so the member list is not walked while callbacks run; one registered
  // meanwhile runs at once because done_ is set.
  auto callbacks = std::move(completed_);
  completed_.clear();
  for (auto& fn : callbacks) detail::Guarded("AsyncOperation.completed", [&] { fn(*this); });
}

}  // namespace hestrel
