#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/math.h"

namespace hestrel {

// Keeps one global node across scene reloads: the first scene's copy is
// renamed, activated and kept; later scenes destroy their own copy.
class CheckGlobalNode : public Behaviour {
 public:
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void RemapReferences(const CloneMap& map) override;

  Handle<GameObject> GlobalNodePre;
  std::string GlobalObjName;
  Handle<GameObject> SplashFromLoadingToLogin;  // may be unset

 protected:
  void Start() override;
};

// Destroys its own object `Delay` seconds after it starts.
class DelayDestroy : public Behaviour {
 public:
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  float Delay = 1;

 protected:
  void Start() override;
};

// Turns its object about the world Y axis at 100 degrees a second.
class Rotate : public Behaviour {
 public:
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  Vector3 angle;

 protected:
  void Start() override;
  void Update() override;
};

// Lets a downloaded loading picture replace the packaged one: when the user
// folder holds `ImageName`, the target's raw image shows it at its own size.
class OnResetImageInUserPath : public Behaviour {
 public:
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void RemapReferences(const CloneMap& map) override { Target = map.Map(Target); }

  Handle<GameObject> Target;
  std::string ImageName = "loading.jpg";

 protected:
  void Start() override;
};

}  // namespace hestrel
