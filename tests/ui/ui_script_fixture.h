#pragma once

// A world with the tween library at its defaults and a script state bound to
// the engine classes and this folder's classes, with the routine globals on
// a host object. `InEach` runs a chunk as a script author would: from the
// main chunk, from a plain coroutine and from a routine.

#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/assets/asset_bindings.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/scroll_rect.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toolkit_bindings.h"
#include "support/script_callers.h"
#include "support/script_test.h"
#include "support/tween_fixture.h"
#include "runtime/assets/asset_bindings.h"
#include "runtime/media/media_bindings.h"
#include "ui/action_manager_bindings.h"
#include "ui/animator_manager_bindings.h"
#include "ui/event_triggers_bindings.h"
#include "ui/grid_view_bindings.h"
#include "ui/recycling_list_bindings.h"
#include "ui/scroller_controller_bindings.h"
#include "ui/lobby_effects_bindings.h"
#include "ui/number_roller_bindings.h"
#include "ui/pagers_bindings.h"
#include "ui/rich_text_bindings.h"
#include "ui/screen_adaptation_bindings.h"
#include "ui/tween_handle_bindings.h"
#include "ui/ui_event_bindings.h"

namespace hestrel::test {

class RoutineHost : public Behaviour {};

class UiScriptTest : public ScriptTest<TweenTest> {
 protected:
  void SetUp() override {
    frames.set_step(0.25);
    // The client's built-in classes these members take, as the script host
    // registers them.
    script::RegisterEngineBindings(registry_);
    RegisterAssetBindings(registry_);
    RegisterToolkitBindings(registry_);
    RegisterTweenHandleBindings(registry_);
    RegisterActionManagerBindings(registry_);
    RegisterRichTextBindings(registry_);
    RegisterEventTriggerBindings(registry_);
    RegisterUIEventBindings(registry_);
    RegisterScreenAdaptationBindings(registry_);
    RegisterNumberRollerBindings(registry_);
    RegisterMediaBindings(registry_);
    RegisterAnimatorManagerBindings(registry_);
    RegisterGridViewBindings(registry_);
    RegisterRecyclingListBindings(registry_);
    RegisterScrollerControllerBindings(registry_);
    RegisterPagerBindings(registry_);
    RegisterDropdownGraphicBindings(registry_);
    RegisterLobbyEffectsBindings(registry_);
    BindScript();
    host_ = GameObject::Create("host")->AddComponent<RoutineHost>();
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, host_);
    ASSERT_EQ(Run(kLuaCheck), "");
    ASSERT_EQ(Run("got = {} function note(v) got[#got + 1] = tostring(v) end"), "");
    ASSERT_EQ(Run("T = Hestrel.TweenHandle V = Engine.Vector3 function find(n) return Engine.GameObject.Find(n).transform end"),
              "");
  }
  void TearDown() override {
    routines_.reset();
    Tweens::KillAll();  // lets go of the script functions before the state closes
    ScriptTest::TearDown();
  }

  // What the script passed to `note` since the last call, joined with spaces.
  std::string Notes() {
    EXPECT_EQ(Run("notes = table.concat(got, ' ') got = {}"), "");
    auto v = state_->CallFunction("rawget", std::vector<script::Value>{script::Value(state_->GetTable("_G")),
                                                                     script::Value(std::string("notes"))});
    const std::string* s = v && !v->empty() ? v->front().get_if<std::string>() : nullptr;
    return s ? *s : "?";
  }

  // The chunk run by `caller`; "" or the error.
  std::string RunAs(Caller caller, const std::string& chunk) { return test::RunAs(*state_, caller, chunk); }

  RoutineHost* host_ = nullptr;
  std::unique_ptr<script::ScriptRoutines> routines_;
};

}  // namespace hestrel::test
