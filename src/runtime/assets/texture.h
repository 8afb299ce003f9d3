#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/core/object.h"

namespace hestrel {

// A picture in memory: RGBA pixels, rows from the top.
class Texture2D : public Object {
 public:
  Texture2D(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // Decodes PNG or JPEG bytes; the picture takes their size. False (the
  // texture unchanged) for bytes that are no picture.
  bool LoadImage(std::span<const std::uint8_t> bytes);

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace hestrel
