#pragma once

// Render textures and the image copies between them that cameras' image
// effects make. Headless: a render texture is a picture of its size (clear
// until something draws into it) that keeps its depth buffer's bits and its
// format, so a raw image can show it like any texture; Graphics::Blit
// records each copy (source, destination, material, pass) for whoever
// checks the sequence; no pixels are drawn.

#include <memory>
#include <string>
#include <vector>

#include "runtime/assets/texture.h"

namespace hestrel {

class Material;

enum class RenderTextureFormat { ARGB32, Default, ARGBHalf, RGB565, R8 };

class RenderTexture : public Texture2D {
 public:
  // Sizes below 1 are taken as 1, above Texture2D::maxSize() as that.
  RenderTexture(int width, int height, int depth = 0, RenderTextureFormat format = RenderTextureFormat::ARGB32);

  // The depth buffer's bits (0: none).
  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }

  // A texture from the pool of temporary ones (sizes as the constructor
  // takes them), held until ReleaseTemporary; a released one may be handed
  // out again.
  static RenderTexture* GetTemporary(int width, int height, int depth = 0,
                                     RenderTextureFormat format = RenderTextureFormat::ARGB32);
  static void ReleaseTemporary(RenderTexture* texture);
  // Temporary textures handed out and not yet released.
  static int temporaryCount();
  // Drops the pool; for tests.
  static void ResetForTest();

 private:
  int depth_;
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
