#include "app/scene_behaviours.h"

#include "runtime/core/world.h"

namespace hestrel {

void CheckGlobalNode::RemapReferences(const CloneMap& map) {
  GlobalNodePre = map.Map(GlobalNodePre);
  SplashFromLoadingToLogin = map.Map(SplashFromLoadingToLogin);
}

void CheckGlobalNode::Start() {
  if (GameObject::Find(GlobalObjName)) {
    if (GlobalNodePre) Destroy(GlobalNodePre.get());
    return;
  }
  if (SplashFromLoadingToLogin) SplashFromLoadingToLogin->SetActive(true);
  if (!GlobalNodePre) return;
  GlobalNodePre->set_name(GlobalObjName);
  GlobalNodePre->SetActive(true);
  DontDestroyOnLoad(GlobalNodePre.get());
}

void DelayDestroy::Start() { Destroy(gameObject(), Delay); }

void Rotate::Start() { angle = transform()->eulerAngles(); }

void Rotate::Update() {
  angle.y += 100 * Time::deltaTime();
  transform()->set_eulerAngles(angle);
}

}  // namespace hestrel
