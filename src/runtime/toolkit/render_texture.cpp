#include "runtime/toolkit/render_texture.h"

#include <algorithm>

namespace hestrel {

namespace {

// Temporaries are kept once made and handed out again by size and format,
// so a released one stays a valid (if unused) texture until the pool goes.
struct Pooled {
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
    : Object("RenderTexture"), width_(std::max(1, width)), height_(std::max(1, height)), depth_(depth), format_(format) {}

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth, RenderTextureFormat format) {
  width = std::max(1, width);
  height = std::max(1, height);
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
  for (Pooled& p : Temporaries())
    if (p.texture.get() == texture) p.inUse = false;
}

int RenderTexture::temporaryCount() {
  return static_cast<int>(std::count_if(Temporaries().begin(), Temporaries().end(), [](const Pooled& p) { return p.inUse; }));
}

void RenderTexture::ResetForTest() { Temporaries().clear(); }

void Graphics::Blit(const RenderTexture* source, RenderTexture* destination, const Material* material, int pass) {
  Blits().push_back({source, destination, material, pass});
}

const std::vector<Graphics::BlitCall>& Graphics::blits() { return Blits(); }

void Graphics::ClearBlits() { Blits().clear(); }

}  // namespace hestrel
