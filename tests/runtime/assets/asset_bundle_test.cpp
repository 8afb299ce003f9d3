/*
 * Checks asset bundles, which are zip archives held in memory, from opening through typed loading
 * to unloading, together with object templates and the reader for audio headers. Tests pack
 * entries with MakeBundle, open them and load by name or path; an asset is made on its first load
 * and shared by later ones. Its lifetime depends on the bundle and on handles: unloading destroys
 * it or sets it loose in AssetStore, and UnloadUnusedAssets removes what no handle holds. Bad
 * input to a bundle gives null and a log line, whereas the audio reader raises.
 */
#include "runtime/assets/asset_bundle.h"

#include <gtest/gtest.h>

#include "runtime/assets/audio_header.h"
#include "runtime/assets/component_factory.h"
#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "support/bundle_maker.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

class AssetBundleTest : public test::WorldTest {
 protected:
  // Loose assets sit in static state that outlives a test. Clearing them here, before the
  // WorldTest base is torn down, keeps them out of the next test's loose_count.
  ~AssetBundleTest() override { AssetStore::Reset(); }

  // Returns null when the bytes are refused, which is why callers assert on the result before
  // using it.
  AssetBundle* Open(const test::BundleEntries& entries) {
    AssetBundle* b = AssetBundle::LoadFromMemory(test::MakeBundle(entries));
    if (b) b->set_name("test");
    return b;
  }

  // The order and the names matter. Two entries are called coin, the picture before the text, so a
  // lookup by bare name has a choice; the capital in Coin.png checks lower-casing; gold.mat refers
  // to its texture by bare name.
  const test::BundleEntries kMixed{
      {"assets/ui/Coin.png", test::MakePng(4, 2)},
      {"assets/text/coin.txt", "a coin"},
      {"assets/sound/click.wav", test::MakeWav(0.5)},
      {"assets/tables/rules.json", "{\"a\":1}"},
      {"assets/prefabs/panel.prefab", R"({"name":"Panel","children":[{"name":"Label"}]})"},
      {"assets/mat/gold.mat", R"({"shader":"UI/Default","color":[1,0.8,0],"mainTexture":"coin"})"},
  };
};

TEST_F(AssetBundleTest, ListsItsEntriesInLowerCaseAndFindsThemByNameOrPath) {
  AssetBundle* b = Open(kMixed);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetAllAssetNames().front(), "assets/ui/coin.png");
  EXPECT_TRUE(b->Contains("Coin"));
  EXPECT_TRUE(b->Contains("assets/TEXT/coin.txt"));
  EXPECT_FALSE(b->Contains("gold2"));
  EXPECT_EQ(AssetNameOf("UI/Icons/Coin.PNG"), "coin");
  // The name ends at the first dot, not the last, so a.b.c and a.png would both be found as a.
  EXPECT_EQ(AssetNameOf("a.b.c"), "a");
  EXPECT_EQ(AssetNameOf("x"), "x");
}

// A bare name goes through the entries of that name until one can give the kind asked for, so coin
// as text passes over the picture. A full path names a single entry, and asking it for another
// kind gives null.
TEST_F(AssetBundleTest, TypedLoadsGiveTheKindAskedForOrNone) {
  AssetBundle* b = Open(kMixed);
  ASSERT_NE(b, nullptr);
  struct Case {
    const char* name;
    AssetType type;
    const char* want;  // the asset's dynamic kind, or "" for none
  };
  const Case cases[] = {
      {"coin", AssetType::Any, "texture"},  // the first entry of that name
      {"coin", AssetType::Texture, "texture"},
      {"coin", AssetType::Sprite, "sprite"},
      {"coin", AssetType::Text, "text"},
      {"assets/ui/coin.png", AssetType::Text, ""},  // a path names one entry
      {"click", AssetType::AudioClip, "audio"},
      {"click", AssetType::Sprite, ""},
      {"rules", AssetType::Text, "text"},
      {"rules", AssetType::ObjectTemplate, ""},
      {"panel", AssetType::ObjectTemplate, "template"},
      {"gold", AssetType::Material, "material"},
      {"missing", AssetType::Any, ""},
  };
  for (const Case& c : cases) {
    Object* o = b->LoadAsset(c.name, c.type);
    // The first cast that fits decides, and an object of none of these kinds shows up as other
    // instead of passing for none.
    std::string got = !o                                    ? ""
                      : dynamic_cast<Sprite*>(o)            ? "sprite"
                      : dynamic_cast<Texture2D*>(o)         ? "texture"
                      : dynamic_cast<TextAsset*>(o)         ? "text"
                      : dynamic_cast<AudioClip*>(o)         ? "audio"
                      : dynamic_cast<ObjectTemplate*>(o)    ? "template"
                      : dynamic_cast<Material*>(o)          ? "material"
                                                            : "other";
    EXPECT_EQ(got, c.want) << c.name << " as " << static_cast<int>(c.type);
  }
  auto* sprite = b->LoadAsset<Sprite>("coin");
  ASSERT_NE(sprite, nullptr);
  // Sprite and texture come from the same entry and must share one texture object, or the picture
  // would be held twice.
  EXPECT_EQ(sprite->texture().get(), b->LoadAsset<Texture2D>("coin"));
  // The rectangle covers the whole 4 by 2 picture.
  EXPECT_EQ(sprite->rect().width, 4);
  EXPECT_EQ(sprite->rect().height, 2);
  EXPECT_FLOAT_EQ(b->LoadAsset<AudioClip>("click")->length(), 0.5f);
  EXPECT_EQ(b->LoadAsset<TextAsset>("coin")->text(), "a coin");
  auto* gold = b->LoadAsset<Material>("gold");
  EXPECT_EQ(gold->shader, "UI/Default");
  // The material's texture is found by name in its own bundle and is the same object as a direct
  // load gives.
  EXPECT_EQ(gold->mainTexture.get(), b->LoadAsset<Texture2D>("coin"));
}

// Unload(true) destroys the loaded assets with the bundle. Unload(false) hands them to the store
// as loose assets, which live for as long as a handle holds them.
TEST_F(AssetBundleTest, UnloadWithAssetsLeavesHandlesDestroyedWithoutThemLoose) {
  AssetBundle* b = Open(kMixed);
  ASSERT_NE(b, nullptr);
  Handle<Object> text = b->LoadAsset("coin", AssetType::Text);
  EXPECT_EQ(text.get(), b->LoadAsset("coin", AssetType::Text));  // made once
  Handle<AssetBundle> bundle = b;
  b->Unload(true);
  EXPECT_TRUE(text.destroyed());
  EXPECT_TRUE(bundle.destroyed());

  AssetBundle* again = Open(kMixed);
  Handle<Object> kept = again->LoadAsset("coin", AssetType::Sprite);
  again->Unload(false);
  ASSERT_TRUE(kept.alive());
  EXPECT_EQ(AssetStore::loose_count(), 2u);  // the sprite and its texture
  AssetStore::UnloadUnusedAssets();
  // One handle on the sprite is enough to keep its texture as well, as the sprite holds that
  // itself.
  EXPECT_TRUE(kept.alive());  // still held here
  kept = nullptr;
  AssetStore::UnloadUnusedAssets();
  // A single pass removes both: the texture goes along with the sprite that held it.
  EXPECT_EQ(AssetStore::loose_count(), 0u);
}

TEST_F(AssetBundleTest, UnusedAssetsOfAnOpenBundleGoAndLoadAgain) {
  AssetBundle* b = Open(kMixed);
  Handle<Object> held = b->LoadAsset("rules", AssetType::Text);
  b->LoadAsset("coin", AssetType::Sprite);
  // Three, not two: the rules text, the sprite and the texture made for it.
  EXPECT_EQ(b->loaded_count(), 3u);
  AssetStore::UnloadUnusedAssets();
  EXPECT_EQ(b->loaded_count(), 1u);
  EXPECT_TRUE(held.alive());
  // The bundle is still open, so an asset that was removed is read from its entry again.
  EXPECT_NE(b->LoadAsset<Sprite>("coin"), nullptr);
}

// The bundle has to forget an asset destroyed from outside, or the next load would hand out the
// dead one from its list.
TEST_F(AssetBundleTest, DestroyOfAnAssetDropsItAndTheNextLoadMakesANewOne) {
  AssetBundle* b = Open(kMixed);
  Handle<Object> text = b->LoadAsset("rules", AssetType::Text);
  Destroy(text.get());
  frames.Frame();
  EXPECT_TRUE(text.destroyed());
  // Destroy also takes scene objects, and an asset must not be reported as a wrong argument.
  EXPECT_EQ(log.Count(LogLevel::Error, "not a scene object"), 0);
  Object* fresh = b->LoadAsset("rules", AssetType::Text);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, text.get());
}

TEST_F(AssetBundleTest, BadInputGivesNoneAndALogLine) {
  test::TempDir dir;
  std::vector<std::uint8_t> good = test::MakeBundle(kMixed);
  // A zip keeps its directory at the end, so the first half has lost it and the bundle can't be
  // opened at all.
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> damaged = good;
  // A zip local header is 30 bytes, followed by the 18 characters of assets/ui/Coin.png; 12 more
  // land inside the picture's data. The directory stays whole, so the bundle opens and the fault
  // shows when the entry is read.
  damaged[30 + 18 + 12] ^= 0xFF;  // inside the first entry's bytes, past its local header
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // One entry whose path leaves the bundle's root refuses the whole bundle. In a/../../evil.txt
  // the first step up cancels a and the second climbs out, so looking at the start of a path is
  // not enough.
  const Case cases[] = {
      {"empty", {}},
      {"not a zip", {'h', 'e', 'l', 'l', 'o'}},
      {"truncated", truncated},
      {"climbs out", test::MakeBundle({{"../evil.txt", "x"}})},
      {"climbs out deeper", test::MakeBundle({{"a/../../evil.txt", "x"}})},
      {"absolute", test::MakeBundle({{"/etc/evil.txt", "x"}})},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes), nullptr) << c.what;
    EXPECT_EQ(log.Count(LogLevel::Error, "AssetBundle"), 1) << c.what;
  }
  EXPECT_EQ(AssetBundle::LoadFromFile((dir / "missing.u3d").string()), nullptr);
  EXPECT_TRUE(log.HasError("missing.u3d"));

  // A damaged entry is found when it is read.
  AssetBundle* b = AssetBundle::LoadFromMemory(damaged);
  ASSERT_NE(b, nullptr);
  log.Clear();
  EXPECT_EQ(b->LoadAsset("coin", AssetType::Texture), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "coin.png is damaged"), 1);
  // Entries that are not what their name says.
  AssetBundle* odd = Open({{"bad.png", "not a picture"}, {"bad.wav", "RIFF"}, {"bad.prefab", "{"}, {"bad.mat", "[1]"}});
  ASSERT_NE(odd, nullptr);
  for (AssetType t : {AssetType::Texture, AssetType::Sprite, AssetType::AudioClip, AssetType::ObjectTemplate,
                      AssetType::Material}) {
    EXPECT_EQ(odd->LoadAsset("bad", t), nullptr);
  }
  // Four entries give five lines, because bad.png is tried both as a texture and as a sprite.
  EXPECT_EQ(log.Count(LogLevel::Error, "can't be loaded"), 5);
}

// Requests report done on the following frame and not inside the call, so callers can't rely on a
// result straight away.
TEST_F(AssetBundleTest, AsynchronousRequestsAreDoneOnTheNextFrame) {
  auto request = AssetBundle::LoadFromMemoryAsync(test::MakeBundle(kMixed));
  EXPECT_FALSE(request->is_done());
  frames.Frame();
  ASSERT_TRUE(request->is_done());
  ASSERT_TRUE(request->assetBundle.alive());
  auto load = request->assetBundle->LoadAssetAsync("coin", AssetType::Sprite);
  EXPECT_FALSE(load->is_done());
  frames.Frame();
  EXPECT_TRUE(load->is_done());
  EXPECT_NE(dynamic_cast<Sprite*>(load->asset.get()), nullptr);

  auto failed = AssetBundle::LoadFromMemoryAsync({1, 2, 3});
  frames.Frame();
  // A failed request is done as well. Callers have to look at assetBundle, since is_done alone
  // does not mean success.
  EXPECT_TRUE(failed->is_done());
  EXPECT_FALSE(failed->assetBundle.alive());
}

struct Tagged : Behaviour {
  std::string TypeName() const override { return "Tagged"; }
  std::string label;
  bool awake_before_placed = false;
  // Compares local x with 0, so it tells something for objects placed elsewhere: the root at x = 1
  // reads false if it woke after placement. Label has no position, and its flag says nothing.
  void Awake() override { awake_before_placed = transform()->localPosition().x == 0; }
};

TEST_F(AssetBundleTest, ObjectTemplatesBuildTheirTreeThroughTheComponentFactory) {
  // The factory maps a type name to a function that adds the component and reads its own JSON
  // object; a missing label gives an empty string.
  ComponentFactory::Register("Tagged", [](GameObject& go, const nlohmann::json& p) {
    go.AddComponent<Tagged>()->label = p.value("label", "");
  });
  AssetBundle* b = Open({{"p.prefab", R"({
    "name": "Panel", "layer": "UI", "tag": "Player", "position": [1, 2, 3], "scale": [2, 2, 2],
    "components": [{"type": "Tagged", "label": "root"}, {"type": "NoSuchThing"}],
    "children": [{"name": "Off", "active": false}, {"name": "Label", "rotation": [0, 90, 0],
                  "components": [{"type": "Tagged", "label": "child"}]}]})"}});
  auto* t = b->LoadAsset<ObjectTemplate>("p");
  ASSERT_NE(t, nullptr);
  // An unknown component type does not stop the template from loading or building. It is skipped
  // with one warning per build, which is why the count is still 0 here and 1 after Instantiate.
  EXPECT_EQ(log.Count(LogLevel::Warning, "NoSuchThing"), 0);  // only when built
  GameObject* parent = GameObject::Create("Parent");
  parent->transform()->set_position({10, 0, 0});
  GameObject* go = t->Instantiate(parent->transform());
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->name(), "Panel");
  EXPECT_EQ(go->layer(), LayerMask::NameToLayer("UI"));
  EXPECT_EQ(go->tag(), "Player");
  EXPECT_EQ(go->transform()->parent(), parent->transform());
  EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 1);  // local placement kept
  // The parent stands at x = 10 and the local x of 1 is kept, which gives 11 in the world.
  EXPECT_FLOAT_EQ(go->transform()->position().x, 11);
  ASSERT_EQ(go->transform()->childCount(), 2);
  EXPECT_FALSE(go->transform()->GetChild(0)->gameObject()->activeSelf());
  GameObject* label = go->transform()->GetChild(1)->gameObject();
  ASSERT_NE(label->GetComponent<Tagged>(), nullptr);
  EXPECT_EQ(label->GetComponent<Tagged>()->label, "child");
  EXPECT_FALSE(go->GetComponent<Tagged>()->awake_before_placed);  // woke once placed
  EXPECT_EQ(log.Count(LogLevel::Warning, "NoSuchThing"), 1);
  // Two copies are two trees.
  EXPECT_NE(t->Instantiate(), go);
}

TEST(AudioHeader, ReadsWavAndOggLengthsAndRefusesOtherBytes) {
  EXPECT_FLOAT_EQ(ReadAudioHeader(test::MakeWav(1.25)).length, 1.25f);
  EXPECT_EQ(ReadAudioHeader(test::MakeWav(0.1)).frequency, 8000);
  // An Ogg Vorbis identification page, then a last page at 44100 samples.
  std::string ogg = std::string("OggS") + std::string(22, '\0') + std::string(1, '\x01') + std::string(1, '\x1e');
  // The identification packet is 7 + 4 + 1 + 4 + 14 = 30 bytes, which matches the 0x1e in the
  // segment table above. Explicit lengths are needed because the strings contain zero bytes.
  ogg += std::string("\x01vorbis", 7) + std::string(4, '\0') + std::string(1, '\x02');
  // The rate is stored low byte first: 44 ac 00 00 is 0xac44, or 44100.
  ogg += std::string("\x44\xac\x00\x00", 4) + std::string(14, '\0');
  // The eight bytes after the two skipped ones are the page's sample position. Length is that
  // position over the rate, 44100 / 44100 = 1 s, so the reader has to find the last page.
  std::string last = std::string("OggS") + std::string(2, '\0') + std::string("\x44\xac\x00\x00\x00\x00\x00\x00", 8) +
                     std::string(13, '\0');
  const AudioHeader h = ReadAudioHeader(ogg + last);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.frequency, 44100);
  EXPECT_FLOAT_EQ(h.length, 1.0f);
  // Empty input, a RIFF tag with no chunks, a bare Ogg tag and a WAV cut at 30 bytes all have to
  // raise instead of reading past their end.
  for (std::string bad : {std::string(), std::string("RIFF0000WAVE"), std::string("OggS"), test::MakeWav(1).substr(0, 30)})
    EXPECT_THROW(ReadAudioHeader(bad), std::invalid_argument) << bad.size();
}

}  // namespace
}  // namespace hestrel
