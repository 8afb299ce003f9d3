/*
 * Keeps pictures as four bytes per pixel in one array, row after row, and converts them from PNG
 * or JPEG and to PNG. One process-wide size limit is checked both when a texture is constructed
 * and when a picture is loaded into it. LoadImage replaces the array, width and height together,
 * and single-pixel access is checked against that width and height.
 */
#include "runtime/assets/texture.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include <fmt/format.h>

#include "runtime/core/log.h"

// The runtime's one copy of the image decoder and encoder, private to this
// file so that no other copy can clash with them: pictures are read through
// Texture2D::LoadImage and written through EncodePng.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace hestrel {

namespace {

// Relaxed access is enough: the limit stands alone and no other data is published through it.
std::atomic<int> max_size{8192};

bool TooLarge(int w, int h) { return w > Texture2D::maxSize() || h > Texture2D::maxSize(); }

}  // namespace

int Texture2D::maxSize() { return max_size.load(std::memory_order_relaxed); }
// Values below 1 become 1. Textures that already exist keep their size.
void Texture2D::SetMaxSize(int size) { max_size.store(std::max(size, 1), std::memory_order_relaxed); }

Texture2D::Texture2D(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  if (TooLarge(width_, height_)) {
    Log::Error(fmt::format("Texture2D: {} x {} is larger than the largest texture allowed ({} x {})", width_,
                           height_, maxSize(), maxSize()));
    width_ = height_ = 0;
  }
  // Widened before multiplying, because with a raised limit 32768 x 32768 x 4 is 2^32, too much
  // for an int.
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
  // The decoder takes the length as an int, so longer input could not be passed on whole.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  auto size = static_cast<int>(bytes.size());
  // Reads the size without decoding, so an oversized picture is refused before memory for its
  // pixels is allocated.
  if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels)) return false;
  if (TooLarge(w, h)) {
    Log::Error(fmt::format("Texture2D.LoadImage: {} x {} is larger than the largest texture allowed ({} x {})", w,
                           h, maxSize(), maxSize()));
    return false;
  }
  // The final 4 asks for RGBA whatever the file holds; `channels` still receives the file's own
  // count.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4);
  if (!data) return false;
  pixels_.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(data);
  width_ = w;
  height_ = h;
  return true;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  // In a picture 4 pixels wide, (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel32(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

const std::shared_ptr<Texture2D>& Texture2D::whiteTexture() {
  static const std::shared_ptr<Texture2D> white = [] {
    auto t = std::make_shared<Texture2D>(4, 4);
    std::fill(t->pixels_.begin(), t->pixels_.end(), 255);
    return t;
  }();
  return white;
}

std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  // Divides instead of multiplying so that a huge size cannot overflow. For 2 x 2, 16 bytes give
  // 16 / 4 / 2 = 2 rows and pass; 15 bytes give 1 and are refused.
  if (rgba.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) return out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(ctx);
        auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
      },
      &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

}  // namespace hestrel
