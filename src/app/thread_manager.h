#pragma once

#include <functional>
#include <string>

#include "base/message_center.h"
#include "runtime/core/routine.h"

namespace hestrel {

// Runs work on a thread of its own and reports back on the main thread, in
// routines of the main component. Native only.
class ThreadManager {
 public:
  using ThreadCallFunc = std::function<void()>;

  // Runs doFunc on a new thread; onComplete (when set) runs on the main
  // thread at the first frame end after it returned. A doFunc that throws is
  // logged and counts as returned. Empty handle without a main component.
  static RoutineHandle Do(ThreadCallFunc doFunc, ThreadCallFunc onComplete);
  // A ThreadDownloadFile followed frame by frame; its outcome is logged.
  static RoutineHandle DownloadFile(const std::string& url, const std::string& path, MessageFuncRef onComplete,
                                    MessageFuncRef onProgress);
};

}  // namespace hestrel
