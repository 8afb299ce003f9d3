/*
 * Keeps a pool of reusable render textures and a log of requested copies, both in function-local
 * statics that are built on first use and shared by all callers. Neither has a lock of its own.
 */
#include "runtime/toolkit/render_texture.h"

#include <algorithm>

namespace hestrel {

namespace {

int Side(int pixels) { return std::clamp(pixels, 1, Texture2D::maxSize()); }

// Temporaries are kept once made and handed out again by size and format,
// so a released one stays a valid (if unused) texture until the pool goes.
struct Pooled {
  // Held by pointer so that a texture handed out keeps its address when the vector grows.
  std::unique_ptr<RenderTexture> texture;
  bool inUse;
};

std::vector<Pooled>& Temporaries() {
  static std::vector<Pooled> pool;
  return pool;
}

std::vector<Graphics::BlitCall>& Blits() {
  static std::vector<Graphics::BlitCall> blits;
  return blits;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture2D(Side(width), Side(height)), depth_(depth), format_(format) {
  set_name("RenderTexture");
}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
  // Clamped before the search because pooled textures store clamped sizes: a request for 0 by 0
  // has to match the 1 by 1 texture made for an earlier one.
  width = Side(width);
  height = Side(height);
  for (Pooled& p : Temporaries()) {
    const RenderTexture& t = *p.texture;
    if (!p.inUse && t.width() == width && t.height() == height && t.depth() == depth && t.format() == format) {
      p.inUse = true;
      return p.texture.get();
    }
  }
  Temporaries().push_back({std::make_unique<RenderTexture>(width, height, depth, format), true});
  return Temporaries().back().texture.get();
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
  // Only clears the mark and frees nothing; null or a texture from outside the pool matches no
  // entry.
  for (Pooled& p : Temporaries())
    if (p.texture.get() == texture) p.inUse = false;
}

int RenderTexture::temporaryCount() {
  return static_cast<int>(std::count_if(Temporaries().begin(), Temporaries().end(), [](const Pooled& p) { return p.inUse; }));
}

// Destroys the textures still handed out as well, so no pointer from GetTemporary may be used
// afterwards.
void RenderTexture::ResetForTest() { Temporaries().clear(); }

void Graphics::Blit(const RenderTexture* source, RenderTexture* destination, const Material* material, int pass) {
  // The log stores bare pointers and owns none of the objects they name.
  Blits().push_back({source, destination, material, pass});
}

const std::vector<Graphics::BlitCall>& Graphics::blits() { return Blits(); }

void Graphics::ClearBlits() { Blits().clear(); }

}  // namespace hestrel
