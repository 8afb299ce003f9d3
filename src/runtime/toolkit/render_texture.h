#pragma once

// Render textures and the image copies between them that cameras' image
// effects make. Headless: a render texture keeps its size and format, and
// Graphics::Blit records each copy (source, destination, material, pass)
// for whoever checks the sequence; no pixels are drawn.

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/object.h"

namespace hestrel {

class Material;

enum class RenderTextureFormat { ARGB32, Default, ARGBHalf, RGB565, R8 };

class RenderTexture : public Object {
 public:
  RenderTexture(int width, int height, int depth = 0, RenderTextureFormat format = RenderTextureFormat::ARGB32);

  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }

  // A texture from the pool of temporary ones (sizes below 1 are taken as
  // 1), held until ReleaseTemporary; a released one may be handed out again.
  static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                     RenderTextureFormat format = RenderTextureFormat::ARGB32);
  static void ReleaseTemporary(RenderTexture* texture);
  // Temporary textures handed out and not yet released.
  static int temporaryCount();
  // Drops the pool; for tests.
  static void ResetForTest();

 private:
  int width_, height_, depth_;
  RenderTextureFormat format_;
};

struct Graphics {
  struct BlitCall {
    const RenderTexture* source;
    const RenderTexture* destination;
    const Material* material;
    int pass;  // -1: every pass of the material
  };
  // Copies `source` into `destination` (the screen when null), through the
  // material's shader when one is given.
  static void Blit(const RenderTexture* source, RenderTexture* destination, const Material* material = nullptr,
                   int pass = -1);
  // The copies made since the last clear.
  static const std::vector<BlitCall>& blits();
  static void ClearBlits();
};

}  // namespace hestrel
