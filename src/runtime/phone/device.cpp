#include "runtime/phone/device.h"

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "runtime/core/log.h"
#include "runtime/core/screen.h"

namespace hestrel {

namespace {

AndroidNative::Reader& battery_reader() {
  static AndroidNative::Reader reader;
  return reader;
}

XcodeSDKManager* g_xcode = nullptr;
AndroidSDKManager* g_android = nullptr;
CaptureScreenUtil* g_capture = nullptr;

std::atomic<int> g_vibrations{0};
std::atomic<bool> g_fail_vibrate{false};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

// A black RGB picture of the given size, as a PNG file's bytes.
std::vector<std::uint8_t> BlankPng(int width, int height) {
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)), 0);
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
    throw std::runtime_error("cannot compress the screenshot");
  packed.resize(packed_size);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  PutU32(header, static_cast<std::uint32_t>(width));
  PutU32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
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

XcodeSDKManager::XcodeSDKManager() { g_xcode = this; }
XcodeSDKManager::~XcodeSDKManager() {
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
    auto png = BlankPng(Screen::width(), Screen::height());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
  } catch (const std::exception& e) {
    Log::Error(std::string("CaptureScreenShot: ") + e.what());
  }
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
