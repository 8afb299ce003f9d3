/*
 * Checks that PNG bytes and Texture2D pixels convert both ways. One embedded picture drives the
 * decoding tests, and the encoder is checked by feeding its output back to LoadImage, so that test
 * fails if either side breaks. The other cases pin down bad input: a refused load leaves the
 * texture as it was, and a refused encode gives an empty vector.
 */
#include "runtime/assets/texture.h"

#include <gtest/gtest.h>

#include <vector>

namespace hestrel {
namespace {

// A 3 x 2 opaque red PNG.
const std::vector<std::uint8_t> kRedPng{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d, 0x74, 0x66, 0x1a, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x86, 0x19, 0x90, 0x39, 0x00, 0x9b, 0x7e, 0x0b,
    0xf5, 0x72, 0xb0, 0xb9, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(Texture2D, LoadImageTakesThePicturesSizeAndPixels) {
  Texture2D t(2, 2);
  ASSERT_TRUE(t.LoadImage(kRedPng));
  EXPECT_EQ(t.width(), 3);
  EXPECT_EQ(t.height(), 2);
  ASSERT_EQ(t.pixels().size(), 3u * 2 * 4);
  EXPECT_EQ(t.pixels()[0], 255);
  EXPECT_EQ(t.pixels()[1], 0);
  EXPECT_EQ(t.pixels()[3], 255);
}

TEST(Texture2D, BytesThatAreNoPictureLeaveItUnchanged) {
  Texture2D t(4, 4);
  // The start is still genuine PNG data, so a check of the signature alone would not reject it.
  std::vector<std::uint8_t> cut(kRedPng.begin(), kRedPng.begin() + 30);
  for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}, cut}) {
    EXPECT_FALSE(t.LoadImage(bytes));
    EXPECT_EQ(t.width(), 4);
    EXPECT_EQ(t.pixels().size(), 4u * 4 * 4);
  }
}

TEST(EncodePng, WritesPixelsThatLoadImageReadsBack) {
  Texture2D picture(3, 2);
  // Values differ by column and row, so swapped axes would show: pixel (2, 1) is 160, 200, 7, 128.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      picture.SetPixel32(x, y, {static_cast<std::uint8_t>(x * 80), static_cast<std::uint8_t>(y * 200), 7, 128});
  const std::vector<std::uint8_t> png = EncodePng(3, 2, picture.pixels());
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.width(), 3);
  EXPECT_EQ(back.height(), 2);
  EXPECT_EQ(back.pixels(), picture.pixels());
}

TEST(EncodePng, AnEmptySizeOrTooFewPixelsGiveNoBytes) {
  const std::vector<std::uint8_t> pixels(3 * 2 * 4, 0x80);
  EXPECT_TRUE(EncodePng(0, 2, pixels).empty());
  EXPECT_TRUE(EncodePng(3, -1, pixels).empty());
  // 3 x 3 needs 36 bytes and 4 x 2 needs 32, but the buffer holds 24.
  EXPECT_TRUE(EncodePng(3, 3, pixels).empty());
  EXPECT_TRUE(EncodePng(4, 2, pixels).empty());
  EXPECT_FALSE(EncodePng(3, 2, pixels).empty());
}

}  // namespace
}  // namespace hestrel
