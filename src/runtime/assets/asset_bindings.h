#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Engine.TextAsset, Texture2D, Sprite, AudioClip, Material, ObjectTemplate
// and AssetBundle for scripts, and Object.Instantiate of a template.
void RegisterAssetBindings(script::TypeRegistry& registry);

}  // namespace hestrel
