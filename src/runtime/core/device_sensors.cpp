/*
 * Keeps the simulated sensor readings in plain globals without locking, so calls must stay on one
 * thread.
 */
#include "runtime/core/device_sensors.h"

namespace hestrel {

namespace {
DeviceOrientation g_orientation = DeviceOrientation::Unknown;
bool g_has_accelerometer = false;
Vector3 g_acceleration;
}  // namespace

DeviceOrientation DeviceSensors::orientation() { return g_orientation; }
void DeviceSensors::SetOrientation(DeviceOrientation orientation) { g_orientation = orientation; }

bool DeviceSensors::supportsAccelerometer() { return g_has_accelerometer; }
// The flag decides, so an accelerometer set to read zero still differs from having none through
// supportsAccelerometer.
Vector3 DeviceSensors::acceleration() { return g_has_accelerometer ? g_acceleration : Vector3(); }
void DeviceSensors::SetAcceleration(Vector3 g) {
  g_has_accelerometer = true;
  g_acceleration = g;
}
// Clears the reading too, so no old value is left behind.
void DeviceSensors::RemoveAccelerometer() {
  g_has_accelerometer = false;
  g_acceleration = Vector3();
}

}  // namespace hestrel
