/*
 * Runs a Lua chunk that asks for a background scene change with a callback and then an immediate
 * one without, and checks the resulting scene, the callback count and the registry. The fixture
 * first plays start-up through to the hand-over.
 */
#include "app/scene_manager_bindings.h"

#include "app/scene_manager.h"
#include "startup_fixture.h"
#include "support/script_test.h"

namespace hestrel {
namespace {

class SceneManagerScript : public test::ScriptTest<test::StartupTest> {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    app::SceneManager::curSceneName.reset();
    RegisterSceneManagerBindings(registry_);
    BindScript();
    world.RegisterScene("Lobby", [] { GameObject::Create("lobby root"); });
    Scene s = Build();
    FrameOfHandOver(s);
    frames.Frame();
  }
  void TearDown() override {
    state_.reset();
    app::SceneManager::curSceneName.reset();
    ScriptTest::TearDown();
  }
};

TEST_F(SceneManagerScript, ChangeSceneCallsTheScriptBackOnce) {
  // Taken before the chunk runs, so a callback reference still held after the load shows up as a
  // difference in the final check.
  const int refs = state_->RegistryRefCount();
  state_->DoString(R"lua(
    calls = 0
    local sm = Hestrel.SceneManager.New()
    assert(sm ~= nil)
    Hestrel.SceneManager.ChangeScene('Lobby', true, function() calls = calls + 1 end)
    assert(Hestrel.SceneManager.GetCurSceneName() == 'Lobby')
    Hestrel.SceneManager.ChangeScene('Lobby', false, nil)
  )lua");
  frames.Frames(6);
  state_->DoString("assert(calls == 1, 'calls: ' .. calls)");
  EXPECT_EQ(world.active_scene_name(), "Lobby");
  EXPECT_EQ(state_->RegistryRefCount(), refs) << "the one-shot callback is released";
}

}  // namespace
}  // namespace hestrel
