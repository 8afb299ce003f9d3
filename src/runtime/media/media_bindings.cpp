/*
 * Registers the animator, its state info and the particle system with the script type registry.
 * Each chain ties a script-side name to a C++ member or a small lambda. The quoted names are what
 * scripts refer to, so renaming a C++ member leaves scripts working as long as the string stays
 * the same.
 */
#include "runtime/media/media_bindings.h"

#include "runtime/media/animator.h"
#include "runtime/media/particle_system.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

void RegisterMediaBindings(script::TypeRegistry& registry) {
  // The state's name is not registered as a field; scripts test it through IsName.
  registry.Class<AnimatorStateInfo>("Engine.AnimatorStateInfo")
      .Field("normalizedTime", &AnimatorStateInfo::normalizedTime)
      .Field("length", &AnimatorStateInfo::length)
      .Field("loop", &AnimatorStateInfo::loop)
      .Method("IsName", [](const AnimatorStateInfo& i, const std::string& n) { return i.IsName(n); });
  // Default arguments are not part of a member function's type, so Play is registered once per
  // argument count, and the shorter lambdas let C++ fill in layer -1 and time 0. The name lambdas
  // take a std::string that only has to live for the call, as the setters copy it into their maps.
  registry.Class<Animator>("Engine.Animator")
      .Base<Behaviour>()
      .Field("speed", &Animator::speed)
      .Property("layerCount", &Animator::layerCount)
      .Method("Play", [](Animator& a, const std::string& state) { a.Play(state); })
      .Method("Play", [](Animator& a, const std::string& state, int layer) { a.Play(state, layer); })
      .Method("Play", [](Animator& a, const std::string& state, int layer, float t) { a.Play(state, layer, t); })
      .Method("GetCurrentAnimatorStateInfo", [](const Animator& a, int layer) { return a.GetCurrentAnimatorStateInfo(layer); })
      .Method("SetFloat", [](Animator& a, const std::string& n, float v) { a.SetFloat(n, v); })
      .Method("GetFloat", [](const Animator& a, const std::string& n) { return a.GetFloat(n); })
      .Method("SetInteger", [](Animator& a, const std::string& n, int v) { a.SetInteger(n, v); })
      .Method("GetInteger", [](const Animator& a, const std::string& n) { return a.GetInteger(n); })
      .Method("SetBool", [](Animator& a, const std::string& n, bool v) { a.SetBool(n, v); })
      .Method("GetBool", [](const Animator& a, const std::string& n) { return a.GetBool(n); })
      .Method("SetTrigger", [](Animator& a, const std::string& n) { a.SetTrigger(n); })
      .Method("ResetTrigger", [](Animator& a, const std::string& n) { a.ResetTrigger(n); });
  // Play and Stop are bound directly as member pointers, while IsAlive and Clear go through
  // lambdas that call them without arguments.
  registry.Class<ParticleSystem>("Engine.ParticleSystem")
      .Base<Behaviour>()
      .Field("duration", &ParticleSystem::duration)
      .Field("loop", &ParticleSystem::loop)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isStopped", &ParticleSystem::isStopped)
      .Method<&ParticleSystem::Play>("Play")
      .Method<&ParticleSystem::Stop>("Stop")
      .Method("IsAlive", [](const ParticleSystem& p) { return p.IsAlive(); })
      .Method("Clear", [](ParticleSystem& p) { p.Clear(); });
}

}  // namespace hestrel
