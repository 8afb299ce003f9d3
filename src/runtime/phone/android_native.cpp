/*
 * Reads the battery level from a replaceable reader and turns a throwing reader into -1.
 */
#include "runtime/phone/android_native.h"

#include <exception>

#include "runtime/core/log.h"

namespace hestrel {

namespace {

// Built on first use, so it exists even for a caller that runs during static initialisation.
AndroidNative::Reader& battery_reader() {
  static AndroidNative::Reader reader;
  return reader;
}

}  // namespace

int AndroidNative::BatteryLevel() {
  try {
    const Reader& reader = battery_reader();
    return reader ? reader() : 100;
  } catch (const std::exception& e) {
    Log::Warning(e.what());
  } catch (...) {
    Log::Warning("unknown failure");
  }
  return -1;
}

void AndroidNative::SetBatteryReader(Reader reader) { battery_reader() = std::move(reader); }

}  // namespace hestrel
