/*
 * Chooses the component on each call, so routines started once the main component exists run on it
 * even if the fallback was made earlier.
 */
#include "app/routine_host.h"

#include <string>

#include "app/main.h"
#include "runtime/core/game_object.h"

namespace hestrel {

namespace {

class AppRoutines final : public Behaviour {
 public:
  std::string TypeName() const override { return "AppRoutines"; }
};

}  // namespace

Behaviour* AppRoutineHost() {
  if (Main* main = Main::Inst()) return main;
  // Kept between calls, so that repeated calls share one fallback object.
  static Handle<Behaviour> own;
  if (!own) {
    GameObject* go = GameObject::Create("AppRoutines");
    DontDestroyOnLoad(go);
    own = go->AddComponent<AppRoutines>();
  }
  return own.get();
}

}  // namespace hestrel
