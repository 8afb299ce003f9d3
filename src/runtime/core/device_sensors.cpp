#include "runtime/core/device_sensors.h"

namespace hestrel {

namespace {
DeviceOrientation g_orientation = DeviceOrientation::Unknown;
}  // namespace

DeviceOrientation DeviceSensors::orientation() { return g_orientation; }
void DeviceSensors::SetOrientation(DeviceOrientation orientation) { g_orientation = orientation; }

}  // namespace hestrel
