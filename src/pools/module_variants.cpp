/*
 * Supplies the steps that put an instance back into play or take it out, one pair for each module,
 * bundled with the module's settings in a PoolVariant. PrefabPool calls respawn only for an
 * instance taken from the waiting list, not for a new one, and despawn only on the variant path.
 * Each respawn must therefore also undo a plain despawn, which hides the whole object.
 */
#include "pools/module_variants.h"

#include <string_view>

#include "pools/pondrel_utils.h"
#include "runtime/core/game_object.h"
#include "runtime/media/animator.h"

namespace hestrel::pools {

namespace {

// The module's scene components are looked up by type name: they live in the
// game folders above this one.
void Enable(GameObject* go, std::string_view type, bool on) {
  // A component that is absent, or is no Behaviour, is skipped silently.
  if (auto* b = dynamic_cast<Behaviour*>(go->GetComponent(type))) b->set_enabled(on);
}

void EnableAnimator(GameObject* go, bool on) {
  if (auto* a = go->GetComponent<Animator>()) a->set_enabled(on);
}

void ActivateIfInactive(GameObject* go) {
  if (!go->activeSelf()) PondrelUtils::SetActive(go, true);
}

void SetBody(GameObject* go, bool on) {
  if (Transform* body = go->transform()->Find("Body")) PondrelUtils::SetActive(body->gameObject(), on);
}

void SetDirectChildren(GameObject* go, bool on) {
  for (Transform* child : go->transform()->children()) PondrelUtils::SetActive(child->gameObject(), on);
}

void FishRespawn(GameObject* go) {
  // FishDespawn hides only the body and leaves the root active, but a plain despawn or a preload
  // hides the root too.
  ActivateIfInactive(go);
  SetBody(go, true);
  EnableAnimator(go, true);
  Enable(go, "BY_FishAnimController", true);
  Enable(go, "BY_FishAction", true);
}

void FishDespawn(GameObject* go) {
  SetBody(go, false);
  EnableAnimator(go, false);
  Enable(go, "BY_FishAnimController", false);
  Enable(go, "BY_FishAction", false);
}

void TapRespawn(GameObject* go) {
  PondrelUtils::SetActive(go, true);
  Enable(go, "DDS_DObjectMonster", true);
}

void TapDespawn(GameObject* go) {
  PondrelUtils::SetActive(go, false);
  Enable(go, "DDS_DObjectMonster", false);
}

void ShootingRespawn(GameObject* go) {
  PondrelUtils::SetActive(go, true);
  EnableAnimator(go, true);
  Enable(go, "DGS_DObjectMonster", true);
}

void ShootingDespawn(GameObject* go) {
  PondrelUtils::SetActive(go, false);
  // Switched on again while the object is hidden, so they start with it at
  // its next activation.
  EnableAnimator(go, true);
  Enable(go, "DGS_DObjectMonster", true);
}

void AnimatorObjectRespawn(GameObject* go) {
  ActivateIfInactive(go);
  SetDirectChildren(go, true);
  if (auto* a = go->GetComponent<Animator>()) {
    a->set_enabled(true);
    // Set once the object, its children and the animator are all on again.
    a->SetTrigger("Replay");
  }
}

void AnimatorObjectDespawn(GameObject* go) {
  SetDirectChildren(go, false);
  EnableAnimator(go, false);
}

}  // namespace

// These constants are visible to other source files only because the header declares them extern;
// a const at namespace scope is otherwise local to its file.
const PoolVariant kFishingVariant{"BY_", Vector3(1000, 0, 0), false, &FishRespawn, &FishDespawn};
const PoolVariant kTapVariant{"DDS_", Vector3(1000, 0, 0), false, &TapRespawn, &TapDespawn};
const PoolVariant kShootingVariant{"DGS_", Vector3(1000, 0, 0), false, &ShootingRespawn, &ShootingDespawn};
const PoolVariant kFiveReelVariant{"BPL_", Vector3(10000, 0, 0), true, &AnimatorObjectRespawn,
                                   &AnimatorObjectDespawn};

}  // namespace hestrel::pools
