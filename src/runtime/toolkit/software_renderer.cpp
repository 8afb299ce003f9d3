#include "runtime/toolkit/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "runtime/assets/texture.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/rect_transform.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace hestrel {

namespace {

struct ScreenVertex {
  float x, y;  // pixels, y up
  float u, v;
  float r, g, b, a;  // 0..255, tint applied
};

inline float Edge(const ScreenVertex& a, const ScreenVertex& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Blends one triangle over `target`: pixel centres inside (or on an edge of)
// the triangle take the interpolated colour times the nearest texel.
void Raster(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, const Texture2D* tex,
            Texture2D& target) {
  float area = Edge(v0, v1, v2.x, v2.y);
  if (std::fabs(area) < 1e-8f) return;
  const int W = target.width(), H = target.height();
  int x0 = std::max(0, static_cast<int>(std::floor(std::min({v0.x, v1.x, v2.x}))));
  int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({v0.x, v1.x, v2.x}))));
  int y0 = std::max(0, static_cast<int>(std::floor(std::min({v0.y, v1.y, v2.y}))));
  int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({v0.y, v1.y, v2.y}))));
  if (x0 > x1 || y0 > y1) return;
  const float inv = 1.0f / area;
  const int tw = tex ? tex->width() : 0, th = tex ? tex->height() : 0;
  const std::uint8_t* texels = tex && tw > 0 && th > 0 ? tex->pixels().data() : nullptr;
  std::uint8_t* out = target.mutablePixels().data();
  for (int y = y0; y <= y1; ++y) {
    float py = y + 0.5f;
    std::uint8_t* row = out + static_cast<std::size_t>(H - 1 - y) * W * 4;
    for (int x = x0; x <= x1; ++x) {
      float px = x + 0.5f;
      float w0 = Edge(v1, v2, px, py) * inv, w1 = Edge(v2, v0, px, py) * inv, w2 = Edge(v0, v1, px, py) * inv;
      if (w0 < -1e-5f || w1 < -1e-5f || w2 < -1e-5f) continue;
      float r = w0 * v0.r + w1 * v1.r + w2 * v2.r;
      float g = w0 * v0.g + w1 * v1.g + w2 * v2.g;
      float b = w0 * v0.b + w1 * v1.b + w2 * v2.b;
      float a = w0 * v0.a + w1 * v1.a + w2 * v2.a;
      if (texels) {
        float u = w0 * v0.u + w1 * v1.u + w2 * v2.u, v = w0 * v0.v + w1 * v1.v + w2 * v2.v;
        int tx = std::clamp(static_cast<int>(u * tw), 0, tw - 1);
        int ty = std::clamp(static_cast<int>((1 - v) * th), 0, th - 1);  // rows from the top
        const std::uint8_t* t = texels + (static_cast<std::size_t>(ty) * tw + tx) * 4;
        r = r * t[0] * (1 / 255.0f);
        g = g * t[1] * (1 / 255.0f);
        b = b * t[2] * (1 / 255.0f);
        a = a * t[3] * (1 / 255.0f);
      }
      if (a <= 0) continue;
      std::uint8_t* d = row + static_cast<std::size_t>(x) * 4;
      float k = a * (1 / 255.0f), rest = 1 - k;
      d[0] = static_cast<std::uint8_t>(r * k + d[0] * rest + 0.5f);
      d[1] = static_cast<std::uint8_t>(g * k + d[1] * rest + 0.5f);
      d[2] = static_cast<std::uint8_t>(b * k + d[2] * rest + 0.5f);
      d[3] = static_cast<std::uint8_t>(std::min(255.0f, a + d[3] * rest + 0.5f));
    }
  }
}

ScreenVertex ToScreen(const UIVertex& v, Vector2 p, Color tint) {
  return {p.x, p.y, v.uv0.x, v.uv0.y, v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a};
}

}  // namespace

void SoftwareRenderer::DrawTriangles(const UIMesh& mesh, const Texture2D* texture, Color tint, Texture2D& target) {
  const auto& vs = mesh.vertices;
  const auto& is = mesh.indices;
  for (std::size_t i = 0; i + 2 < is.size(); i += 3) {
    if (is[i] >= vs.size() || is[i + 1] >= vs.size() || is[i + 2] >= vs.size()) continue;
    const UIVertex &a = vs[is[i]], &b = vs[is[i + 1]], &c = vs[is[i + 2]];
    Raster(ToScreen(a, {a.position.x, a.position.y}, tint), ToScreen(b, {b.position.x, b.position.y}, tint),
           ToScreen(c, {c.position.x, c.position.y}, tint), texture, target);
  }
}

void SoftwareRenderer::DrawCanvas(Canvas& canvas, Texture2D& target) {
  const Canvas* root = canvas.rootCanvas();
  const Camera* camera = root->renderMode == RenderMode::ScreenSpaceOverlay ? nullptr : root->worldCamera.get();
  if (!camera && root->renderMode == RenderMode::WorldSpace) camera = Camera::main();
  if (!camera && root->renderMode == RenderMode::WorldSpace) return;  // nothing looks at it
  // The screen may be another size than the picture: scale to the picture.
  float sx = Screen::width() > 0 ? static_cast<float>(target.width()) / Screen::width() : 1;
  float sy = Screen::height() > 0 ? static_cast<float>(target.height()) / Screen::height() : 1;
  UIMesh screenMesh;
  for (Graphic* g : canvas.DrawnGraphics()) {
    const UIMesh& mesh = g->mesh();
    if (mesh.vertices.empty()) continue;
    Color tint = g->canvasColor();
    tint.a = g->inheritedAlpha();
    if (tint.a <= 0) continue;
    Matrix4x4 toWorld = g->transform()->localToWorldMatrix();
    screenMesh.vertices = mesh.vertices;
    for (auto& v : screenMesh.vertices) {
      Vector3 world = toWorld.MultiplyPoint3x4(v.position);
      Vector2 s = RectTransformUtility::WorldToScreenPoint(camera, world);
      v.position = {s.x * sx, s.y * sy, 0};
    }
    screenMesh.indices = mesh.indices;
    auto texture = g->mainTexture();
    DrawTriangles(screenMesh, texture ? texture.get() : nullptr, tint, target);
  }
}

std::shared_ptr<Texture2D> SoftwareRenderer::RenderScreen(Color background) {
  return RenderScreen(Screen::width(), Screen::height(), background);
}

std::shared_ptr<Texture2D> SoftwareRenderer::RenderScreen(int width, int height, Color background) {
  auto picture = std::make_shared<Texture2D>(width, height);
  Color32 bg = background;
  auto& px = picture->mutablePixels();
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    px[i] = bg.r;
    px[i + 1] = bg.g;
    px[i + 2] = bg.b;
    px[i + 3] = bg.a;
  }
  for (Canvas* c : Canvas::AllInDrawOrder()) DrawCanvas(*c, *picture);
  return picture;
}

std::vector<std::uint8_t> SoftwareRenderer::EncodePng(const Texture2D& picture) {
  std::vector<std::uint8_t> out;
  if (picture.width() <= 0 || picture.height() <= 0) return out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(ctx);
        auto* p = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), p, p + size);
      },
      &out, picture.width(), picture.height(), 4, picture.pixels().data(), picture.width() * 4);
  return out;
}

bool SoftwareRenderer::WritePng(const Texture2D& picture, const std::string& path) {
  auto png = EncodePng(picture);
  if (png.empty()) {
    Log::Error("Screenshot: an empty picture can't be written to " + path);
    return false;
  }
  std::error_code ec;
  std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    Log::Error("Screenshot: can't write " + path);
    return false;
  }
  return true;
}

}  // namespace hestrel
