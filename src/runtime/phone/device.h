#pragma once

#include <functional>
#include <string>

#include "runtime/core/component.h"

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

// The shared iOS bridge component. It makes no native call for the battery.
class XcodeSDKManager : public Behaviour {
 public:
  XcodeSDKManager();
  ~XcodeSDKManager() override;
  XcodeSDKManager(const XcodeSDKManager&) = delete;
  XcodeSDKManager& operator=(const XcodeSDKManager&) = delete;
  static XcodeSDKManager* instance();

  float GetMoblieBattery() const { return 1.0f; }
};

// The Android bridge component: here it keeps the clipboard text.
class AndroidSDKManager : public Behaviour {
 public:
  AndroidSDKManager();
  ~AndroidSDKManager() override;
  AndroidSDKManager(const AndroidSDKManager&) = delete;
  AndroidSDKManager& operator=(const AndroidSDKManager&) = delete;
  static AndroidSDKManager* instance();

  void CopyToClipboard(const std::string& text) { clipboard_ = text; }
  const std::string& clipboard() const { return clipboard_; }

 private:
  std::string clipboard_;
};

// The screenshot service component: writes a PNG of the software renderer's
// picture of the screen.
class CaptureScreenUtil : public Behaviour {
 public:
  using Callback = std::function<void()>;
  CaptureScreenUtil();
  ~CaptureScreenUtil() override;
  CaptureScreenUtil(const CaptureScreenUtil&) = delete;
  CaptureScreenUtil& operator=(const CaptureScreenUtil&) = delete;
  static CaptureScreenUtil* instance();

  // Saves the picture at `path` (creating its folder), then calls `callback`.
  // A failed write is logged as an error; the callback is still called, so a
  // waiting script goes on and finds no file.
  void CaptureScreenShot(const std::string& path, const Callback& callback);
  int capture_count() const { return captures_; }

 private:
  int captures_ = 0;
};

// Vibration of the handheld: counted here; a test can make it fail.
class Handheld {
 public:
  static void Vibrate();  // throws std::runtime_error when told to fail
  static int vibrate_count();
  static void SetFailVibrate(bool fail);
  static void ResetForTest();
};

}  // namespace hestrel
