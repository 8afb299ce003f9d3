#pragma once

#include <string>

#include "runtime/phone/scene_singleton.h"

namespace hestrel {

// The Android bridge component: here it keeps the clipboard text.
class AndroidSDKManager : public SceneSingleton<AndroidSDKManager> {
 public:
  void CopyToClipboard(const std::string& text) { clipboard_ = text; }
  const std::string& clipboard() const { return clipboard_; }

 private:
  std::string clipboard_;
};

}  // namespace hestrel
