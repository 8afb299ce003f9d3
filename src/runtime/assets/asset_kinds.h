#pragma once

// The asset kinds a bundle holds besides textures and sprites (texture.h,
// sprite.h): text, audio clip, object template and material. Each is an engine object, so a
// handle to one answers "destroyed" once its bundle is unloaded with its
// assets, or once the asset itself is destroyed.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/assets/sprite.h"
#include "runtime/assets/texture.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class GameObject;
class Transform;

// Which kind a typed load asks for. Any takes an entry's main asset.
enum class AssetType { Any, Text, Texture, Sprite, AudioClip, ObjectTemplate, Material };

// Text or raw bytes (scripts, tables, data files).
class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::string bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}
  const std::string& text() const { return bytes_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A sound. Headless it has no samples: its length and format are what the
// audio source keeps time with.
class AudioClip : public Object {
 public:
  AudioClip(std::string name, float length, int frequency, int channels)
      : Object(std::move(name)), length_(length), frequency_(frequency), channels_(channels) {}
  float length() const { return length_; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }

 private:
  float length_;
  int frequency_;
  int channels_;
};

// A material keeps its values: shader name, colour, main texture and the
// shader's other colour properties by name.
class Material : public Object {
 public:
  explicit Material(std::string name) : Object(std::move(name)) {}
  std::string shader = "Standard";
  Color color = Color::white();
  Handle<Texture2D> mainTexture;

  // A colour property ("_TintColor"); "_Color" is `color`. One never set
  // reads as white, the shaders' usual default.
  Color GetColor(std::string_view property) const;
  void SetColor(std::string_view property, const Color& value);

  // The shader's named float properties; an unset one reads 0.
  void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
  float GetFloat(std::string_view name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
  }
  bool HasProperty(std::string_view name) const { return floats_.find(name) != floats_.end(); }

 private:
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, float, std::less<>> floats_;
};

// A tree of scene objects kept as data (the JSON of docs/bundles.md):
// names, active flags, layers, tags, local placement, components with their
// properties and children. Instantiate builds a copy in the scene.
class ObjectTemplate : public Object {
 public:
  // `json`: the template's text. Throws std::invalid_argument for text that
  // is no template.
  ObjectTemplate(std::string name, std::string_view json);
  ~ObjectTemplate() override;

  // Builds the tree as a root (or under `parent`, keeping the template's
  // local placement). The root is named as the template's root node.
  GameObject* Instantiate(Transform* parent = nullptr) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

// The AssetType a typed load of T asks for.
template <class T>
inline constexpr AssetType AssetTypeOf = AssetType::Any;
template <>
inline constexpr AssetType AssetTypeOf<TextAsset> = AssetType::Text;
template <>
inline constexpr AssetType AssetTypeOf<Texture2D> = AssetType::Texture;
template <>
inline constexpr AssetType AssetTypeOf<Sprite> = AssetType::Sprite;
template <>
inline constexpr AssetType AssetTypeOf<AudioClip> = AssetType::AudioClip;
template <>
inline constexpr AssetType AssetTypeOf<ObjectTemplate> = AssetType::ObjectTemplate;
template <>
inline constexpr AssetType AssetTypeOf<Material> = AssetType::Material;

}  // namespace hestrel
