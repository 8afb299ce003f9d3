#include <gtest/gtest.h>

#include "host_fixture.h"
#include "base/util_script_host.h"
#include "runtime/core/transform.h"
#include "runtime/gui/gui.h"
#include "runtime/script/convert.h"
#include "script_host/exported_classes.h"
#include "script_host/lua_callback.h"
#include "script_host/lua_cs_ref_display.h"

namespace hestrel::test {
namespace {

// What a folder adds through the registration entry point.
void RegisterTestClasses(script::TypeRegistry& registry) {
  registry.Class<script::StaticOnly>("Test.Probe").StaticMethod("Answer", [] { return 42; });
}

class LuaManagerBindingTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    AddClassRegistration(RegisterTestClasses);
  }

  // Hands a component to scripts as the global `name`.
  template <class T>
  void Expose(T* component, const char* name) {
    lua_State* L = manager->state();
    script::PushEngineObject(L, component, script::TypeIdOf<T>());
    lua_setglobal(L, name);
  }
};

TEST_F(LuaManagerBindingTest, RegisteredClassesReachScripts) {
  Start();
  EXPECT_EQ(Eval("return Test.Probe.Answer()"), "42");
  EXPECT_EQ(Eval("return type(LuaCallback)"), "table");
  EXPECT_EQ(Eval("return type(Engine.GameObject)"), "table");
  // The base folder's classes, and its hand-written entries.
  EXPECT_EQ(Eval("return type(Hestrel.ByteBuffer.New)"), "function");
  EXPECT_EQ(Eval("return type(Hestrel.Util.ParseIpFromHost)"), "function");
  EXPECT_EQ(Eval("return Hestrel.AppConst.ExtName"), ".u3d");
  EXPECT_EQ(Eval("return type(Hestrel.Util.Log)"), "function");
  EXPECT_EQ(Eval("return type(MessageCenter) .. type(MessageFunc) .. type(NotificationToLua)"),
            "tabletabletable");
}

TEST_F(LuaManagerBindingTest, DottedLookupsAndCalls) {
  Start();
  Eval("A = {B = {c = function(x) return x * 2, 'ok' end, boom = function() error('bad call') end}}");
  EXPECT_TRUE(LuaManager::GetFunction("A.B.c").IsAlive());
  EXPECT_FALSE(LuaManager::GetFunction("A.B.none").IsAlive());
  EXPECT_FALSE(LuaManager::GetFunction("A.B").IsAlive());
  EXPECT_TRUE(manager->GetTable("A.B").IsAlive());
  EXPECT_FALSE(manager->GetTable("A.none").IsAlive());

  const std::vector<script::Value> args = {script::Value(21.0)};
  const auto results = manager->CallFunction("A.B.c", args);
  ASSERT_TRUE(results.has_value());
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].number(), 42);
  EXPECT_EQ((*results)[1].get<std::string>(), "ok");
  EXPECT_EQ(manager->CallFunction("A.none", {}), std::nullopt);
  EXPECT_THROW(manager->CallFunction("A.B.boom", {}), script::ScriptError);
}

TEST_F(LuaManagerBindingTest, LookupsWithoutAHostGiveNothing) {
  Start();
  Eval("function F() end");
  world.reset();
  EXPECT_EQ(LuaManager::inst, nullptr);
  EXPECT_FALSE(LuaManager::GetFunction("F").IsAlive());
}

TEST_F(LuaManagerBindingTest, LuaCallbackCallsItsFunctionWithTheTransform) {
  Start();
  auto* holder = GameObject::Create("Effect");
  auto* callback = holder->AddComponent<LuaCallback>();
  callback->Call("ignored");  // no function yet: nothing happens
  Expose(callback, "cb");
  Eval("cb.func = function(t, state) got = tostring(t == tr) .. ':' .. state end");
  Expose(holder->transform(), "tr");
  EXPECT_TRUE(callback->func.IsAlive());
  callback->Call("play");
  EXPECT_EQ(Eval("return got"), "true:play");
  Eval("cb:Call('end')");
  EXPECT_EQ(Eval("return got"), "true:end");
  EXPECT_EQ(Eval("return cb == cb and cb.func ~= nil"), "true");
}

TEST_F(LuaManagerBindingTest, LuaCachedTableReleasesItsReferenceWithTheComponent) {
  Start();
  auto* holder = GameObject::Create("Cached");
  auto* cached = holder->AddComponent<LuaCachedTable>();
  const int before = manager->lua->RegistryRefCount();
  Eval("Kept = {}");
  cached->table = manager->GetTable("Kept");
  EXPECT_EQ(manager->lua->RegistryRefCount(), before + 1);
  DestroyImmediate(holder);
  EXPECT_EQ(manager->lua->RegistryRefCount(), before);
}

TEST_F(LuaManagerBindingTest, RefDisplayListsDestroyedObjectsScriptsStillHold) {
  Start();
  GUI::Reset();
  auto* overlay = GameObject::Create("Overlay")->AddComponent<LuaCSRefDisplay>();
  auto* held = GameObject::Create("Held");
  Expose(held->AddComponent<LuaCallback>(), "kept");
  world->Step(1.0 / 30);
  EXPECT_TRUE(GUI::draws().empty());

  DestroyImmediate(held);
  GUI::BeginFrame();
  world->Step(1.0 / 30);
  const auto& draws = GUI::draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].kind, GuiDraw::Kind::Texture);
  EXPECT_EQ(draws[0].rect, Rect(0, 0, 1000, 1000));
  EXPECT_EQ(draws[1].text, "LuaCallback : 1\n");
  EXPECT_EQ(draws[1].color, Color::black());
  EXPECT_EQ(draws[2].text, "GC");
  EXPECT_EQ(draws[2].rect, Rect(0, 300, 100, 40));
  EXPECT_EQ(draws[2].color, Color::white());
  EXPECT_EQ(Eval("return kept == nil"), "false");

  int collections = 0;
  UtilScriptHost::Set({nullptr, [&] { ++collections; }});
  GUI::QueueClick("GC");
  world->Step(1.0 / 30);
  UtilScriptHost::Set({});
  EXPECT_EQ(collections, 1);
  overlay->CheckDestoryOnly = false;
  GUI::BeginFrame();
  world->Step(1.0 / 30);
  EXPECT_NE(GUI::draws().at(1).text.find("LuaCallback : 1\n"), std::string::npos);
}

}  // namespace
}  // namespace hestrel::test
