/*
 * Describes the drawn interface elements to the script type registry: their enums, fields,
 * properties and methods, with base classes entered ahead of the classes built on them. Asset
 * properties hand scripts a raw pointer but take one back through KeptAsset, which finds the
 * shared owner the graphic must hold. Plain fields are written without marking anything dirty,
 * while setters with side effects go through the C++ methods.
 */
#include "runtime/assets/asset_bundle.h"
#include "runtime/assets/asset_kinds.h"
#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/render_texture.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toolkit_bindings.h"

namespace hestrel {

namespace {

// An asset a script hands over, as the shared owner the graphics keep:
// null clears, an asset no bundle or store keeps is refused.
template <class T>
std::shared_ptr<T> KeptAsset(T* asset) {
  // Null is a valid value here, and is how a script removes a sprite, texture or material.
  if (!asset) return nullptr;
  // The store's own shared pointer is looked up because wrapping the raw one in a new shared_ptr
  // would create a second owner and delete the asset twice. The result is also null when the asset
  // is not a T.
  auto shared = std::dynamic_pointer_cast<T>(AssetStore::Shared(asset));
  if (!shared) throw script::ArgError(2, "a loaded asset expected");
  return shared;
}

}  // namespace

// The strings are the names scripts use, so renaming one breaks scripts even though the C++ still
// builds.
void RegisterGraphicBindings(script::TypeRegistry& reg) {
  reg.Enum<TextAnchor>("Engine.TextAnchor")
      .Value("UpperLeft", TextAnchor::UpperLeft).Value("UpperCenter", TextAnchor::UpperCenter)
      .Value("UpperRight", TextAnchor::UpperRight).Value("MiddleLeft", TextAnchor::MiddleLeft)
      .Value("MiddleCenter", TextAnchor::MiddleCenter).Value("MiddleRight", TextAnchor::MiddleRight)
      .Value("LowerLeft", TextAnchor::LowerLeft).Value("LowerCenter", TextAnchor::LowerCenter)
      .Value("LowerRight", TextAnchor::LowerRight);
  reg.Enum<FontStyle>("Engine.FontStyle")
      .Value("Normal", FontStyle::Normal).Value("Bold", FontStyle::Bold)
      .Value("Italic", FontStyle::Italic).Value("BoldAndItalic", FontStyle::BoldAndItalic);

  reg.Class<Graphic>("Engine.Graphic")
      .Base<Behaviour>()
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .Property("material", [](const Graphic& g) { return g.material.get(); },
                [](Graphic& g, Material* m) {
                  // KeptAsset may throw, and runs before the assignment, so a refused material
                  // leaves the old one in place and marks nothing dirty.
                  g.material = KeptAsset(m);
                  g.SetMaterialDirty();
                })
      .Property("canvas", &Graphic::canvas)
      .Property("rectTransform", &Graphic::rectTransform)
      .Method("CrossFadeAlpha", &Graphic::CrossFadeAlpha)
      .Method("CrossFadeColor", [](Graphic& g, const Color& c, float duration, bool ignoreTimeScale, bool useAlpha) {
        // Wrapped because a pointer to the member would lose the default for `useRGB`; scripts
        // thus always fade red, green and blue, and choose only about alpha.
        g.CrossFadeColor(c, duration, ignoreTimeScale, useAlpha);
      })
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetAllDirty", &Graphic::SetAllDirty);
  reg.Class<MaskableGraphic>("Engine.MaskableGraphic").Base<Graphic>().Field("maskable", &MaskableGraphic::maskable);
  // Writes to preserveAspect and fillAmount are found by Image::MeshSettingsChanged when the mesh
  // is next read. The sprite is not among those settings, so it must go through set_sprite, which
  // marks everything dirty. fillAmount shows only on an image of type Filled, and the type is not
  // bound here.
  reg.Class<Image>("Engine.Image")
      .Base<MaskableGraphic>()
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("fillAmount", &Image::fillAmount)
      .Property("sprite", [](const Image& i) { return i.sprite().get(); },
                [](Image& i, Sprite* s) { i.set_sprite(KeptAsset(s)); })
      .Method("SetNativeSize", &Image::SetNativeSize);
  // The render texture's size, depth and format below have getters alone, so a script can inspect
  // a target but not reshape it.
  reg.Enum<RenderTextureFormat>("Engine.RenderTextureFormat")
      .Value("ARGB32", RenderTextureFormat::ARGB32).Value("Default", RenderTextureFormat::Default)
      .Value("ARGBHalf", RenderTextureFormat::ARGBHalf).Value("RGB565", RenderTextureFormat::RGB565)
      .Value("R8", RenderTextureFormat::R8);
  // Its own width and height: the suites that bind the toolkit alone have
  // no Engine.Texture2D to build on.
  reg.Class<RenderTexture>("Engine.RenderTexture")
      .Base<Object>()
      .Property("width", [](const RenderTexture& t) { return t.width(); })
      .Property("height", [](const RenderTexture& t) { return t.height(); })
      .Property("depth", &RenderTexture::depth)
      .Property("format", &RenderTexture::format);
  // The texture is assigned directly, as the quad depends on uvRect, the rectangle and the colour,
  // not on the texture. SetNativeSize does read it, so a script should set the texture first.
  reg.Class<RawImage>("Engine.RawImage")
      .Base<MaskableGraphic>()
      .Field("uvRect", &RawImage::uvRect)
      .Property("texture", [](const RawImage& r) { return r.texture.get(); },
                [](RawImage& r, Texture2D* t) { r.texture = KeptAsset(t); })
      .Method("SetNativeSize", &RawImage::SetNativeSize);
  // Text is changed through set_text rather than as a field. The preferred sizes are computed by
  // the component and have no setter.
  reg.Class<Text>("Engine.Text")
      .Base<MaskableGraphic>()
      .Property("text", [](const Text& t) { return t.text(); }, [](Text& t, std::string s) { t.set_text(std::move(s)); })
      .Field("fontSize", &Text::fontSize)
      .Field("fontStyle", &Text::fontStyle)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("supportRichText", &Text::supportRichText)
      .Field("alignment", &Text::alignment)
      .Property("preferredWidth", &Text::preferredWidth)
      .Property("preferredHeight", &Text::preferredHeight);
}

}  // namespace hestrel
