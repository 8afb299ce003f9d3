/*
 * Collects the folder's script bindings and template components in one call, so that a new UI
 * class becomes reachable from scripts by adding its line here.
 */
#include "ui/ui_classes.h"

#include "script_host/exported_classes.h"
#include "runtime/media/media_bindings.h"
#include "ui/action_manager_bindings.h"
#include "ui/animator_manager.h"
#include "ui/animator_manager_bindings.h"
#include "ui/number_roller_bindings.h"
#include "ui/pagers_bindings.h"
#include "ui/rich_text_bindings.h"
#include "ui/event_triggers_bindings.h"
#include "ui/grid_view_bindings.h"
#include "ui/recycling_list_bindings.h"
#include "ui/scroller_controller_bindings.h"
#include "ui/lobby_effects.h"
#include "ui/lobby_effects_bindings.h"
#include "ui/screen_adaptation.h"
#include "ui/screen_adaptation_bindings.h"
#include "ui/tween_handle_bindings.h"
#include "ui/ui_event_bindings.h"

namespace hestrel {

void AddUiClassRegistrations() {
  // These three calls run at once and deal with components, while the class bindings below are
  // only handed over.
  RegisterAnimatorTemplateComponents();
  RegisterLobbyTemplateComponents();
  RegisterScreenAdaptationTemplateComponents();
  // Each register function is passed by address and not called here; it needs a type registry,
  // which this function does not have. A binding left out of this list is not registered by this
  // call.
  AddClassRegistration(RegisterMediaBindings);
  AddClassRegistration(RegisterTweenHandleBindings);
  AddClassRegistration(RegisterActionManagerBindings);
  AddClassRegistration(RegisterRichTextBindings);
  AddClassRegistration(RegisterEventTriggerBindings);
  AddClassRegistration(RegisterUIEventBindings);
  AddClassRegistration(RegisterScreenAdaptationBindings);
  AddClassRegistration(RegisterNumberRollerBindings);
  AddClassRegistration(RegisterAnimatorManagerBindings);
  AddClassRegistration(RegisterGridViewBindings);
  AddClassRegistration(RegisterRecyclingListBindings);
  AddClassRegistration(RegisterScrollerControllerBindings);
  AddClassRegistration(RegisterPagerBindings);
  AddClassRegistration(RegisterDropdownGraphicBindings);
  AddClassRegistration(RegisterLobbyEffectsBindings);
}

}  // namespace hestrel
