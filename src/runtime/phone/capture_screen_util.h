#pragma once

#include <functional>
#include <string>

#include "runtime/phone/scene_singleton.h"

namespace hestrel {

// The screenshot service component: writes a PNG of the software renderer's
// picture of the screen.
class CaptureScreenUtil : public SceneSingleton<CaptureScreenUtil> {
 public:
  using Callback = std::function<void()>;

  // Saves the picture at `path` (creating its folder), then calls `callback`.
  // A failed write is logged as an error; the callback is still called, so a
  // waiting script goes on and finds no file.
  void CaptureScreenShot(const std::string& path, const Callback& callback);
  int capture_count() const { return captures_; }

 private:
  int captures_ = 0;
};

}  // namespace hestrel
