/*
 * Small scene components that do their work when they start; Rotate also works each frame. Those
 * that refer to other objects remap their handles when cloned.
 */
#include "app/scene_behaviours.h"

#include "base/util.h"
#include "runtime/assets/texture.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

// Without this a clone would go on pointing at the original's objects instead of its own copies.
void CheckGlobalNode::RemapReferences(const CloneMap& map) {
  GlobalNodePre = map.Map(GlobalNodePre);
  SplashFromLoadingToLogin = map.Map(SplashFromLoadingToLogin);
}

void CheckGlobalNode::Start() {
  // The search must come before the renaming below, or this scene's own node could be taken for
  // the kept one.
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
  // Scaled by frame time: a frame of 0.02 seconds adds 2 degrees.
  angle.y += 100 * Time::deltaTime();
  transform()->set_eulerAngles(angle);
}

void OnResetImageInUserPath::Start() {
  const std::string path = Util::userPath() + ImageName;
  if (!Util::HasFile(path) || !Target) return;
  auto bytes = Util::ReadBytes(path);
  // The 2 by 2 size is only a start; the size used below is read after LoadImage.
  auto texture = std::make_shared<Texture2D>(2, 2);
  // A file that is no picture leaves the packaged one in place.
  if (!bytes || !texture->LoadImage(*bytes)) {
    Log::Warning("OnResetImageInUserPath: not a picture: " + path);
    return;
  }
  if (auto* image = Target->GetComponent<RawImage>()) image->texture = texture;
  if (auto* rect = Target->GetComponent<RectTransform>())
    rect->set_sizeDelta(Vector2(static_cast<float>(texture->width()), static_cast<float>(texture->height())));
}

}  // namespace hestrel
