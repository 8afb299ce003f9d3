#pragma once

#include <string_view>

namespace hestrel {

class World;

// The client's first scene as the editor lays it out: the splash with its
// picture and fade layer, the inactive main object (main component, platform
// facade, screenshot service) and the inactive game-manager object (the
// script host).
inline constexpr std::string_view kStartSceneName = "Splash";
void BuildStartScene();
// Adds the app's script classes (AddAppClassRegistrations) and registers
// the start scene with `world`.
void RegisterStartScenes(World& world);

}  // namespace hestrel
