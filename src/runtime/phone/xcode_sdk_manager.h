#pragma once

#include "runtime/phone/scene_singleton.h"

namespace hestrel {

// The shared iOS bridge component. It makes no native call for the battery.
class XcodeSDKManager : public SceneSingleton<XcodeSDKManager> {
 public:
  float GetMoblieBattery() const { return 1.0f; }
};

}  // namespace hestrel
