#pragma once

namespace hestrel {

// How the device is held, as its sensors report it.
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

// The headless device's sensors: they report what a test or the tool set
// (Unknown at start). Main thread only.
struct DeviceSensors {
  static DeviceOrientation orientation();
  static void SetOrientation(DeviceOrientation orientation);
  static void Reset() { SetOrientation(DeviceOrientation::Unknown); }
};

}  // namespace hestrel
