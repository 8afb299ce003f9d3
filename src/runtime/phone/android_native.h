#pragma once

#include <functional>

namespace hestrel {

// Battery level on Android, through the app's Java plugin on a phone.
class AndroidNative {
 public:
  using Reader = std::function<int()>;
  // The level in percent (0..100); on any failure logs its message as a
  // warning and returns -1.
  static int BatteryLevel();
  // Stand-in source of the level (100 unless set); a reader that throws is a
  // failed read. An empty reader restores the default.
  static void SetBatteryReader(Reader reader);
};

}  // namespace hestrel
