#include "app/start_scene.h"

#include <string>

#include "app/download_file_bindings.h"
#include "app/game_manager.h"
#include "app/game_manager_bindings.h"
#include "app/lanch.h"
#include "app/main.h"
#include "app/resource_manager_bindings.h"
#include "app/scene_manager_bindings.h"
#include "app/sound_manager_bindings.h"
#include "app/template_components.h"
#include "app/thread_download_file_bindings.h"
#include "net/script/socket_client_bindings.h"
#include "net/script/io_bindings.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/phone/client.h"
#include "runtime/phone/device.h"
#include "runtime/toolkit/graphic.h"
#include "script_host/exported_classes.h"
#include "script_host/lua_manager.h"

namespace hestrel {

void BuildStartScene() {
  // Before the script host's object wakes up and binds the exported classes.
  AddClassRegistration(RegisterSceneManagerBindings);
  AddClassRegistration(RegisterSocketClientBindings);
  AddClassRegistration(RegisterDownloadFileBindings);
  AddClassRegistration(RegisterThreadDownloadFileBindings);
  AddClassRegistration(RegisterResourceManagerBindings);
  AddClassRegistration(RegisterGameManagerBindings);
  GameManagerStart::Set([] { GameManager::Start(); });
  AddClassRegistration(RegisterSoundManagerBindings);
  RegisterTemplateComponents();
  AddClassRegistration(io::RegisterIoBindings);

  GameObject* main = GameObject::Create("Main");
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
  splash->Main = main;
  splash->MainPic = picture;
  splash->GameManager = game_manager;
  splash->FadeBg = fade;
}

void RegisterStartScenes(World& world) { world.RegisterScene(std::string(kStartSceneName), BuildStartScene); }

}  // namespace hestrel
