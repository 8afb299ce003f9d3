#pragma once

#include <memory>

#include "runtime/core/component.h"
#include "runtime/script/script_state.h"

namespace hestrel::script {

// The per-frame script driver: a behaviour that raises the scripts' beats.
// Each frame it calls the globals OnUpdate(deltaTime, unscaledDeltaTime),
// OnLateUpdate() and, at every fixed step, OnFixedUpdate(fixedDeltaTime),
// each only when it is defined. A beat that fails is logged with its
// traceback and the frame goes on. It also frees the script references that
// other threads dropped.
class ScriptDriver : public hestrel::Behaviour {
 public:
  ScriptDriver() = default;
  explicit ScriptDriver(ScriptState* state) { Wire(state); }

  // The state whose beats it raises; null detaches it.
  void Wire(ScriptState* state);
  ScriptState* state() const { return Alive() ? state_ : nullptr; }
  std::string TypeName() const override { return "ScriptDriver"; }

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  bool Alive() const { return state_ && link_ && link_->L; }
  void Beat(const char* name, int nargs, double a = 0, double b = 0);

  ScriptState* state_ = nullptr;
  std::shared_ptr<detail::StateLink> link_;
};

}  // namespace hestrel::script
