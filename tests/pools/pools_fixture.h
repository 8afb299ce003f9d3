#pragma once

// A fresh world per test, templates with the parts the module variants touch,
// and pools made the way a scene makes them: settings first, then awake.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pools/bpl_spawn_pool.h"
#include "pools/by_spawn_pool.h"
#include "pools/dds_spawn_pool.h"
#include "pools/dgs_spawn_pool.h"
#include "runtime/core/game_object.h"
#include "runtime/media/animator.h"
#include "support/world_fixture.h"

namespace hestrel::pools::test {

// Stands for a module's scene component, found by its type name.
class NamedBehaviour : public Behaviour {
 public:
  explicit NamedBehaviour(std::string type) : type_(std::move(type)) {}
  std::string TypeName() const override { return type_; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

 private:
  std::string type_;
};

// Counts "OnSpawned" / "OnDespawned" and keeps the pool they came with.
class PoolMessages : public Behaviour {
 public:
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  int spawned = 0;
  int despawned = 0;
  SpawnPool* from = nullptr;

 protected:
  void Awake() override {
    OnMessage("OnSpawned", [this](const std::any& a) {
      ++spawned;
      from = std::any_cast<SpawnPool*>(a);
    });
    OnMessage("OnDespawned", [this](const std::any& a) {
      ++despawned;
      from = std::any_cast<SpawnPool*>(a);
    });
  }
};

class PoolTest : public hestrel::test::WorldTest {
 public:
  // A template "<name>" with a child "Body" (which hears the pool messages),
  // a second child "Fx", an animator and the module components.
  Transform* Template(const std::string& name = "Coin") {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<Animator>();
    for (const char* type : {"BY_FishAnimController", "BY_FishAction", "DDS_DObjectMonster", "DGS_DObjectMonster"})
      go->AddComponent<NamedBehaviour>(type);
    GameObject* body = GameObject::Create("Body");
    body->transform()->SetParent(go->transform(), false);
    body->AddComponent<PoolMessages>();
    GameObject* fx = GameObject::Create("Fx");
    fx->transform()->SetParent(go->transform(), false);
    return go->transform();
  }

  // A pool on a new object named `object`, set up before it wakes.
  template <class P>
  P* MakePool(const std::string& object, const std::function<void(P&)>& setup = {}) {
    GameObject* go = GameObject::Create(object);
    go->SetActive(false);
    auto* pool = go->AddComponent<P>();
    if (setup) setup(*pool);
    go->SetActive(true);
    return pool;
  }

  // A pool of module P on an object of a new name.
  template <class P>
  P* MakePoolFor(bool dontReparent = false) {
    return MakePool<P>("V" + std::to_string(++made_) + "Pool", [&](P& p) { p.dontReparent = dontReparent; });
  }

  static std::shared_ptr<PrefabPool> Option(Transform* prefab, const std::function<void(PrefabPool&)>& setup = {}) {
    auto option = std::make_shared<PrefabPool>();
    option->prefab = prefab;
    if (setup) setup(*option);
    return option;
  }

  static PoolMessages* Messages(Transform* inst) {
    return inst->Find("Body")->gameObject()->GetComponent<PoolMessages>();
  }

  // Lines logged at Info level that start with "SpawnPool".
  int StepLines() const {
    int n = 0;
    for (const auto& l : log.lines())
      if (l.level == LogLevel::Info && l.text.rfind("SpawnPool", 0) == 0) ++n;
    return n;
  }

 private:
  int made_ = 0;
};

}  // namespace hestrel::pools::test
