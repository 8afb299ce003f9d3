/*
 * Tests asset lookup, caching, asynchronous loading, prefabs and sound, first from C++ and then
 * from Lua. Bundles are built in memory and handed to ResourceManager::AddBundle, whose last
 * argument chooses the module (true) or lobby (false) generation. Asynchronous results and sound
 * time move on with the frames, so checks made before and after a frame differ on purpose. The
 * script fixtures stack on the C++ one: ResourceScript adds the bindings and a ready bundle,
 * ResourceRoutines a routine host.
 */
#include "app/resource_manager.h"

#include <gtest/gtest.h>

#include "app/resource_manager_bindings.h"
#include "app/sound_manager.h"
#include "app/sound_manager_bindings.h"
#include "base/app_const.h"
#include "runtime/assets/asset_bindings.h"
#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "script_host/lua_file_utils.h"
#include "support/bundle_maker.h"
#include "support/client_folders.h"
#include "support/script_test.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

class ResourceTest : public test::WorldTest {
 protected:
  void SetUp() override { saved_ = test::EnterClientFolders(dir_); }
  // The managers and the store are static, so bundles, sounds and cached assets would otherwise
  // carry over into the next test.
  void TearDown() override {
    ResourceManager::ResetForTest();
    SoundManager::ResetForTest();
    AssetStore::Reset();
    LuaLoader::Destroy();
    test::LeaveClientFolders(saved_);
  }

  static AssetBundle* Bundle(const test::BundleEntries& entries) {
    return AssetBundle::LoadFromMemory(test::MakeBundle(entries));
  }
  static std::string TextOf(Object* o) {
    auto* t = dynamic_cast<TextAsset*>(o);
    return t ? t->text() : "<none>";
  }

  test::TempDir dir_;
  ApplicationPaths saved_;
};

// "both" exists in the lobby and in the module, so its text shows which is asked first. "ui"
// exists under neither name and is reached by the prefix alone.
TEST_F(ResourceTest, LookupGoesLobbyThenModuleThenTheModulePrefixedBundle) {
  ResourceManager::AddBundle("both.u3d", Bundle({{"a.txt", "lobby"}}), false);
  ResourceManager::AddBundle("both", Bundle({{"a.txt", "module"}}), true);
  ResourceManager::AddBundle("onlygame", Bundle({{"a.txt", "game"}}), true);
  ResourceManager::AddBundle("fish_ui", Bundle({{"a.txt", "fish ui"}}), true);
  ResourceManager::AddBundle("hall_ui", Bundle({{"a.txt", "hall ui"}}), false);
  ResourceManager::AddBundle("Mixed", Bundle({{"a.txt", "mixed"}}), false);
  struct Case {
    const char* module;
    const char* bundle;
    const char* asset;
    const char* want;
  };
  // With module "Fish", "ui" is not found as such and is retried as "fish_ui"; with "Hall" the
  // same request ends in "hall_ui". A folder or extension in the asset name does not hinder the
  // match: "sub/a.bytes" finds a.txt.
  const Case cases[] = {
      {"Hall", "both", "a", "lobby"},
      {"Hall", "BOTH", "A.txt", "lobby"},  // bundle folded, asset by its name
      {"Hall", "onlygame", "a", "game"},
      {"Hall", "ui", "a", "hall ui"},  // the retry in "hall_ui"
      {"Fish", "ui", "sub/a.bytes", "fish ui"},
      {"Fish", "both", "missing", "<none>"},
      {"Hall", "mixed", "a", "mixed"},
      {"Hall", "nobundle", "a", "<none>"},
  };
  for (const Case& c : cases) {
    AppInfo::Get().moduleName = c.module;
    EXPECT_EQ(TextOf(ResourceManager::LoadAsset(c.bundle, c.asset)), c.want) << c.module << " " << c.bundle;
  }
  // The retry's result is cached under the prefixed name.
  EXPECT_EQ(ResourceManager::GameAssets.count(ResourceManager::CacheKey("fish_ui", "sub/a.bytes")), 1u);
}

// Both pairs join to "uiabg", so a key made by plain concatenation would return the first asset
// for the second request.
TEST_F(ResourceTest, CacheKeysOfDifferentPairsNeverCollide) {
  ResourceManager::AddBundle("ui", Bundle({{"abg.txt", "ui/abg"}}), false);
  ResourceManager::AddBundle("uia", Bundle({{"bg.txt", "uia/bg"}}), false);
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("ui", "abg")), "ui/abg");
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("uia", "bg")), "uia/bg");
}

TEST_F(ResourceTest, TypedLoadsAndTheCache) {
  AssetBundle* image = Bundle({{"icons/coin.png", test::MakePng(2, 2)}, {"names.txt", "x"}});
  ResourceManager::AddBundle("image", image, false);
  Sprite* sprite = ResourceManager::LoadAssetSprite("image", "coin");
  ASSERT_NE(sprite, nullptr);
  // The same pointer twice shows that the second load was served from the cache.
  EXPECT_EQ(ResourceManager::LoadAssetSprite("image", "coin"), sprite);
  EXPECT_EQ(ResourceManager::LoadAssetSprite("image", "names"), nullptr);
  EXPECT_EQ(ResourceManager::LoadAsset<AudioClip>("image", "coin"), nullptr);
  EXPECT_NE(ResourceManager::LoadAsset<Texture2D>("image", "coin"), nullptr);  // the cached sprite is no texture

  // Unloading destroys what the cache refers to; a new bundle serves again.
  Handle<Sprite> held = sprite;
  // The bundle was added as "image"; case and suffix are ignored here too.
  ResourceManager::UnloadBundle("IMAGE.u3d", false);
  EXPECT_TRUE(held.destroyed());
  // Null, not the destroyed sprite: the cache entry went with the bundle.
  EXPECT_EQ(ResourceManager::LoadAssetSprite("image", "coin"), nullptr);
  ResourceManager::AddBundle("image", Bundle({{"icons/coin.png", test::MakePng(2, 2)}}), false);
  Sprite* again = ResourceManager::LoadAssetSprite("image", "coin");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ResourceManager::LoadAssetSprite("image", "coin"), again);  // cached once more

  ResourceManager::AddBundle("game", Bundle({{"a.txt", "a"}}), true);
  // A handle, because the asset is destroyed below and a plain pointer could not tell.
  Handle<Object> gameAsset = ResourceManager::LoadAsset("game", "a");
  ResourceManager::UnloadGameAssetBundles();
  EXPECT_TRUE(gameAsset.destroyed());
  EXPECT_TRUE(ResourceManager::GameBundles.empty());
  EXPECT_TRUE(ResourceManager::GameAssets.empty());
  EXPECT_NE(ResourceManager::LoadAssetSprite("image", "coin"), nullptr);  // the lobby stays
}

TEST_F(ResourceTest, ScriptBundlesFeedTheScriptMapsAndKeepNoEntry) {
  // The script maps belong to the loader, so it has to exist before the bundle is added.
  LuaLoader::Create();
  AssetBundle* b = Bundle({{"assets/hall_lua/main.lua.bytes", "return 1"}});
  // Taken before AddBundle, which destroys the bundle; b must not be used after that call.
  Handle<AssetBundle> h = b;
  ResourceManager::AddBundle("hall_lua.u3d", b, false);
  EXPECT_TRUE(ResourceManager::CommonBundles.empty());
  EXPECT_TRUE(h.destroyed());  // read, then unloaded
  EXPECT_EQ(LuaLoader::inst->zipMap.size(), 1u);
}

TEST_F(ResourceTest, ResourcesLoadModeFindsNothing) {
  ResourceManager::AddBundle("b", Bundle({{"a.txt", "a"}}), false);
  AppConst::Get().UseResourcesLoad = true;
  EXPECT_EQ(ResourceManager::LoadAsset("b", "a"), nullptr);
  int calls = 0;
  // Adds 1 for a null result and 100 for an object, so a total of 1 means one call with nothing
  // found.
  ResourceManager::LoadAssetAsync("b", "a", [&](Object* o) { calls += o ? 100 : 1; });
  EXPECT_EQ(calls, 1);
}

TEST_F(ResourceTest, AsynchronousLoadsCallBackExactlyOnce) {
  ResourceManager::AddBundle("b", Bundle({{"a.txt", "a"}, {"c.txt", "c"}}), false);
  std::vector<std::string> got;
  ResourceManager::LoadAssetAsync("b", "a", [&](Object* o) { got.push_back(TextOf(o)); });
  EXPECT_TRUE(got.empty());  // the bundle's request is done next frame
  frames.Frames(3);
  EXPECT_EQ(got, (std::vector<std::string>{"a"}));
  // Cached now (asynchronous loads are cached): at once.
  ResourceManager::LoadAssetAsync("b", "a", [&](Object* o) { got.push_back(TextOf(o)); });
  EXPECT_EQ(got.size(), 2u);
  ResourceManager::LoadAssetAsync("b", "zzz", [&](Object* o) { got.push_back(TextOf(o)); });
  ResourceManager::LoadAssetAsync("nobundle", "a", [&](Object* o) { got.push_back(TextOf(o)); });
  EXPECT_EQ(got.back(), "<none>");  // no bundle: at once
  frames.Frames(3);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "a", "<none>", "<none>"}));

  std::vector<std::vector<std::string>> batches;
  auto record = [&](std::vector<Object*> results) {
    std::vector<std::string> texts;
    for (Object* o : results) texts.push_back(TextOf(o));
    batches.push_back(texts);
  };
  ResourceManager::LoadAssetsAsync("b", {"c", "missing", "a"}, record);
  frames.Frames(3);
  // An empty list calls back without a frame, and must still call back once.
  ResourceManager::LoadAssetsAsync("b", {}, record);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0], (std::vector<std::string>{"c", "<none>", "a"}));  // each at its name's place
  EXPECT_TRUE(batches[1].empty());
}

// The prefab calls itself "Panel" and sits at x = 5; the parent stands at x = 100, so the local
// and world positions can be told apart.
TEST_F(ResourceTest, LoadPrefabPlacesTheInstanceOrLogsItsError) {
  ResourceManager::AddBundle("ui", Bundle({{"panel.prefab", R"({"name":"Panel","position":[5,0,0]})"},
                                           {"notes.txt", "x"}}), false);
  GameObject* parent = GameObject::Create("Parent");
  parent->transform()->set_position({100, 0, 0});
  Transform* t = ResourceManager::LoadPrefab("ui", "Panel", parent->transform(), std::string("Node"), std::string("UI"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->gameObject()->name(), "Node");
  EXPECT_EQ(t->gameObject()->layer(), LayerMask::NameToLayer("UI"));
  EXPECT_EQ(t->parent(), parent->transform());
  // The prefab's position is taken relative to the parent, so x stays 5.
  EXPECT_FLOAT_EQ(t->localPosition().x, 5);
  Transform* plain = ResourceManager::LoadPrefab("ui", "panel", nullptr);
  ASSERT_NE(plain, nullptr);
  // Without a name argument the instance is called what the caller asked for, "panel", not "Panel"
  // as in the prefab.
  EXPECT_EQ(plain->gameObject()->name(), "panel");
  EXPECT_EQ(plain->parent(), nullptr);

  // An asset that is no prefab and one that does not exist fail alike: null and one error line.
  EXPECT_EQ(ResourceManager::LoadPrefab("ui", "notes", nullptr), nullptr);
  EXPECT_EQ(ResourceManager::LoadPrefab("ui", "gone", nullptr), nullptr);
  EXPECT_EQ(log.Count("[Error]--LoadPrefab error:ui--notes"), 1);
  EXPECT_EQ(log.Count("[Error]--LoadPrefab error:ui--gone"), 1);
}

TEST_F(ResourceTest, SoundKeepsTimeStateAndVolumes) {
  ResourceManager::AddBundle("sound", Bundle({{"bgm.wav", test::MakeWav(1.0)}, {"hit.wav", test::MakeWav(0.2)}}), false);
  SoundManager::PlayBacksound("bgm", true, "sound");
  AudioSource* music = SoundManager::_audio.get();
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_TRUE(music->loop);
  // Four frames of 0.3 s make 1.2 s, which in the looping 1.0 s clip leaves the position at 0.2 s.
  frames.set_step(0.3);
  frames.Frames(4);
  EXPECT_TRUE(music->isPlaying());  // looped past its end
  EXPECT_NEAR(music->time(), 0.2, 1e-3);
  music->Pause();
  frames.Frame();
  // A paused source keeps its position although the frame moved time on.
  EXPECT_NEAR(music->time(), 0.2, 1e-3);
  // An empty name stops the music and lets go of the clip.
  SoundManager::PlayBacksound("", false, "");
  EXPECT_FALSE(music->isPlaying());
  EXPECT_FALSE(music->clip.alive());

  SoundManager::PlaySound("hit", 0.5f, "sound");
  ASSERT_EQ(SoundManager::_effectAudio->oneShots().size(), 1u);
  frames.Frame();
  EXPECT_TRUE(SoundManager::_effectAudio->oneShots().empty());  // a 0.2 s clip is over
  SoundManager::PlaySound("nothing", 1, "sound");
  EXPECT_TRUE(SoundManager::_effectAudio->oneShots().empty());

  AudioSource* extra = SoundManager::PlayExtendSound("hit", 0.7f, "sound");
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(extra->isPlaying());  // the caller plays it
  EXPECT_FLOAT_EQ(extra->volume, 0.7f);
  EXPECT_EQ(SoundManager::PlayExtendSound("nothing", 1, "sound"), nullptr);
  // Reaches the shared effect source and the extended sources handed out earlier, but not the
  // music, which has a setter of its own.
  SoundManager::SetSoundVolume(0.25f);
  EXPECT_FLOAT_EQ(extra->volume, 0.25f);
  EXPECT_FLOAT_EQ(SoundManager::_effectAudio->volume, 0.25f);
  SoundManager::SetBackMusicVolume(0.5f);
  EXPECT_FLOAT_EQ(music->volume, 0.5f);

  // A source the manager did not create. Stopping it must leave it alone, which is checked after
  // the frame in which the manager's own source disappears.
  AudioSource* foreign = GameObject::Create("x")->AddComponent<AudioSource>();
  SoundManager::StopExtendSound(foreign);
  Handle<AudioSource> h = extra;
  SoundManager::StopExtendSound(extra);
  frames.Frame();
  EXPECT_TRUE(h.destroyed());
  EXPECT_NE(foreign->gameObject(), nullptr);
  EXPECT_TRUE(SoundManager::_effectAudios.empty());
}

class ResourceScript : public test::ScriptTest<ResourceTest> {
 protected:
  void SetUp() override {
    test::ScriptTest<ResourceTest>::SetUp();
    // The classes are registered before BindScript() and the helper chunks run after it, since
    // they use the bound names.
    script::RegisterEngineBindings(registry_);
    RegisterAssetBindings(registry_);
    RegisterResourceManagerBindings(registry_);
    RegisterSoundManagerBindings(registry_);
    BindScript();
    state_->DoString(test::kLuaCheck, "=helpers");
    state_->DoString("RM = Hestrel.ResourceManager", "=helpers");
    // One asset of each kind the scripts use: a text, a prefab and a 0.5 s sound.
    ResourceManager::AddBundle("b", Bundle({{"a.txt", "alpha"}, {"p.prefab", R"({"name":"P"})"},
                                            {"s.wav", test::MakeWav(0.5)}}), false);
  }
};

TEST_F(ResourceScript, ScriptsLoadSynchronouslyAsynchronouslyAndFromCoroutines) {
  EXPECT_EQ(Run("check('alpha', RM.LoadAsset('b', 'a').text) check(nil, RM.LoadAsset('b', 'none'))"), "");
  EXPECT_EQ(Run("local n = 0 RM.LoadAssets('b', {'a', 'none'}, function(list) n = n + 1 "
                "check('alpha', list[1].text) check(nil, list[2]) end) check(1, n)"),
            "");
  EXPECT_EQ(Run("local t = RM.LoadPrefab('b', 'p', nil, 'Named') check('Named', t.gameObject.name) "
                "check(nil, RM.LoadPrefab('b', 'a', nil))"),
            "");
  // calls and got are globals because the callback fires in a later frame and a separate chunk
  // checks them.
  EXPECT_EQ(Run("calls = 0 RM.LoadAssetAsync('b', 's', function(o) calls = calls + 1 got = o.length end)"), "");
  // Cached by the load above: at once.
  EXPECT_EQ(Run("local n = 0 RM.LoadAssetAsync('b', 'a', function(o) n = n + 1 end) check(1, n)"), "");
  // The coroutine is left suspended while its load is pending, so the callback arrives when its
  // caller is not running. The global co keeps it from being collected.
  EXPECT_EQ(Run("co = coroutine.create(function() RM.LoadAssetsAsync('b', {'a', 's'}, function(list) "
                "many = list[2].length end) coroutine.yield() end) assert(coroutine.resume(co))"),
            "");
  // No frame has run yet, so the load of 's' cannot have reported.
  EXPECT_EQ(Run("check(0, calls)"), "");
  frames.Frames(3);
  EXPECT_EQ(Run("check(1, calls) check(0.5, got) check(0.5, many)"), "");
  // A raising callback is logged, not thrown at the frame.
  EXPECT_EQ(Run("RM.LoadAssetAsync('b', 'a', function() error('cb failed') end)"), "");
  // Cached, so the callback and its error come within the call itself, yet the chunk that made the
  // call is not broken off.
  EXPECT_EQ(log.Count("cb failed"), 1);
  EXPECT_EQ(Run("local s = Hestrel.SoundManager.PlayExtendSound('s', 0.5, 'b') check(false, s.isPlaying) s:Play() "
                "check(true, s.isPlaying) Hestrel.SoundManager.StopExtendSound(s)"),
            "");
}

// Adds nothing to Behaviour; it exists to give the routines a component to run on.
class RoutineHost : public Behaviour {};

// One script author's round through the resource and sound managers, run as
// `body(tag)` from the main chunk, a plain coroutine and a routine. The
// asynchronous loads report into `got[tag]`; a routine waits for them itself.
class ResourceRoutines : public ResourceScript {
 protected:
  void SetUp() override {
    ResourceScript::SetUp();
    host_ = GameObject::Create("Host")->AddComponent<RoutineHost>();
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, host_);
    ASSERT_EQ(Run(kBody), "");
  }
  // The routines refer to the script state and the host, so they go before the base class takes
  // those down.
  void TearDown() override {
    routines_.reset();
    ResourceScript::TearDown();
  }

  // Each tag writes to its own table, so the three rounds cannot mistake each other's results.
  // many joins a length and a text: 0.5 and "alpha" give "0.5alpha". Only the 'Routine' round
  // yields, for at most five frames, so the other two run to the end in one go.
  static constexpr const char* kBody = R"lua(
    got = {}
    function body(tag)
      local mine = {}
      got[tag] = mine
      check('alpha', RM.LoadAsset('b', 'a').text)
      check(nil, RM.LoadAsset('b', 'none'))
      RM.LoadAssets('b', {'s', 'a'}, function(list) mine.many = list[1].length .. list[2].text end)
      local t = RM.LoadPrefab('b', 'p', nil, 'P' .. tag)
      check('P' .. tag, t.gameObject.name)
      RM.LoadAssetAsync('b', 's', function(o) mine.async = (mine.async or 0) + 1 mine.length = o.length end)
      RM.LoadAssetsAsync('b', {'a', 'none'}, function(list) mine.list = tostring(list[1].text) .. ',' .. tostring(list[2]) end)
      local s = Hestrel.SoundManager.PlayExtendSound('s', 0.5, 'b')
      s:Play()
      check(true, s.isPlaying)
      Hestrel.SoundManager.StopExtendSound(s)
      if tag == 'Routine' then
        -- A routine can wait for its own loads.
        for _ = 1, 5 do
          if mine.async and mine.list then break end
          YieldFrame()
        end
        check(1, mine.async)
        check('alpha,nil', mine.list)
      end
      mine.done = true
    end
  )lua";

  // Belongs to its game object; the fixture does not delete it.
  RoutineHost* host_ = nullptr;
  std::unique_ptr<script::ScriptRoutines> routines_;
};

TEST_F(ResourceRoutines, TheManagersFromTheMainChunkACoroutineAndARoutine) {
  EXPECT_EQ(Run("body('Main')"), "");
  // assert(ok, err) passes an error inside the coroutine on to Run(), since coroutine.resume
  // returns it instead of raising it.
  EXPECT_EQ(Run("local co = coroutine.create(body) local ok, err = coroutine.resume(co, 'Co') assert(ok, err)"), "");
  EXPECT_EQ(Run("StartRoutine(function() YieldFrame() body('Routine') end)"), "");
  // body() creates got[tag] first thing, so nil proves that it has not begun.
  EXPECT_EQ(Run("check(nil, got.Routine)"), "") << "the routine waits a frame first";
  // Covers the routine's first wait and its loads, as well as those the other two rounds left
  // pending.
  frames.Frames(6);
  for (const char* tag : {"Main", "Co", "Routine"}) {
    const std::string at = std::string("got.") + tag;
    // async counts the callbacks, so 1 rules out a load that reported twice as well as one that
    // never did.
    EXPECT_EQ(Run("check(true, " + at + ".done) check('0.5alpha', " + at + ".many) check(1, " + at +
                  ".async) check(0.5, " + at + ".length) check('alpha,nil', " + at + ".list)"),
              "")
        << tag;
  }
  EXPECT_EQ(log.Count(LogLevel::Error, "stack traceback"), 0) << "every round ran clean";
}

}  // namespace
}  // namespace hestrel
