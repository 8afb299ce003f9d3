/*
 * Renders the screen, encodes it as PNG and writes it; a std::exception on the way is logged and
 * the callback still runs.
 */
#include "runtime/phone/capture_screen_util.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "runtime/core/log.h"
#include "runtime/toolkit/software_renderer.h"

namespace hestrel {

void CaptureScreenUtil::CaptureScreenShot(const std::string& path, const Callback& callback) {
  // Counts attempts, failed ones included.
  ++captures_;
  try {
    std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    auto png = SoftwareRenderer::EncodePng(*SoftwareRenderer::RenderScreen());
    if (png.empty()) throw std::runtime_error("the screen has no pixels");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffered bytes, so the test below also sees a write error that shows
    // only now.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
  } catch (const std::exception& e) {
    Log::Error(std::string("CaptureScreenShot: ") + e.what());
  }
  if (callback) callback();
}

}  // namespace hestrel
