#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"

namespace hestrel::pools {

// Hands an object placed in the shooting module's scene to the named pool
// when it starts: waiting (and hidden) when `despawnOnStart`, under the
// pool's node unless `doNotReparent`.
class DGS_PreRuntimePoolItem : public Behaviour {
 public:
  std::string TypeName() const override { return "DGS_PreRuntimePoolItem"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::string poolName;
  std::string prefabName;
  bool despawnOnStart = true;
  bool doNotReparent = false;

 protected:
  void Start() override;
};

}  // namespace hestrel::pools
