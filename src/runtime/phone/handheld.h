#pragma once

namespace hestrel {

// Vibration of the handheld: counted here; a test can make it fail.
class Handheld {
 public:
  static void Vibrate();  // throws std::runtime_error when told to fail
  static int vibrate_count();
  static void SetFailVibrate(bool fail);
  static void ResetForTest();
};

}  // namespace hestrel
