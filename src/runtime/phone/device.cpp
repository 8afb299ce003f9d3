/*
 * Holds the process-wide state behind the phone classes: the battery reader, the latest object of
 * each bridge component and the vibration counter. Constructors publish a component as the current
 * one and destructors withdraw it. Battery and screenshot failures derived from std::exception end
 * in the log, while a failed vibration is thrown to the caller.
 */
#include "runtime/phone/device.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "runtime/core/log.h"
#include "runtime/toolkit/software_renderer.h"

namespace hestrel {

namespace {

AndroidNative::Reader& battery_reader() {
  static AndroidNative::Reader reader;
  return reader;
}

// These pointers own nothing; each is null until a first component of its type is made.
XcodeSDKManager* g_xcode = nullptr;
AndroidSDKManager* g_android = nullptr;
CaptureScreenUtil* g_capture = nullptr;

std::atomic<int> g_vibrations{0};
std::atomic<bool> g_fail_vibrate{false};

}  // namespace

int AndroidNative::BatteryLevel() {
  try {
    const Reader& reader = battery_reader();
    // Calling an empty std::function would throw, so the default is chosen before the call.
    return reader ? reader() : 100;
  } catch (const std::exception& e) {
    Log::Warning(e.what());
  } catch (...) {
    Log::Warning("unknown failure");
  }
  return -1;
}

void AndroidNative::SetBatteryReader(Reader reader) { battery_reader() = std::move(reader); }

XcodeSDKManager::XcodeSDKManager() { g_xcode = this; }
XcodeSDKManager::~XcodeSDKManager() {
  // If A is made and then B, destroying A leaves B current; destroying B first leaves null, even
  // though A still lives.
  if (g_xcode == this) g_xcode = nullptr;
}
XcodeSDKManager* XcodeSDKManager::instance() { return g_xcode; }

AndroidSDKManager::AndroidSDKManager() { g_android = this; }
AndroidSDKManager::~AndroidSDKManager() {
  if (g_android == this) g_android = nullptr;
}
AndroidSDKManager* AndroidSDKManager::instance() { return g_android; }

CaptureScreenUtil::CaptureScreenUtil() { g_capture = this; }
CaptureScreenUtil::~CaptureScreenUtil() {
  if (g_capture == this) g_capture = nullptr;
}
CaptureScreenUtil* CaptureScreenUtil::instance() { return g_capture; }

void CaptureScreenUtil::CaptureScreenShot(const std::string& path, const Callback& callback) {
  ++captures_;
  try {
    std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    auto png = SoftwareRenderer::EncodePng(*SoftwareRenderer::RenderScreen());
    // Thrown before the stream is opened, so an existing file is not truncated for an empty
    // picture.
    if (png.empty()) throw std::runtime_error("the screen has no pixels");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
  } catch (const std::exception& e) {
    Log::Error(std::string("CaptureScreenShot: ") + e.what());
  }
  // Outside the try block, so an exception from the callback goes to the caller and is not logged
  // as a failed capture.
  if (callback) callback();
}

void Handheld::Vibrate() {
  if (g_fail_vibrate.load()) throw std::runtime_error("no vibrator");
  ++g_vibrations;
}
int Handheld::vibrate_count() { return g_vibrations.load(); }
void Handheld::SetFailVibrate(bool fail) { g_fail_vibrate.store(fail); }
void Handheld::ResetForTest() {
  g_vibrations.store(0);
  g_fail_vibrate.store(false);
}

}  // namespace hestrel
