/*
 * Starts tweens and flips component switches on objects that scripts pass in. The tween calls
 * share one pattern: a missing target is skipped, otherwise the library's tween starts and the
 * completion function is hooked to its end. The branch fade, SetAlpha and the iOS battery reading
 * throw instead when what they need is missing.
 */
#include "ui/action_manager.h"

#include <stdexcept>

#include "app/main.h"
#include "runtime/core/application.h"
#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/media/animator.h"
#include "runtime/phone/android_native.h"
#include "runtime/phone/handheld.h"
#include "runtime/phone/xcode_sdk_manager.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/selectable.h"
#include "runtime/tween/transform_tweens.h"
#include "runtime/tween/tweens.h"

namespace hestrel {
namespace {

// An empty function is not hooked up, so the tween just ends.
void WhenDone(const std::shared_ptr<Tween>& tw, ActionManager::Done done) {
  if (done) tw->On(TweenEvent::Complete, std::move(done));
}

}  // namespace

std::shared_ptr<ActionManager> ActionManager::inst = std::make_shared<ActionManager>();

void ActionManager::UIFadeOut(const std::string& path, float duration, const Done& done) {
  if (done) done();
  Main* main = Main::Inst();
  // Looked up after `done` has run, so a branch that `done` creates or renames is found under its
  // new path.
  Transform* branch = main ? main->transform()->Find(path) : nullptr;
  if (!branch) throw std::invalid_argument("no object at '" + path + "' under the main object");
  const auto parts = branch->gameObject()->GetComponentsInChildren<Component>();
  // Kept as handles because deactivating an object below can run code that destroys components
  // still waiting in the list.
  std::vector<Handle<Component>> found(parts.begin(), parts.end());
  // Pass 0 sets the graphics to alpha 0, pass 1 starts their fade to 1.5. Animators are switched
  // off in pass 0 already; doing it again changes nothing.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Handle<Component>& h : found) {
      Component* c = h.get();
      // The first fade (0.00001 s) is over before anything is drawn: made
      // instant, so that the fade-in starts from 0 rather than from where a
      // fade not yet stepped would leave it.
      if (auto* g = dynamic_cast<Graphic*>(c))
        g->CrossFadeAlpha(pass == 0 ? 0.0f : 1.5f, pass == 0 ? 0.0f : duration, true);
      else if (auto* a = dynamic_cast<Animator*>(c))
        a->gameObject()->SetActive(false);
    }
  }
}

void ActionManager::Pause(Transform* t) {
  if (t) Tweens::Pause(t);
}

void ActionManager::MoveTo(Transform* t, Vector3 local_position, float duration, Done done) {
  if (t) WhenDone(tweens::LocalMove(t, local_position, duration), std::move(done));
}

void ActionManager::ScaleTo(Transform* t, Vector3 local_scale, float duration, Done done) {
  if (t) WhenDone(tweens::Scale(t, local_scale, duration), std::move(done));
}

void ActionManager::FadeTo(Transform* t, int opacity, float duration, Done done) {
  // Without a graphic no tween starts, so `done` is dropped uncalled.
  Graphic* g = t ? t->GetComponent<Graphic>() : nullptr;
  if (g) WhenDone(tweens::Fade(g, static_cast<float>(opacity), duration), std::move(done));
}

void ActionManager::RotateTo(Transform* t, Vector3 euler, float duration, Done done) {
  // The angles are added to the present rotation: 90 about z on an object already turned by 30
  // about z ends at 120.
  if (t) WhenDone(tweens::LocalRotate(t, euler, duration, RotateMode::LocalAxisAdd), std::move(done));
}

void ActionManager::SetAlpha(Image* image, float r, float g, float b, float a) {
  if (!image) throw std::invalid_argument("image is null");
  image->color = Color(r, g, b, a);
}

namespace {
Button* ButtonOf(Transform* t) { return t ? t->GetComponent<Button>() : nullptr; }
}  // namespace

void ActionManager::SetBtnEnable(Transform* t, bool enable) {
  // The button component stays enabled here and only stops or starts taking input;
  // SetBtnCompEnable switches the component itself.
  if (Button* b = ButtonOf(t)) b->set_interactable(enable);
}

void ActionManager::SetBtnCompEnable(Transform* t, bool enable) {
  if (Button* b = ButtonOf(t)) b->set_enabled(enable);
}

float ActionManager::GetBattery() {
  switch (Application::platform()) {
    case RuntimePlatform::IPhonePlayer: {
      XcodeSDKManager* ios = XcodeSDKManager::instance();
      if (!ios) throw std::runtime_error("XcodeSDKManager.instance is not set");
      return ios->GetMoblieBattery();
    }
    case RuntimePlatform::Android:
      // The bridge gives whole percent, so 57 becomes 0.57, the same scale as the 1 returned for
      // other platforms.
      return static_cast<float>(AndroidNative::BatteryLevel()) * 0.01f;
    default:
      return 1;
  }
}

void ActionManager::PlayShakeEff() { Handheld::Vibrate(); }

}  // namespace hestrel
