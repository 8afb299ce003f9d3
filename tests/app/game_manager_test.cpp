/*
 * Runs start-up, module loading and bundle signature checks against real files in a temporary
 * directory. The fixture points the client's folders there, Package() writes a small packaged
 * lobby, GameManager::Start() begins the work, and the routines advance as frames are run, so most
 * expectations hold after a given number of frames. Results are read back from the data folder,
 * the bundle maps, the captured log and, through Eval(), the Lua globals the scripts set. The
 * managers and settings are process-wide, so each start goes through Restart() and each test ends
 * by resetting them. ModuleTest builds on a finished start and adds a downloaded module.
 */
#include "app/game_manager.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

#include "app/asset_list.h"
#include "app/bundle_guard.h"
#include "app/game_manager_bindings.h"
#include "app/resource_manager.h"
#include "base/app_const.h"
#include "base/encryption_file.h"
#include "base/util.h"
#include "runtime/core/game_object.h"
#include "script_host/exported_classes.h"
#include "script_host/lua_file_utils.h"
#include "script_host/lua_manager.h"
#include "support/bundle_maker.h"
#include "support/client_folders.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

namespace fs = std::filesystem;

TEST(AssetList, ParsesEntriesAsTheBuildToolsWriteThem) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> want;
    // Only the last row, with the [Encryption] header, sets this; the others rely on the default.
    bool encrypted = false;
  };
  // In the first row the key keeps the blank before '=' while the value " x , y " comes out as
  // "x". The second row shows that commas alone do not cut a value, and that a line with two '='
  // signs, or with none, gives no entry.
  const Case cases[] = {
      {"[Assets]\na.u3d=1\nb.u3d = x , y \n", {{"a.u3d", "1"}, {"b.u3d ", "x"}}},
      {"a.u3d=x,y,z\na=b=c\n\nno equals\n", {{"a.u3d", "x,y,z"}}},
      {"a.u3d=1\r\nb.u3d=2\r\n", {{"a.u3d", "1"}, {"b.u3d", "2"}}},  // "\r" trimmed off the value
      {"k\r=1\n", {{"k\r", "1"}}},                                    // but kept on the key
      {"a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},                  // first place, last value
      {"[Encryption]\nx.u3d=1", {{"x.u3d", "1"}}, true},
  };
  for (const Case& c : cases) {
    const AssetList list = ParseAssetList(c.text);
    EXPECT_EQ(list.entries, c.want) << c.text;
    EXPECT_EQ(list.encrypted, c.encrypted) << c.text;
  }
}

// A packaged folder ("pkg") and a data folder under a temporary directory,
// a script host on its own object, and frames to run the routines.
class GameManagerTest : public test::WorldTest {
 protected:
  // The bindings are registered and the folders switched before Restart() creates the script host,
  // so the host comes up with both in place.
  void SetUp() override {
    AddClassRegistration(RegisterGameManagerBindings);
    saved_ = test::EnterClientFolders(dir_);
    Restart();
  }
  // Tears down in the order Restart() uses, the script host before the loader. The saved folders
  // are put back last, when the objects that worked in the temporary ones are gone.
  void TearDown() override {
    GameManager::ResetForTest();
    ResourceManager::ResetForTest();
    AssetStore::Reset();
    if (host_) DestroyImmediate(host_->gameObject());
    LuaLoader::Destroy();
    test::LeaveClientFolders(saved_);
  }

  // A new start of the client over the same folders.
  void Restart() {
    GameManager::ResetForTest();
    ResourceManager::ResetForTest();
    AssetStore::Reset();
    // Null on the first call, from SetUp(). Later calls destroy the previous host at once, so it
    // is gone before its successor is created below.
    if (host_) DestroyImmediate(host_->gameObject());
    LuaLoader::Destroy();
    // A static flag outlives the host. Cleared here, a true seen later can only come from the new
    // start.
    LuaManager::isStartOk = false;
    host_ = GameObject::Create("GameManager")->AddComponent<LuaManager>();
  }

  // Without an argument this is the folder itself.
  fs::path Pkg(const std::string& rel = {}) const { return dir_.path() / "pkg" / rel; }
  // Asks Util for the data path on each call, so it follows the folders set up by the fixture.
  fs::path Data(const std::string& rel = {}) const { return fs::path(Util::dataPath()) / rel; }
  // Binary mode keeps line ends as given, which matters for the stamp comparison. The temporary
  // stream closes at the end of its statement, so the file is complete on return.
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so a comparison with expected text fails instead of
  // throwing.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Calls and Beats are globals so that Eval() can read them from another chunk. Beats stays nil
  // until the first OnUpdate.
  static constexpr const char* kMain = R"(
    Calls = {}
    local Main = {}
    function Main.Init() Calls[#Calls + 1] = 'Init' end
    function Main.Start() Calls[#Calls + 1] = 'Start' end
    function OnUpdate() Beats = (Beats or 0) + 1 end
    return Main)";

  // The packaged lobby: its list, a script bundle and an art bundle.
  void Package(const std::string& extraList = {}) {
    // Touches the package folder alone; the data folder is left for the start to fill. extraList
    // is appended after the two real entries and must bring its own line ends.
    Write(Pkg("AssetsList.ini"), "[Assets]\nlobby_lua.u3d=1\nart.u3d=1\n" + extraList);
    test::WriteBundle(Pkg("lobby_lua.u3d"), {{"assets/lobby_lua/main.lua", kMain}});
    test::WriteBundle(Pkg("art.u3d"), {{"hello.txt", "hello"}});
  }

  // tostring of the chunk's first result ("nil" for none), or "error: ...".
  std::string Eval(const std::string& code) {
    // Runs on the host's own Lua state, so it sees the globals of the scripts under test.
    lua_State* L = host_->state();
    const int top = lua_gettop(L);
    std::string out;
    // Either failure leaves its message on top of the stack, and || skips the call when the chunk
    // did not compile. Exactly one result is requested, so a chunk that returns nothing yields
    // nil.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    } else {
      lua_getglobal(L, "tostring");
      // Moves tostring below the value, giving lua_call the function first and then its argument.
      // This way nil and booleans also become text, which lua_tostring alone would not give.
      lua_insert(L, -2);
      lua_call(L, 1, 1);
      out = lua_tostring(L, -1);
    }
    // Restores the stack height on both paths. It comes after the copy into out, because Lua may
    // free a string once it is off the stack.
    lua_settop(L, top);
    return out;
  }

  // Counts subfolders too. The iterator throws if the data folder does not exist, so call this
  // once something has created it.
  int DataFiles() const {
    int n = 0;
    for (auto& e : fs::recursive_directory_iterator(Data()))
      if (e.is_regular_file()) ++n;
    return n;
  }

  test::TempDir dir_;
  ApplicationPaths saved_;
  // A borrowed pointer: the component belongs to its game object, which Restart() and TearDown()
  // destroy.
  LuaManager* host_ = nullptr;
};

// Samples the file and bundle counts after each frame, then checks the differences, so a burst of
// work in a single frame shows up even if the end result is right.
TEST_F(GameManagerTest, FirstRunCopiesOneFilePerFrameLoadsOneBundlePerFrameStampsAndStarts) {
  Package();
  GameManager::Start();
  EXPECT_EQ(DataFiles(), 1);  // the list, in the routine's first step
  // Seeded with the count right after Start(), so the first frame's copy is measured too. bundles
  // has no such sample, and its comparison begins with the second frame.
  std::vector<int> files{DataFiles()};
  std::vector<std::size_t> bundles;
  for (int i = 0; i < 10; ++i) {
    frames.Frame();
    files.push_back(DataFiles());
    bundles.push_back(ResourceManager::CommonBundles.size());
  }
  // The list, two bundles and the stamp bring the count to 4, but no two may land in the same
  // frame. Equal neighbours are fine: a frame may write nothing.
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LE(files[i] - files[i - 1], 1) << "frame " << i;
  // These sizes are unsigned, so a map that shrank would wrap to a huge difference and fail as
  // well.
  for (std::size_t i = 1; i < bundles.size(); ++i) EXPECT_LE(bundles[i] - bundles[i - 1], 1u) << "frame " << i;
  EXPECT_EQ(Read(Data("buildtime.txt")), std::string(ResBuildTime::BuildTime));
  EXPECT_EQ(ResourceManager::CommonBundles.count("art"), 1u);
  EXPECT_EQ(ResourceManager::CommonBundles.count("lobby_lua"), 0u);  // read into the script map
  EXPECT_TRUE(LuaManager::isStartOk);
  EXPECT_EQ(GameManager::startError, std::string());
  EXPECT_EQ(Eval("return table.concat(Calls, ',')"), "Init,Start");
  frames.Frames(2);
  // Beats is set by OnUpdate alone, so any value other than nil proves that the script is being
  // ticked.
  EXPECT_NE(Eval("return Beats"), "nil");
}

// The data folder holds an art bundle reading "old" and the package one reading "hello", so the
// text loaded after the start tells whether the copy took place.
TEST_F(GameManagerTest, StampDecidesTheCopy) {
  Package();
  struct Case {
    const char* name;
    std::optional<std::string> stamp;
    bool debug;
    bool copies;
    const char* stampAfter;
  };
  // A named string, because the rows below keep pointers into it through c_str().
  const std::string stamp(ResBuildTime::BuildTime);
  // The stamp must match exactly: one extra "\n" already counts as different. Debug mode copies
  // even when the stamps are equal.
  const Case cases[] = {
      {"missing", std::nullopt, false, true, stamp.c_str()},
      {"equal", stamp, false, false, stamp.c_str()},
      {"different", "2020-01-01", false, true, stamp.c_str()},
      {"with a line end", stamp + "\n", false, true, stamp.c_str()},
      {"debug mode", stamp, true, true, stamp.c_str()},
  };
  for (const Case& c : cases) {
    // Drops the bundles of the previous row before their files are removed and rewritten below.
    Restart();
    fs::remove_all(Data());
    fs::create_directories(Data());
    Write(Data("AssetsList.ini"), "[Assets]\nart.u3d=1\n");
    test::WriteBundle(Data("art.u3d"), {{"hello.txt", "old"}});
    // The "missing" row writes no stamp file at all, which is not the same as an empty one.
    if (c.stamp) Write(Data("buildtime.txt"), *c.stamp);
    AppConst::Get().DebugMode = c.debug;
    GameManager::Start();
    frames.Frames(12);
    auto* hello = ResourceManager::LoadAsset<TextAsset>("art", "hello");
    ASSERT_NE(hello, nullptr) << c.name;
    EXPECT_EQ(hello->text(), c.copies ? "hello" : "old") << c.name;
    EXPECT_EQ(Read(Data("buildtime.txt")), c.stampAfter) << c.name;
  }
  // The last row leaves this on, and the setting is shared by the whole process.
  AppConst::Get().DebugMode = false;
}

// Main.lua lies as a loose file in the folder both script roots name. The package is written as
// well, so an empty data folder at the end means it was left alone, not that there was nothing to
// copy.
TEST_F(GameManagerTest, PackagedResourcesModeStartsTheScriptsWithoutCopyingOrLoading) {
  Package();
  Write(dir_.path() / "lua" / "Main.lua", kMain);
  AppConst::Get().UseResourcesLoad = true;
  AppConst::Get().LuaBundleMode = false;
  AppConst::Get().ClientLuaRoot = (dir_.path() / "lua").string();
  AppConst::Get().FrameworkRoot = (dir_.path() / "lua").string();
  // Comes after the settings, so that the new host is created under them.
  Restart();
  GameManager::Start();
  EXPECT_EQ(Eval("return table.concat(Calls, ',')"), "Init,Start");  // at once
  // Gives a copy or load that should not have begun some frames to show itself before its absence
  // is checked.
  frames.Frames(5);
  EXPECT_FALSE(fs::exists(Data("AssetsList.ini")));
  EXPECT_TRUE(ResourceManager::CommonBundles.empty());
}

// Two entries fail in different ways: gone.u3d is listed but does not exist, and locked.u3d exists
// as a directory. Both count towards the "2 packaged file(s)" in the log.
TEST_F(GameManagerTest, APartialCopyIsReportedAndNotStamped) {
  Package("gone.u3d=1\n");
  fs::create_directories(Pkg("locked.u3d"));  // a folder: unreadable as a file
  // Appends to the list Package() wrote, so the valid entries and gone.u3d stay in it.
  Write(Pkg("AssetsList.ini"), Read(Pkg("AssetsList.ini")) + "locked.u3d=1\n");
  GameManager::Start();
  frames.Frames(14);
  EXPECT_EQ(log.Count("本地文件不存在 " + Util::wwwPath() + "gone.u3d"), 1);
  EXPECT_EQ(log.Count("2 packaged file(s) were not copied"), 1);
  // With no stamp the next start takes the "missing" case of StampDecidesTheCopy and copies again.
  EXPECT_FALSE(fs::exists(Data("buildtime.txt")));
  EXPECT_TRUE(LuaManager::isStartOk);  // what was copied still runs
}

// Without a signing key the copies the start made are the package's own, unread;
// one a download rewrote since is not, and the log says so.
TEST_F(GameManagerTest, ALobbyBundleRewrittenAfterTheCopyIsNoLongerThePackagesOwn) {
  Package();
  GameManager::Start();
  frames.Frames(10);
  ASSERT_TRUE(LuaManager::isStartOk);
  const char* kWarning = "are not verified: no signing key is set";
  bool reloaded = false;
  GameManager::Inst()->ReloadHallAssetBundles([&] { reloaded = true; });
  frames.Frames(6);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(log.Count(kWarning), 0) << "the start-up's own copies";
  // Same name, new bytes: the next reload has to notice the change and still load the bundle.
  test::WriteBundle(Data("art.u3d"), {{"hello.txt", "hello from a download"}});
  // Cleared so that the second ASSERT_TRUE waits on the second callback, not on the first one's
  // result.
  reloaded = false;
  GameManager::Inst()->ReloadHallAssetBundles([&] { reloaded = true; });
  frames.Frames(6);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(log.Count(kWarning), 1);
  EXPECT_EQ(ResourceManager::CommonBundles.count("art"), 1u) << "it loads all the same";
}

TEST_F(GameManagerTest, AListKeyThatClimbsOutIsNeverCopied) {
  Package("../outside.u3d=1\n");
  // Pkg() is dir/pkg, so the key "../outside.u3d" leads to this very file. Since the source
  // exists, its absence from the target means that the key was refused, not that nothing was
  // found.
  Write(dir_.path() / "outside.u3d", "x");
  GameManager::Start();
  frames.Frames(12);
  EXPECT_FALSE(fs::exists(Data("../outside.u3d")));
  EXPECT_EQ(log.Count("outside its folder"), 2);  // the copy and the load
}

// Init succeeds and Start raises, so the failure comes from the later of the two script calls. The
// same text must reach both the callback and startError.
TEST_F(GameManagerTest, ScriptStartFailuresAreReported) {
  std::string failure;
  GameManager::onStartFailed = [&](const std::string& e) { failure = e; };
  Write(Pkg("AssetsList.ini"), "[Assets]\nlobby_lua.u3d=1\n");
  test::WriteBundle(Pkg("lobby_lua.u3d"), {{"assets/lobby_lua/main.lua", "local M = {} function M.Init() end "
                                                                        "function M.Start() error('no start') end return M"}});
  GameManager::Start();
  frames.Frames(8);
  EXPECT_NE(failure.find("no start"), std::string::npos) << failure;
  EXPECT_NE(failure.find("Main\"]:1:"), std::string::npos) << failure;
  EXPECT_EQ(GameManager::startError, failure);
  EXPECT_FALSE(LuaManager::isStartOk);
}

// Starts from a running lobby and adds a module folder below the data folder, where downloaded
// files would lie.
class ModuleTest : public GameManagerTest {
 protected:
  void SetUp() override {
    GameManagerTest::SetUp();
    Package();
    GameManager::Start();
    frames.Frames(12);
    // A fatal failure here ends SetUp(), and gtest then skips the test body, so no module test
    // runs on a broken lobby.
    ASSERT_TRUE(LuaManager::isStartOk);
    // Two of the four entries are bundles that exist. notes.txt is no bundle, and none.u3d has no
    // file behind it.
    Write(Data("Fish/FishAssetsList.ini"), "[Assets]\nfish_lua.u3d=1\nfish.u3d=1\nnotes.txt=1\nnone.u3d=1\n");
    test::WriteBundle(Data("Fish/fish_lua.u3d"), {{"assets/fish_lua/fishgame.lua", "return 'fish game'"}});
    test::WriteBundle(Data("Fish/fish.u3d"), {{"a.txt", "fish"}});
  }
};

TEST_F(ModuleTest, LoadReportsOkOrNofileAndFillsTheModuleGeneration) {
  std::vector<std::string> reports;
  // Placed in the module generation (true), so the load below has an earlier module to drop.
  ResourceManager::AddBundle("old", AssetBundle::LoadFromMemory(test::MakeBundle({{"a.txt", "old"}})), true);
  GameManager::LoadGameModule("Fish", "Fish", [&](std::string r) { reports.push_back(r); });
  EXPECT_EQ(AppInfo::Get().moduleName, "Fish");
  EXPECT_TRUE(ResourceManager::GameBundles.empty());  // the old module went first
  frames.Frames(6);
  // The missing none.u3d is logged but does not turn the report into a failure.
  EXPECT_EQ(reports, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(ResourceManager::GameBundles.count("fish"), 1u);
  EXPECT_EQ(LuaLoader::inst->moduleZipMap.count("fishgame.lua"), 1u);
  EXPECT_EQ(log.Count("--游戏文件不存在:none.u3d"), 1);
  // The script map's key is "fishgame.lua", so require() must find it in spite of the capitals.
  EXPECT_EQ(Eval("return require('FishGame')"), "fish game");
  // With the module prefix, a lobby name reaches the module's bundle.
  EXPECT_EQ(ResourceManager::LoadAsset<TextAsset>("a", "a"), nullptr);

  // There is no Crab folder. The Fish bundles are dropped all the same, so a failed load leaves no
  // module in place.
  GameManager::LoadGameModule("Crab", "Crab", [&](std::string r) { reports.push_back(r); });
  frames.Frames(2);
  EXPECT_EQ(reports.back(), "nofile");
  EXPECT_EQ(log.Count("!!游戏目录不存在：Crab"), 1);
  EXPECT_TRUE(ResourceManager::GameBundles.empty());
}

// No frame runs between the two calls, so the first load is still under way when the second
// replaces it. Its caller is told "stopped" instead of being left without an answer.
TEST_F(ModuleTest, ANewerLoadStopsTheOlderAndEachCallerHearsOnce) {
  std::vector<std::string> first, second;
  GameManager::LoadGameModule("Fish", "Fish", [&](std::string r) { first.push_back(r); });
  GameManager::LoadGameModule("Fish", "Fish", [&](std::string r) { second.push_back(r); });
  frames.Frames(8);
  EXPECT_EQ(first, (std::vector<std::string>{"stopped"}));
  EXPECT_EQ(second, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(ResourceManager::GameBundles.size(), 1u);
}

TEST_F(ModuleTest, ScriptsLoadModulesAndReloadOrDropLobbyBundles) {
  host_->lua->DoString("Hestrel.GameManager.LoadGameModule('Fish', 'Fish', function(r) result = r end)", "=t");
  frames.Frames(6);
  EXPECT_EQ(Eval("return result"), "ok");

  // A lobby bundle with its name header, loaded by name, unloaded, reloaded.
  test::WriteBundle(Data("extra.u3d"), {{"e.txt", "extra"}}, EncryptionFile::NameHeader("extra.u3d"));
  // Asked for as 'Extra.u3d', found as "extra" and unloaded as 'extra': case and the suffix do not
  // matter to the name.
  host_->lua->DoString("Hestrel.GameManager.LoadHallAssetBundle({'Extra.u3d'}, function() loaded = true end)", "=t");
  frames.Frames(3);
  EXPECT_EQ(Eval("return loaded"), "true");
  EXPECT_NE(ResourceManager::LoadAsset<TextAsset>("extra", "e"), nullptr);
  host_->lua->DoString("Hestrel.GameManager.UnloadHallAssetBundle({'extra'})", "=t");
  EXPECT_EQ(ResourceManager::CommonBundles.count("extra"), 0u);

  host_->lua->DoString("Hestrel.GameManager.Inst:ReloadHallAssetBundles(function() reloaded = true end)", "=t");
  // The lobby map is emptied within the call; the frames that follow fill it again.
  EXPECT_TRUE(ResourceManager::CommonBundles.empty());
  frames.Frames(8);
  EXPECT_EQ(Eval("return reloaded"), "true");
  EXPECT_EQ(ResourceManager::CommonBundles.count("art"), 1u);
}

// Signs `folder`'s manifest the way hestrel-pack sign does, with a fresh
// key; gives the public key as the client's setting wants it.
std::string SignFolder(const fs::path& folder, const std::vector<std::string>& bundles) {
  // Null makes EVP_PKEY_keygen allocate the key. This function owns it and frees it once the
  // public half has been taken out.
  EVP_PKEY* raw = nullptr;
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(kctx);
  EVP_PKEY_keygen(kctx, &raw);
  EVP_PKEY_CTX_free(kctx);
  // Two lower-case digits per byte, zero-padded: byte 10 becomes "0a".
  auto hex = [](const unsigned char* p, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += fmt::format("{:02x}", p[i]);
    return out;
  };
  std::string manifest;
  for (const std::string& b : bundles) {
    // Digests are taken from the files on disk, so the bundles must be written before this is
    // called.
    std::ifstream in(folder / b, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    // One line per bundle: 64 hex digits, two spaces and the file name, the layout sha256sum
    // prints.
    manifest += hex(md, n) + "  " + b + "\n";
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char sig[64];
  // Goes in as the buffer size and comes back as the length written, 64 for Ed25519.
  std::size_t ns = sizeof sig;
  // The digest argument has to be null: Ed25519 does its own hashing and signs the whole message
  // in one EVP_DigestSign call.
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, raw);
  EVP_DigestSign(ctx, sig, &ns, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size());
  EVP_MD_CTX_free(ctx);
  unsigned char pub[32];
  std::size_t np = sizeof pub;
  EVP_PKEY_get_raw_public_key(raw, pub, &np);
  EVP_PKEY_free(raw);
  // Written byte for byte as signed, since any change to the text would void the signature.
  std::ofstream(folder / "bundles.manifest", std::ios::binary) << manifest;
  std::ofstream(folder / "bundles.manifest.sig", std::ios::binary) << hex(sig, ns) << "\n";
  return hex(pub, np);
}

// Loads the same module three times: as signed, with one bundle altered afterwards, and with a
// manifest signed by a different key.
TEST_F(ModuleTest, WithASigningKeyDownloadedBundlesMustMatchTheSignedManifest) {
  BundleGuard::SigningKey() = SignFolder(Data("Fish"), {"fish.u3d", "fish_lua.u3d"});
  std::vector<std::string> reports;
  // Each call appends one report, so the three loads must leave three entries at the end.
  auto load = [&] {
    GameManager::LoadGameModule("Fish", "Fish", [&](std::string r) { reports.push_back(r); });
    frames.Frames(6);
  };
  load();
  EXPECT_EQ(ResourceManager::GameBundles.count("fish"), 1u);
  EXPECT_EQ(log.Count("Refused bundle"), 0);

  // Tampered after signing: refused with its reason, the rest still loads.
  test::WriteBundle(Data("Fish/fish.u3d"), {{"a.txt", "not what was signed"}});
  load();
  EXPECT_EQ(ResourceManager::GameBundles.count("fish"), 0u);
  EXPECT_EQ(log.Count("Refused bundle " + Data("Fish/fish.u3d").string() + ": its SHA-256 does not match"), 1);
  EXPECT_EQ(LuaLoader::inst->moduleZipMap.count("fishgame.lua"), 1u);

  // A manifest signed by another key proves nothing.
  SignFolder(Data("Fish"), {"fish.u3d", "fish_lua.u3d"});
  // The new public key was not stored, so the guard still holds the first one. The digests match
  // the files again, but the signature does not verify, and both bundles are refused, hence the
  // count of 2.
  load();
  EXPECT_EQ(log.Count("does not verify with the signing key"), 2);
  EXPECT_TRUE(ResourceManager::GameBundles.empty());
  // A refused bundle shows in the log and in the maps, not in the report.
  EXPECT_EQ(reports, (std::vector<std::string>{"ok", "ok", "ok"}));

  // The package's own bundles need no manifest.
  EXPECT_EQ(ResourceManager::CommonBundles.count("art"), 1u);
  // The key is process-wide; left set, it would apply to the tests that follow.
  BundleGuard::SigningKey().clear();
}

TEST_F(ModuleTest, WithoutAKeyDownloadedBundlesLoadAndTheLogSaysSoOnce) {
  // Two loads of two bundles each, but a single warning. The callback is null, which a caller may
  // pass when it needs no report.
  for (int i = 0; i < 2; ++i) {
    GameManager::LoadGameModule("Fish", "Fish", nullptr);
    frames.Frames(6);
  }
  EXPECT_EQ(ResourceManager::GameBundles.count("fish"), 1u);
  EXPECT_EQ(log.Count("are not verified: no signing key is set"), 1);
}

}  // namespace
}  // namespace hestrel
