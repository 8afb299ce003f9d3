/*
 * Builds the quads of sprite and raw texture images and sizes their rectangles to the artwork.
 * Both kinds work out a rectangle and matching texture coordinates, then hand them to AddQuad. An
 * Image first fits the sprite's shape, then cuts the result to the filled fraction, and records
 * the settings used so that a later change to them triggers a rebuild.
 */
#include "runtime/toolkit/image.h"

#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

void AddQuad(VertexHelper& vh, const Rect& r, Vector4 uv, Color32 color) {
  // Indices are offset by the vertices already there, so quads can be added one after another:
  // with 4 present, the triangles are 4, 5, 6 and 6, 7, 4.
  int start = vh.currentVertCount();
  vh.AddVert(Vector3(r.xMin(), r.yMin()), color, Vector4(uv.x, uv.y, 0, 0));
  vh.AddVert(Vector3(r.xMin(), r.yMax()), color, Vector4(uv.x, uv.w, 0, 0));
  vh.AddVert(Vector3(r.xMax(), r.yMax()), color, Vector4(uv.z, uv.w, 0, 0));
  vh.AddVert(Vector3(r.xMax(), r.yMin()), color, Vector4(uv.z, uv.y, 0, 0));
  vh.AddTriangle(start, start + 1, start + 2);
  vh.AddTriangle(start + 2, start + 3, start);
}

namespace {

Rect OwnRect(const Graphic& g) {
  const RectTransform* rt = g.rectTransform();
  return rt ? rt->rect() : Rect();
}

void SetSize(Graphic& g, float w, float h) {
  if (RectTransform* rt = g.rectTransform()) {
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
  }
  g.SetVerticesDirty();
}

}  // namespace

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  built_uv_ = uvRect;
  const Rect& u = uvRect;
  AddQuad(vh, OwnRect(*this), {u.xMin(), u.yMin(), u.xMax(), u.yMax()}, color);
}

// Scaled by uvRect, so a 256-pixel texture shown over half its width gives 128 units. Without a
// texture the size is left alone.
void RawImage::SetNativeSize() {
  if (texture)
    SetSize(*this, static_cast<float>(texture->width()) * uvRect.width, static_cast<float>(texture->height()) * uvRect.height);
}

std::shared_ptr<Texture2D> Image::mainTexture() const { return sprite_ ? sprite_->texture() : nullptr; }

// A sprite of 200 pixels per unit on a canvas of 100 gives 2, so SetNativeSize makes 400 pixels
// 200 units wide. A missing sprite or canvas counts as 100.
float Image::pixelsPerUnit() const {
  float spritePpu = sprite_ ? sprite_->pixelsPerUnit() : 100;
  const Canvas* c = canvas();
  float canvasPpu = c ? c->referencePixelsPerUnit : 100;
  return spritePpu / canvasPpu;
}

void Image::SetNativeSize() {
  if (!sprite_) return;
  float ppu = pixelsPerUnit();
  SetSize(*this, sprite_->rect().width / ppu, sprite_->rect().height / ppu);
}

bool Image::MeshSettingsChanged() const { return !(settings() == built_); }

void Image::OnPopulateMesh(VertexHelper& vh) {
  // Recorded before the early return below, or an empty fill would look changed and be rebuilt on
  // each read.
  built_ = settings();
  Rect r = OwnRect(*this);
  Vector4 uv = sprite_ ? sprite_->outerUV() : Vector4(0, 0, 1, 1);
  // The height checks keep both ratios from dividing by zero.
  if (sprite_ && preserveAspect && r.height > 0 && sprite_->rect().height > 0) {
    float spriteRatio = sprite_->rect().width / sprite_->rect().height;
    float rectRatio = r.width / r.height;
    Vector2 pivot = rectTransform() ? rectTransform()->pivot() : Vector2(0.5f, 0.5f);
    // The pivot shares out the spare room: a square sprite in a 200 by 100 rectangle becomes 100
    // wide, moved right by 50 at pivot 0.5.
    if (spriteRatio > rectRatio) {
      float h = r.width / spriteRatio;
      r = Rect(r.x, r.y + (r.height - h) * pivot.y, r.width, h);
    } else {
      float w = r.height * spriteRatio;
      r = Rect(r.x + (r.width - w) * pivot.x, r.y, w, r.height);
    }
  }
  if (type == Type::Filled) {
    float f = Mathf::Clamp01(fillAmount);
    // Adds no quad, leaving the mesh empty.
    if (f <= 0) return;
    bool horizontal = fillMethod == FillMethod::Horizontal;
    bool fromEnd = fillOrigin == 1;
    if (horizontal) {
      // Rectangle and coordinates shrink by the same fraction, so the picture is cropped, not
      // squashed: at 0.25 from the right, a width of 200 keeps its last 50 and u runs from 0.75 to
      // 1.
      float w = r.width * f, du = (uv.z - uv.x) * f;
      r = fromEnd ? Rect(r.xMax() - w, r.y, w, r.height) : Rect(r.x, r.y, w, r.height);
      uv = fromEnd ? Vector4(uv.z - du, uv.y, uv.z, uv.w) : Vector4(uv.x, uv.y, uv.x + du, uv.w);
    } else {
      float h = r.height * f, dv = (uv.w - uv.y) * f;
      r = fromEnd ? Rect(r.x, r.yMax() - h, r.width, h) : Rect(r.x, r.y, r.width, h);
      uv = fromEnd ? Vector4(uv.x, uv.w - dv, uv.z, uv.w) : Vector4(uv.x, uv.y, uv.z, uv.y + dv);
    }
  }
  AddQuad(vh, r, uv, color);
}

}  // namespace hestrel
