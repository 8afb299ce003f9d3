/*
 * Exposes the asset types to scripts under Engine names, each with Object as its base. Data is
 * mostly read through getters without setters, while templates and bundles offer methods that
 * instantiate, look up, load and unload.
 */
#include "runtime/assets/asset_bindings.h"

#include "runtime/assets/asset_bundle.h"
#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

void RegisterAssetBindings(script::TypeRegistry& reg) {
  // The same asset can be read as text or as raw data; the latter is wrapped in ScriptBytes for
  // the conversion to a script value.
  reg.Class<TextAsset>("Engine.TextAsset")
      .Base<Object>()
      .Property("text", [](const TextAsset& t) { return t.text(); })
      .Property("bytes", [](const TextAsset& t) { return script::ScriptBytes(t.bytes()); });
  reg.Class<Texture2D>("Engine.Texture2D")
      .Base<Object>()
      .Property("width", &Texture2D::width)
      .Property("height", &Texture2D::height);
  // get() unwraps the handle, so scripts receive the texture object and not the handle.
  reg.Class<Sprite>("Engine.Sprite")
      .Base<Object>()
      .Property("texture", [](const Sprite& s) { return s.texture().get(); })
      .Property("rect", [](const Sprite& s) { return s.rect(); })
      .Property("pivot", [](const Sprite& s) { return s.pivot(); });
  reg.Class<AudioClip>("Engine.AudioClip")
      .Base<Object>()
      .Property("length", &AudioClip::length)
      .Property("frequency", &AudioClip::frequency)
      .Property("channels", &AudioClip::channels);
  // color is the one property here with a setter. Its getter returns a copy, so changing a
  // component of the value read has no effect on the material until the whole color is assigned
  // back.
  reg.Class<Material>("Engine.Material")
      .Base<Object>()
      .Property("shader", [](const Material& m) { return m.shader; })
      .Property("color", [](const Material& m) { return m.color; }, [](Material& m, const Color& c) { m.color = c; })
      .Property("mainTexture", [](const Material& m) { return m.mainTexture.get(); });
  reg.Class<ObjectTemplate>("Engine.ObjectTemplate")
      .Base<Object>()
      .Method("Instantiate", [](const ObjectTemplate& t) { return t.Instantiate(); })
      .Method("Instantiate", [](const ObjectTemplate& t, Transform* parent) { return t.Instantiate(parent); });
  // Unload is bound by member pointer, so its script signature follows the declaration in
  // AssetBundle, and a change there changes what scripts must pass.
  reg.Class<AssetBundle>("Engine.AssetBundle")
      .Base<Object>()
      .Method("GetAllAssetNames", [](const AssetBundle& b) { return b.GetAllAssetNames(); })
      .Method("Contains", [](const AssetBundle& b, std::string_view n) { return b.Contains(n); })
      .Method("LoadAsset", [](AssetBundle& b, std::string_view n) { return b.LoadAsset(n); })
      .Method<&AssetBundle::Unload>("Unload");
}

}  // namespace hestrel
