#pragma once

namespace hestrel {

// The per-frame callbacks World keeps a list of behaviours for; the lists and
// each behaviour's place in them are indexed by it.
enum CallbackKind : int { kUpdateCallback, kLateUpdateCallback, kFixedUpdateCallback, kOnGUICallback, kCallbackKinds };

}  // namespace hestrel
