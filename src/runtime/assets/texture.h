#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

// A picture in memory: RGBA pixels, rows from the top.
class Texture2D : public Object {
 public:
  // A texture wider or taller than maxSize() is refused: it is made empty
  // (0 x 0) with an error in the log.
  Texture2D(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::vector<std::uint8_t>& mutablePixels() { return pixels_; }

  // Decodes PNG or JPEG bytes; the picture takes their size. False (the
  // texture unchanged) for bytes that are no picture or a picture larger
  // than maxSize().
  bool LoadImage(std::span<const std::uint8_t> bytes);

  // The pixel at (x, y), y from the top; clear outside the picture.
  Color32 GetPixel32(int x, int y) const;
  void SetPixel32(int x, int y, Color32 c);

  // The largest width and height a texture may have (8192 unless set).
  static int maxSize();
  static void SetMaxSize(int size);
  // A shared 4 x 4 white texture, what graphics without one draw with.
  static const std::shared_ptr<Texture2D>& whiteTexture();

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

// PNG bytes of `width` x `height` RGBA pixels, rows from the top (the layout
// of Texture2D::pixels()). Empty for an empty size or fewer pixels than the
// size needs.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace hestrel
