#pragma once

// One-shot effects (particle templates) and animated interface pieces
// (templates with an animator), played by bundle and template name for the
// scripts: instances are placed, activated a frame later, watched until they
// are over, then handed to the completion function and destroyed. The
// waiting runs as routines of the main object. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/routine.h"
#include "ui/script_callback.h"

namespace hestrel {

class Animator;
class ParticleSystem;
class Transform;

// The start and completion functions: called with the effect's root or the
// animator's object.
using EffectFunction = ScriptCallback<GameObject*>;

class AnimatorManager {
 public:
  // The shared instance scripts use; they may replace it.
  static std::shared_ptr<AnimatorManager> inst;

  // Keys are the bundle name and the template name joined with nothing
  // between; a key is registered only when absent. The watchers hold the
  // maps, so a manager that scripts drop while its effects play is safe.
  struct Registry {
    std::map<std::string, Handle<Animator>> animators;
    std::map<std::string, Handle<GameObject>> playingEffects;
  };
  std::map<std::string, Handle<Animator>>& animators() { return registry_->animators; }
  std::map<std::string, Handle<GameObject>>& playingEffects() { return registry_->playingEffects; }

  // A new instance of the template at the scene root under its own name;
  // none (after the resource manager's log line) when it cannot be loaded.
  GameObject* LoadEffect(std::string_view bundle, std::string_view name);
  // The three plays throw std::runtime_error for a template that cannot be
  // loaded; nothing is registered then and no function is called.
  Transform* PlayEffect(std::string_view bundle, std::string_view name, EffectFunction start, EffectFunction complete);
  Transform* DDZPlayEffect(std::string_view bundle, std::string_view name, float waitSeconds, EffectFunction start,
                           EffectFunction complete);
  Transform* PlayEffectKeepAlive(std::string_view bundle, std::string_view name, EffectFunction start,
                                 EffectFunction complete, bool keepAlive);
  // With a key: that effect is registered, alive and active itself; with an
  // empty key: any registered effect is.
  bool IsEffectActive(std::string_view key) const;

  // The registered animator, else the animator of a new instance (registered
  // when it has one), else none.
  Animator* LoadAnimator(std::string_view bundle, std::string_view name);
  // Both throw std::runtime_error when there is no animator to play.
  Transform* PlayAnimator(std::string_view bundle, std::string_view name, EffectFunction start, EffectFunction complete);
  Transform* PlayAnimator_Complete(std::string_view bundle, std::string_view name, EffectFunction start,
                                   EffectFunction complete);
  // Polls layer 0 now and then each frame until its normalised time reaches
  // 1, then calls `complete` with the animator's object. Not started.
  Routine AnimatorIsComplete(Handle<Animator> animator, EffectFunction complete);
  // Deactivates the registered animator's object.
  void StopAnimator(std::string_view key);

 private:
  GameObject* PlaceEffect(std::string_view bundle, std::string_view name, bool deactivate, std::string& key);
  void StartParticleWatch(const std::string& key, GameObject* root, EffectFunction complete);
  Animator* ShowAnimator(std::string_view bundle, std::string_view name, Handle<class CanvasGroup>& group);
  Transform* FinishAnimatorPlay(Animator* animator, std::string_view name, Handle<class CanvasGroup> group,
                                const EffectFunction& start);

  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

// Turns an animation event of a clip ("OnComplete") into `onComplete`. When
// enabled it gives its object a canvas group that blocks no raycasts.
class AnimatorComplete : public Behaviour {
 public:
  std::string TypeName() const override { return "AnimatorComplete"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::function<void()> onComplete;

  void OnComplete() {
    if (onComplete) onComplete();
  }
  bool ReceiveMessage(std::string_view name, const std::any& arg) override;

 protected:
  void OnEnable() override;
};

// Passes the animation events "HandleEvent" of a clip on to a script
// function, with the event's string parameter as the event name.
class Elf_AnimatorEventHandle : public Behaviour {
 public:
  std::string TypeName() const override { return "Elf_AnimatorEventHandle"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  ScriptCallback<const std::string&> handleEvent;

  void SetHandleEventFun(ScriptCallback<const std::string&> fn) { handleEvent = std::move(fn); }
  void HandleEvent(const std::string& eventName);
  bool ReceiveMessage(std::string_view name, const std::any& arg) override;
};

// Adds AnimatorComplete and Elf_AnimatorEventHandle to the component
// factory, so object templates may carry them.
void RegisterAnimatorTemplateComponents();

}  // namespace hestrel
