/*
 * Builds the first scene in code and registers its builder with the world. The builder first
 * installs the hooks and component factories, then creates the main, game-manager and fade
 * objects, and last the splash, which receives pointers to all of them.
 */
#include "app/start_scene.h"

#include <string>

#include "app/app_classes.h"
#include "app/game_manager.h"
#include "app/lanch.h"
#include "app/main.h"
#include "app/resource_manager.h"
#include "app/template_components.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/assets/texture.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/phone/capture_screen_util.h"
#include "runtime/phone/client.h"
#include "runtime/toolkit/graphic.h"
#include "script_host/exported_classes.h"
#include "script_host/lua_manager.h"
#include "script_host/manual_wrap.h"

namespace hestrel {

void BuildStartScene() {
  GameManagerStart::Set([] { GameManager::Start(); });
  RegisterTemplateComponents();
  // SetImage loads its textures by name through the resource manager.
  ManualWrap::textureLoader() = [](std::string_view bundle, std::string_view asset) {
    // The loaded texture is exchanged for a shared pointer from the asset store; the cast gives
    // null if the asset is not a Texture2D.
    return std::dynamic_pointer_cast<Texture2D>(AssetStore::Shared(ResourceManager::LoadAsset<Texture2D>(bundle, asset)));
  };

  GameObject* main = GameObject::Create("Main");
  // Deactivated before the first AddComponent, so no component here is ever added to an active
  // object. The game manager below follows the same order.
  main->SetActive(false);
  main->AddComponent<Main>();
  main->AddComponent<PlatformFacade>();
  main->AddComponent<CaptureScreenUtil>();

  GameObject* game_manager = GameObject::Create("GameManager");
  game_manager->SetActive(false);
  game_manager->AddComponent<LuaManager>();

  GameObject* fade = GameObject::Create("FadeBg");
  fade->AddComponent<Graphic>()->color = Color::black();
  GameObject* picture = GameObject::Create("MainPic");
  picture->transform()->SetParent(fade->transform());
  picture->AddComponent<Graphic>();
  picture->SetActive(false);

  auto* splash = GameObject::Create("Splash")->AddComponent<lanch>();
  // These objects must exist by now, since the splash stores plain references to them.
  splash->Main = main;
  splash->MainPic = picture;
  splash->GameManager = game_manager;
  splash->FadeBg = fade;
}

void RegisterStartScenes(World& world) {
  AddAppClassRegistrations();  // before any scene wakes the script host
  world.RegisterScene(std::string(kStartSceneName), BuildStartScene);
}

}  // namespace hestrel
