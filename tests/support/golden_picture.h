#pragma once

// Compares a rendered picture with a golden PNG under the source tree
// (`relative` from HESTREL_SOURCE_DIR): at most 8 channels may differ by
// more than 2. With HESTREL_UPDATE_GOLDEN set it writes the picture instead
// and skips. Header-only, for suites that link the toolkit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/assets/texture.h"
#include "runtime/toolkit/software_renderer.h"

namespace hestrel::test {

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void ExpectMatchesGolden(const Texture2D& picture, const std::string& relative) {
  const std::string path = std::string(std::getenv("HESTREL_SOURCE_DIR")) + "/" + relative;
  if (std::getenv("HESTREL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(SoftwareRenderer::WritePng(picture, path));
    GTEST_SKIP() << "golden picture written";
  }
  Texture2D golden(1, 1);
  ASSERT_TRUE(golden.LoadImage(ReadFileBytes(path))) << path;
  ASSERT_EQ(golden.width(), picture.width());
  ASSERT_EQ(golden.height(), picture.height());
  int off = 0;
  for (std::size_t i = 0; i < golden.pixels().size(); ++i)
    if (std::abs(golden.pixels()[i] - picture.pixels()[i]) > 2) ++off;
  EXPECT_LE(off, 8) << "channels off by more than 2";
}

}  // namespace hestrel::test
