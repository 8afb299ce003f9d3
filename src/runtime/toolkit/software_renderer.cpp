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

namespace hestrel {

namespace {

struct ScreenVertex {
  float x, y;  // pixels, y up
  float u, v;
  float r, g, b, a;  // 0..255, tint applied
};

// Twice the signed area of (a, b, p): positive when p is left of a -> b.
// Worked out from the edge's endpoints in one fixed order whichever way
// round it is asked for, so the two triangles on either side of an edge get
// exactly opposite values and agree on which side each pixel is.
inline float Edge(const ScreenVertex& a, const ScreenVertex& b, float px, float py) {
  bool swap = b.x < a.x || (b.x == a.x && b.y < a.y);
  const ScreenVertex& p0 = swap ? b : a;
  const ScreenVertex& p1 = swap ? a : b;
  float e = (p1.x - p0.x) * (py - p0.y) - (p1.y - p0.y) * (px - p0.x);
  return swap ? -e : e;
}

// Whether a pixel centre exactly on the edge a -> b of a counter-clockwise
// triangle belongs to it: on its left and bottom edges, not its right and
// top ones, so that shapes sharing an edge draw each pixel once.
inline bool OwnsEdge(const ScreenVertex& a, const ScreenVertex& b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  return dy < 0 || (dy == 0 && dx > 0);
}

// Blends a pixel of colour (r, g, b, a) (0..255) over `d` (source alpha).
inline void Blend(std::uint8_t* d, float r, float g, float b, float a) {
  float k = a * (1 / 255.0f), rest = 1 - k;
  d[0] = static_cast<std::uint8_t>(r * k + d[0] * rest + 0.5f);
  d[1] = static_cast<std::uint8_t>(g * k + d[1] * rest + 0.5f);
  d[2] = static_cast<std::uint8_t>(b * k + d[2] * rest + 0.5f);
  d[3] = static_cast<std::uint8_t>(std::min(255.0f, a + d[3] * rest + 0.5f));
}

// The texture's pixels, or null when there is none to sample.
const std::uint8_t* Texels(const Texture2D* tex) {
  return tex && tex->width() > 0 && tex->height() > 0 ? tex->pixels().data() : nullptr;
}

// Blends one triangle over `target`: pixel centres inside the triangle (or on
// an edge it owns) take the interpolated colour times the nearest texel.
void Raster(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, const Texture2D* tex, Texture2D& target) {
  float area = Edge(v0, v1, v2.x, v2.y);
  if (std::fabs(area) < 1e-8f) return;
  if (area < 0) {  // counter-clockwise from here on
    std::swap(v1, v2);
    area = -area;
  }
  const int W = target.width(), H = target.height();
  int x0 = std::max(0, static_cast<int>(std::floor(std::min({v0.x, v1.x, v2.x}))));
  int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({v0.x, v1.x, v2.x}))));
  int y0 = std::max(0, static_cast<int>(std::floor(std::min({v0.y, v1.y, v2.y}))));
  int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({v0.y, v1.y, v2.y}))));
  if (x0 > x1 || y0 > y1) return;
  const bool own0 = OwnsEdge(v1, v2), own1 = OwnsEdge(v2, v0), own2 = OwnsEdge(v0, v1);
  const float inv = 1.0f / area;
  const int tw = tex ? tex->width() : 0, th = tex ? tex->height() : 0;
  const std::uint8_t* texels = Texels(tex);
  std::uint8_t* out = target.mutablePixels().data();
  for (int y = y0; y <= y1; ++y) {
    float py = y + 0.5f;
    std::uint8_t* row = out + static_cast<std::size_t>(H - 1 - y) * W * 4;
    for (int x = x0; x <= x1; ++x) {
      float px = x + 0.5f;
      float e0 = Edge(v1, v2, px, py), e1 = Edge(v2, v0, px, py), e2 = Edge(v0, v1, px, py);
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      if ((e0 == 0 && !own0) || (e1 == 0 && !own1) || (e2 == 0 && !own2)) continue;
      float w0 = e0 * inv, w1 = e1 * inv, w2 = e2 * inv;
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
      Blend(row + static_cast<std::size_t>(x) * 4, r, g, b, a);
    }
  }
}

// Draws the quad a, b, c, d (the triangles a b c and c d a) as one rectangle
// of spans when it is one: sides along the screen's axes, u changing only
// across and v only up, one colour. False (nothing drawn) otherwise. It
// covers the pixels the two triangles would: centres from the left edge up
// to (not on) the right one, from the bottom edge up to (not on) the top.
bool RasterRect(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d,
                const Texture2D* tex, Texture2D& target, std::vector<int>& columns) {
  // Either a->b runs along x and b->c along y, or the other way round.
  bool xFirst = a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x;
  bool yFirst = a.x == b.x && b.y == c.y && c.x == d.x && d.y == a.y;
  if (!xFirst && !yFirst) return false;
  if (a.x == c.x || a.y == c.y) return true;  // no area: the triangles draw nothing either
  // Along x the u of the two vertices at each side must agree, and along y the v.
  const ScreenVertex& acrossX = xFirst ? b : d;  // a's neighbour along x
  const ScreenVertex& acrossY = xFirst ? d : b;  // a's neighbour along y
  if (acrossY.u != a.u || c.u != acrossX.u || acrossX.v != a.v || c.v != acrossY.v) return false;
  for (const ScreenVertex* v : {&b, &c, &d})
    if (v->r != a.r || v->g != a.g || v->b != a.b || v->a != a.a) return false;
  const int W = target.width(), H = target.height();
  const float xLo = std::min(a.x, c.x), xHi = std::max(a.x, c.x), yLo = std::min(a.y, c.y), yHi = std::max(a.y, c.y);
  // Pixel centres x + 0.5 in [xLo, xHi), y + 0.5 in [yLo, yHi).
  int x0 = std::max(0, static_cast<int>(std::ceil(xLo - 0.5f)));
  int x1 = std::min(W, static_cast<int>(std::ceil(xHi - 0.5f)));
  int y0 = std::max(0, static_cast<int>(std::ceil(yLo - 0.5f)));
  int y1 = std::min(H, static_cast<int>(std::ceil(yHi - 0.5f)));
  if (x0 >= x1 || y0 >= y1 || a.a <= 0) return true;
  const std::uint8_t* texels = Texels(tex);
  const int tw = texels ? tex->width() : 0, th = texels ? tex->height() : 0;
  // u and v as straight lines from a towards its neighbours.
  const float du = (acrossX.u - a.u) / (acrossX.x - a.x), dv = (acrossY.v - a.v) / (acrossY.y - a.y);
  if (texels) {
    columns.resize(static_cast<std::size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
      float u = a.u + (x + 0.5f - a.x) * du;
      columns[static_cast<std::size_t>(x - x0)] = std::clamp(static_cast<int>(u * tw), 0, tw - 1) * 4;
    }
  }
  std::uint8_t* out = target.mutablePixels().data();
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = out + (static_cast<std::size_t>(H - 1 - y) * W + x0) * 4;
    if (!texels) {
      for (int x = x0; x < x1; ++x, row += 4) Blend(row, a.r, a.g, a.b, a.a);
      continue;
    }
    float v = a.v + (y + 0.5f - a.y) * dv;
    int ty = std::clamp(static_cast<int>((1 - v) * th), 0, th - 1);  // rows from the top
    const std::uint8_t* texRow = texels + static_cast<std::size_t>(ty) * tw * 4;
    for (int i = 0, n = x1 - x0; i < n; ++i, row += 4) {
      const std::uint8_t* t = texRow + columns[static_cast<std::size_t>(i)];
      float alpha = a.a * t[3] * (1 / 255.0f);
      if (alpha <= 0) continue;
      Blend(row, a.r * t[0] * (1 / 255.0f), a.g * t[1] * (1 / 255.0f), a.b * t[2] * (1 / 255.0f), alpha);
    }
  }
  return true;
}

ScreenVertex ToScreen(const UIVertex& v, Color tint) {
  return {v.position.x, v.position.y, v.uv0.x, v.uv0.y,
          v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a};
}

// Buffers reused from one draw to the next, so a frame allocates nothing.
struct Scratch {
  std::vector<Graphic*> graphics;
  UIMesh screenMesh;
  std::vector<int> columns;
};
Scratch& ScratchBuffers() {
  static thread_local Scratch scratch;
  return scratch;
}

}  // namespace

void SoftwareRenderer::DrawTriangles(const UIMesh& mesh, const Texture2D* texture, Color tint, Texture2D& target) {
  const auto& vs = mesh.vertices;
  const auto& is = mesh.indices;
  auto& columns = ScratchBuffers().columns;
  auto valid = [&](std::size_t i) { return is[i] < vs.size() && is[i + 1] < vs.size() && is[i + 2] < vs.size(); };
  for (std::size_t i = 0; i + 2 < is.size(); i += 3) {
    if (!valid(i)) continue;
    // A quad as the vertex helper joins it, (a, b, c) then (c, d, a), may
    // be a plain rectangle on the screen.
    if (i + 5 < is.size() && is[i + 3] == is[i + 2] && is[i + 5] == is[i] && valid(i + 3) &&
        RasterRect(ToScreen(vs[is[i]], tint), ToScreen(vs[is[i + 1]], tint), ToScreen(vs[is[i + 2]], tint),
                   ToScreen(vs[is[i + 4]], tint), texture, target, columns)) {
      i += 3;
      continue;
    }
    Raster(ToScreen(vs[is[i]], tint), ToScreen(vs[is[i + 1]], tint), ToScreen(vs[is[i + 2]], tint), texture, target);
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
  Scratch& scratch = ScratchBuffers();
  // A copy of the list: a mesh rebuild below may change the scene.
  std::vector<Graphic*> graphics = std::move(scratch.graphics);
  graphics = canvas.CachedDrawnGraphics();
  UIMesh screenMesh = std::move(scratch.screenMesh);
  for (Graphic* g : graphics) {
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
  scratch.graphics = std::move(graphics);
  scratch.screenMesh = std::move(screenMesh);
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
  return hestrel::EncodePng(picture.width(), picture.height(), picture.pixels());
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
