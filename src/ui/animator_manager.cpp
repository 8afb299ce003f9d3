/*
 * Plays effect and animation templates named by bundle and name, and runs routines on the app's
 * routine host that notice when they are over. An effect is loaded, registered, watched and handed
 * to its start function; its watcher later calls the completion function, unregisters the effect
 * and destroys it. Animators are instead cached by key and shown again on the next play. Routines
 * hold the shared registry and handles, not the manager or raw pointers, because objects can be
 * destroyed between frames.
 */
#include "ui/animator_manager.h"

#include <algorithm>
#include <stdexcept>

#include "app/resource_manager.h"
#include "app/routine_host.h"
#include "runtime/assets/component_factory.h"
#include "runtime/core/transform.h"
#include "runtime/media/animator.h"
#include "runtime/media/particle_system.h"
#include "runtime/toolkit/canvas.h"
#include "ui/screen_adaptation.h"

namespace hestrel {

namespace {

using Registry = AnimatorManager::Registry;

// Seconds a looping effect plays before it counts as finished.
constexpr float kLoopingEffectSeconds = 3;

// Plain joining with no separator: "fx/win" and "Star" give "fx/winStar". Callers of
// IsEffectActive and StopAnimator must pass the key in this form.
std::string KeyOf(std::string_view bundle, std::string_view name) {
  std::string key(bundle);
  key += name;
  return key;
}

// A group added here lets touches through to the screen behind; a group the template already has
// keeps its own settings.
void EnsureCanvasGroup(GameObject* go) {
  if (!go->GetComponent<CanvasGroup>()) go->AddComponent<CanvasGroup>()->blocksRaycasts = false;
}

// Hands a finished effect to its completion function, then unregisters and
// destroys it (unless the function already did).
void Complete(const std::shared_ptr<Registry>& registry, const std::string& key, const Handle<GameObject>& root,
              const EffectFunction& complete) {
  // Called first, while the object still exists. The handle is tested again afterwards because the
  // function may have destroyed it.
  complete(root.get());
  registry->playingEffects.erase(key);
  if (root) Destroy(root.get());
}

// Shows the effect one frame after the start, then looks every second frame whether its particles
// have stopped. With the start in frame 0, the effect appears in frame 1 and is first checked in
// frame 3. An empty list counts as stopped, so an effect without particle systems completes at
// that check.
Routine StoppedParticlesWatcher(std::shared_ptr<Registry> registry, std::string key,
                                std::vector<Handle<ParticleSystem>> systems, Handle<GameObject> root,
                                EffectFunction complete) {
  co_await NextFrame();
  if (!root) co_return;
  root->SetActive(true);
  for (;;) {
    co_await NextFrame();
    co_await NextFrame();
    if (!root) co_return;
    // Must come before the next test, which dereferences the handles. A destroyed system ends the
    // watch without a completion call.
    if (std::any_of(systems.begin(), systems.end(), [](const Handle<ParticleSystem>& p) { return !p; })) co_return;
    if (std::all_of(systems.begin(), systems.end(), [](const Handle<ParticleSystem>& p) { return p->isStopped(); })) {
      // Without a completion function the effect is neither unregistered nor destroyed here.
      if (complete.IsSet()) Complete(registry, key, root, complete);
      co_return;
    }
  }
}

Routine TimedWatcher(std::shared_ptr<Registry> registry, std::string key, Handle<GameObject> root, float seconds,
                     EffectFunction complete) {
  co_await NextFrame();
  if (!root) co_return;
  root->SetActive(true);
  // Zero or less means no time limit: the effect is shown and left alone, and `complete` is not
  // called.
  if (seconds <= 0) co_return;
  co_await WaitForSeconds(seconds);
  // The root is not tested after the wait, so the completion function still runs and the key is
  // still removed if the object has gone meanwhile.
  if (complete.IsSet()) Complete(registry, key, root, complete);
}

// The first frame of an animation is drawn hidden.
Routine ShowNextFrame(Handle<CanvasGroup> group) {
  co_await NextFrame();
  if (group) group->alpha = 1;
}

Transform* TransformOf(const Handle<GameObject>& go) { return go ? go->transform() : nullptr; }

}  // namespace

std::shared_ptr<AnimatorManager> AnimatorManager::inst = std::make_shared<AnimatorManager>();

GameObject* AnimatorManager::LoadEffect(std::string_view bundle, std::string_view name) {
  Transform* t = ResourceManager::LoadPrefab(bundle, name, nullptr);
  return t ? t->gameObject() : nullptr;
}

// Common first half of the play methods: loads the effect, registers it and puts it last among its
// siblings. With `deactivate` it stays hidden until its watcher activates it a frame later, so the
// start function can set it up unseen.
GameObject* AnimatorManager::PlaceEffect(std::string_view bundle, std::string_view name, bool deactivate,
                                         std::string& key) {
  GameObject* root = LoadEffect(bundle, name);
  if (!root)
    throw std::runtime_error("no effect template '" + std::string(name) + "' in bundle '" + std::string(bundle) + "'");
  key = KeyOf(bundle, name);
  // An entry already under this key is kept, so a second play of the same effect does not replace
  // the first one's handle.
  playingEffects().try_emplace(key, root);
  EnsureCanvasGroup(root);
  if (deactivate && root->activeSelf()) root->SetActive(false);
  root->transform()->SetAsLastSibling();
  return root;
}

void AnimatorManager::StartParticleWatch(const std::string& key, GameObject* root, EffectFunction complete) {
  std::vector<Handle<ParticleSystem>> systems;
  bool once = true;
  // `true` includes inactive objects; without it nothing would be found under a root that
  // PlaceEffect has just deactivated.
  for (ParticleSystem* p : root->GetComponentsInChildren<ParticleSystem>(true)) {
    systems.emplace_back(p);
    // One looping system is enough to make the whole effect timed, as it would never report itself
    // stopped.
    once = once && !p->loop;
  }
  Behaviour* host = AppRoutineHost();
  if (once)
    host->StartRoutine(StoppedParticlesWatcher(registry_, key, std::move(systems), root, std::move(complete)),
                       "StoppedParticlesWatcher");
  else
    host->StartRoutine(TimedWatcher(registry_, key, root, kLoopingEffectSeconds, std::move(complete)), "TimedWatcher");
}

Transform* AnimatorManager::PlayEffect(std::string_view bundle, std::string_view name, EffectFunction start,
                                       EffectFunction complete) {
  std::string key;
  Handle<GameObject> root = PlaceEffect(bundle, name, true, key);
  // The watcher waits a frame before it touches the object, so `start` below runs first. `start`
  // may destroy the object; the handle then makes the result null.
  StartParticleWatch(key, root.get(), std::move(complete));
  start(root.get());
  return TransformOf(root);
}

Transform* AnimatorManager::DDZPlayEffect(std::string_view bundle, std::string_view name, float waitSeconds,
                                          EffectFunction start, EffectFunction complete) {
  std::string key;
  Handle<GameObject> root = PlaceEffect(bundle, name, true, key);
  auto* depth = root->AddComponent<UIDepth>();
  depth->isUI = false;
  depth->order = 3;
  // The caller sets the length here; looping or stopped particles play no part.
  AppRoutineHost()->StartRoutine(TimedWatcher(registry_, key, root, waitSeconds, std::move(complete)), "TimedWatcher");
  start(root.get());
  return TransformOf(root);
}

Transform* AnimatorManager::PlayEffectKeepAlive(std::string_view bundle, std::string_view name, EffectFunction start,
                                                EffectFunction complete, bool keepAlive) {
  std::string key;
  Handle<GameObject> root = PlaceEffect(bundle, name, false, key);
  // With `keepAlive` no watcher runs: `complete` is dropped uncalled, and the effect stays
  // registered until other code deals with it.
  if (!keepAlive) StartParticleWatch(key, root.get(), std::move(complete));
  start(root.get());
  return TransformOf(root);
}

// An empty key asks whether any registered effect is active. Entries whose object was destroyed
// count as inactive.
bool AnimatorManager::IsEffectActive(std::string_view key) const {
  const auto& effects = registry_->playingEffects;
  if (!key.empty()) {
    auto it = effects.find(std::string(key));
    return it != effects.end() && it->second && it->second->activeSelf();
  }
  return std::any_of(effects.begin(), effects.end(), [](const auto& e) { return e.second && e.second->activeSelf(); });
}

Animator* AnimatorManager::LoadAnimator(std::string_view bundle, std::string_view name) {
  // Destroyed animators go first: otherwise the lookup would return a dead entry, and `emplace`
  // would not overwrite it.
  std::erase_if(animators(), [](const auto& e) { return !e.second; });
  const std::string key = KeyOf(bundle, name);
  if (auto it = animators().find(key); it != animators().end()) return it->second.get();
  Transform* t = ResourceManager::LoadPrefab(bundle, name, nullptr);
  Animator* animator = t ? t->GetComponent<Animator>() : nullptr;
  if (animator) animators().emplace(key, animator);
  return animator;
}

Animator* AnimatorManager::ShowAnimator(std::string_view bundle, std::string_view name, Handle<CanvasGroup>& group) {
  Animator* animator = LoadAnimator(bundle, name);
  if (!animator)
    throw std::runtime_error("no animator in template '" + std::string(name) + "' of bundle '" + std::string(bundle) + "'");
  GameObject* go = animator->gameObject();
  group = go->GetComponent<CanvasGroup>();
  // Made transparent before activation so the old pose does not flash up; ShowNextFrame sets it
  // back to 1.
  if (group) group->alpha = 0;
  Handle<Animator> alive(animator);
  go->SetActive(true);
  // Activation runs the components' own code, which may destroy the object.
  if (!alive) throw std::runtime_error("the animator '" + std::string(name) + "' was destroyed as it woke");
  go->transform()->SetAsLastSibling();
  return animator;
}

Transform* AnimatorManager::FinishAnimatorPlay(Animator* animator, std::string_view name, Handle<CanvasGroup> group,
                                               const EffectFunction& start) {
  Handle<GameObject> go = animator->gameObject();
  // The template's name is also the name of the state to play. Time 0 starts it from the
  // beginning, which matters for a cached animator that has played before.
  animator->Play(name, -1, 0);
  AppRoutineHost()->StartRoutine(ShowNextFrame(std::move(group)), "ShowNextFrame");
  start(go.get());
  return TransformOf(go);
}

Transform* AnimatorManager::PlayAnimator(std::string_view bundle, std::string_view name, EffectFunction start,
                                         EffectFunction complete) {
  Handle<CanvasGroup> group;
  Animator* animator = ShowAnimator(bundle, name, group);
  if (auto* done = animator->gameObject()->GetComponent<AnimatorComplete>()) {
    // Replaces the function left by an earlier play of the same cached animator. Without an
    // AnimatorComplete component, `complete` is not called.
    done->onComplete = [target = Handle<Animator>(animator), complete = std::move(complete)] {
      complete(target ? target->gameObject() : nullptr);
    };
  }
  return FinishAnimatorPlay(animator, name, std::move(group), start);
}

Transform* AnimatorManager::PlayAnimator_Complete(std::string_view bundle, std::string_view name, EffectFunction start,
                                                  EffectFunction complete) {
  Handle<CanvasGroup> group;
  Handle<Animator> animator = ShowAnimator(bundle, name, group);
  // The routine can make its first check inside this call, and so run `complete` at once; hence
  // the handle and the test below.
  AppRoutineHost()->StartRoutine(AnimatorIsComplete(animator, std::move(complete)), "AnimatorIsComplete");
  if (!animator) return nullptr;  // its completion function destroyed it
  return FinishAnimatorPlay(animator.get(), name, std::move(group), start);
}

Routine AnimatorManager::AnimatorIsComplete(Handle<Animator> animator, EffectFunction complete) {
  if (!animator || !complete.IsSet()) co_return;
  for (;;) {
    if (!animator) co_return;
    // Normalized time counts passes through the state: 0.5 is halfway, 1 the end of the first
    // pass. Layer 0 alone is looked at.
    if (animator->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1) {
      complete(animator->gameObject());
      co_return;
    }
    co_await NextFrame();
  }
}

void AnimatorManager::StopAnimator(std::string_view key) {
  auto it = animators().find(std::string(key));
  // Hidden, not destroyed, so the cached animator can be shown again by the next play.
  if (it != animators().end() && it->second) it->second->gameObject()->SetActive(false);
}

// The message name "OnComplete" is the trigger that ends up in the function PlayAnimator stored;
// other names go to the base class.
bool AnimatorComplete::ReceiveMessage(std::string_view name, const std::any& arg) {
  if (name != "OnComplete") return Behaviour::ReceiveMessage(name, arg);
  OnComplete();
  return true;
}

void AnimatorComplete::OnEnable() { EnsureCanvasGroup(gameObject()); }

void Elf_AnimatorEventHandle::HandleEvent(const std::string& eventName) {
  handleEvent(eventName);
}

bool Elf_AnimatorEventHandle::ReceiveMessage(std::string_view name, const std::any& arg) {
  if (name != "HandleEvent") return Behaviour::ReceiveMessage(name, arg);
  // The pointer form of any_cast gives null instead of throwing, so an argument that is not a
  // std::string arrives as empty text.
  const auto* text = std::any_cast<std::string>(&arg);
  HandleEvent(text ? *text : std::string());
  return true;
}

// Has to run before templates that name these two components are built. Their JSON settings are
// ignored.
void RegisterAnimatorTemplateComponents() {
  ComponentFactory::Register("AnimatorComplete", [](GameObject& go, const nlohmann::json&) {
    go.AddComponent<AnimatorComplete>();
  });
  ComponentFactory::Register("Elf_AnimatorEventHandle", [](GameObject& go, const nlohmann::json&) {
    go.AddComponent<Elf_AnimatorEventHandle>();
  });
}

}  // namespace hestrel
