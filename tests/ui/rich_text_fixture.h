#pragma once

// A rich-text label on a rect transform, in the fixed-metric font at size 40
// (every glyph advances 20, its box y -8..32), with pictures served by name
// from `textures` through the label's texture source.

#include <map>
#include <memory>
#include <string>

#include "runtime/assets/texture.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui/rich_text.h"

namespace hestrel::test {

class RichTextLabels {
 public:
  RichTextLabels() : saved_(RichText::textureSource()) {
    RichText::textureSource() = [this](std::string_view bundle, std::string_view name) -> std::shared_ptr<Texture2D> {
      auto it = textures.find(std::string(bundle) + ":" + std::string(name));
      return it == textures.end() ? nullptr : it->second;
    };
  }
  ~RichTextLabels() { RichText::textureSource() = saved_; }
  RichTextLabels(const RichTextLabels&) = delete;
  RichTextLabels& operator=(const RichTextLabels&) = delete;

  // A label of `size` with its pivot at `pivot`; the text is set last.
  RichText* Label(Vector2 size, Vector2 pivot = {0.5f, 0.5f}, Transform* parent = nullptr) {
    auto* go = GameObject::Create("label");
    if (parent) go->transform()->SetParent(parent, false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->set_sizeDelta(size);
    rt->set_pivot(pivot);
    auto* label = go->AddComponent<RichText>();
    label->set_font(font);
    label->set_fontSize(40);
    return label;
  }

  // A picture of `w` x `h` served as bundle:name.
  void AddTexture(const std::string& key, int w, int h) { textures[key] = std::make_shared<Texture2D>(w, h); }

  std::shared_ptr<Font> font = std::make_shared<FixedFont>();
  std::map<std::string, std::shared_ptr<Texture2D>> textures;

 private:
  RichText::TextureSource saved_;
};

}  // namespace hestrel::test
