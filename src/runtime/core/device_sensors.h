#pragma once

#include "runtime/core/math.h"

namespace hestrel {

// How the device is held, as its sensors report it.
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

// The headless device's sensors: they report what a test or the tool set
// (Unknown at start, no accelerometer). Main thread only.
struct DeviceSensors {
  static DeviceOrientation orientation();
  static void SetOrientation(DeviceOrientation orientation);

  // The accelerometer, in units of gravity; a device without one reads zero.
  static bool supportsAccelerometer();
  static Vector3 acceleration();
  // Gives the device an accelerometer that reads `g`.
  static void SetAcceleration(Vector3 g);
  static void RemoveAccelerometer();

  static void Reset() {
    SetOrientation(DeviceOrientation::Unknown);
    RemoveAccelerometer();
  }
};

}  // namespace hestrel
