/*
 * Follows start-up from the splash to the running game and pins down the frame or the order in
 * which its steps fall. The splash shows a picture or a film, then activates the main object and
 * the game manager; a frame later main sets up the platform and runs the game manager's start
 * step. Tests lay the scene out with Build and alter it before the first frame; the last one loads
 * the client's own start scene instead and calls into the script host behind it.
 */
#include <fstream>
#include <iterator>
#include <regex>

#include "startup_fixture.h"

namespace hestrel {
namespace {

using StartupTest = test::StartupTest;
using test::Events;

TEST_F(StartupTest, SplashModeDecidesTheFrameOfTheHandOver) {
  struct Case {
    const char* name;
    int mode;
    double film_seconds;  // < 0: no film file
    std::int64_t frame;   // 0: never
  };
  // Frames of 1/30 s. Mode 1: the picture shows for the first frame. Mode 2:
  // the film's length, then two frame ends.
  const Case cases[] = {
      {"picture", 1, -1, 1},
      {"missing film ends at once", 2, -1, 2},
      {"one-second film", 2, 1.0, 32},
      {"other mode: the splash stays", 3, -1, 0},
      {"mode 0", 0, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // FrameOfHandOver drives the fixture's own world, so the loop below repeats it with this
    // world's driver and clock.
    World fresh;  // each case in a world of its own
    test::FrameDriver driver(fresh);
    AppConst::Get().splashMode = c.mode;
    // The folder is shared by the cases, so a film written for one would still be there for the
    // next.
    std::filesystem::remove(dir_.path() / "pkg" / "Logo.mp4");
    if (c.film_seconds >= 0) PutFilm(c.film_seconds);
    Scene s = Build();
    std::int64_t at = 0;
    for (int i = 0; i < 120 && !at; ++i) {
      driver.Frame();
      if (s.main->activeSelf()) at = fresh.time().frame_count;
    }
    // For the one-second film this is 30 frames of film and two frame ends, 32; a missing film
    // lasts no time and leaves just the 2.
    EXPECT_EQ(at, c.frame);
    EXPECT_EQ(s.gameManager->activeSelf(), c.frame != 0);
    EXPECT_FALSE(s.mainPic->activeSelf());  // shown for the splash, hidden at the hand-over
    if (c.mode == 2) {
      ASSERT_EQ(FilmPlayer::played().size(), 1u);
      EXPECT_EQ(FilmPlayer::played()[0].path, Application::streamingAssetsPath() + "/Logo.mp4");
      EXPECT_EQ(FilmPlayer::played()[0].mode, FullScreenMovieControlMode::Hidden);
      EXPECT_EQ(log.Count("FilmPlayer: no film"), c.film_seconds < 0 ? 1 : 0);
    }
    // The list of played films is static and outlives the case's world; without this the next film
    // case would find more than one entry.
    FilmPlayer::ResetForTest();
    LogFile::Stop();
    log.Clear();
  }
}

TEST_F(StartupTest, MainPictureIsShownDuringTheSplashFrame) {
  Scene s = Build();
  bool shown = false;
  // The picture is up after Start ran and before the frame's end.
  struct Watch : Behaviour {
    GameObject* pic = nullptr;
    bool* seen = nullptr;
    // Once true it stays true, because the picture is hidden again before the frame is over and
    // could not be seen from outside.
    void Update() override { *seen = *seen || pic->activeSelf(); }
  };
  auto* w = GameObject::Create("watch")->AddComponent<Watch>();
  w->pic = s.mainPic;
  w->seen = &shown;
  frames.Frame();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(s.mainPic->activeSelf());
  EXPECT_FALSE(Screen::multiTouchEnabled());
}

TEST_F(StartupTest, HandOverFadesTheSplashLayerInUnscaledTime) {
  Scene s = Build();
  // At a scale of 0 a fade in scaled time would never move, so the alpha checks further down would
  // fail.
  Time::set_timeScale(0);  // the fade must not care
  EXPECT_EQ(FrameOfHandOver(s), 1);
  const auto& fade = s.logo->crossFade();
  EXPECT_TRUE(fade.active);
  EXPECT_FLOAT_EQ(fade.target, 0);
  EXPECT_FLOAT_EQ(fade.duration, 1.5f);
  EXPECT_TRUE(fade.ignoreTimeScale);
  EXPECT_TRUE(s.fadeBg->GetComponent<Graphic>()->crossFade().active);  // the root's own graphic too
  EXPECT_FALSE(s.hiddenLogo->crossFade().active);  // inactive descendants are left alone
  EXPECT_FALSE(s.animated->activeSelf());          // animators are switched off

  frames.Frames(22);  // 22/30 s of the 1.5 s
  // 22/30 s is about 0.733 s, or 0.489 of the fade, so the alpha is near 0.511. The 30 frames
  // after that bring the total to 1.73 s, past the end.
  EXPECT_NEAR(s.logo->canvasAlpha(), 1 - (22.0 / 30) / 1.5, 1e-4);
  frames.Frames(30);
  EXPECT_FLOAT_EQ(s.logo->canvasAlpha(), 0);
  EXPECT_FALSE(s.logo->crossFade().active);
}

TEST_F(StartupTest, MissingFadeLayerEndsTheHandOverAfterTheActivations) {
  Scene s = Build();
  // Without a fade layer there is nothing to fade and no animator is looked for, so the spinner
  // stays on; the activations come earlier and still happen.
  s.splashComp->FadeBg = nullptr;
  s.splashComp->MainPic = nullptr;
  EXPECT_EQ(FrameOfHandOver(s), 1);
  EXPECT_TRUE(s.gameManager->activeSelf());
  EXPECT_FALSE(s.logo->crossFade().active);
  EXPECT_TRUE(s.animated->activeSelf());
}

TEST_F(StartupTest, MainStartsBeforeTheHostThenInitsThePlatformThenTheGameManagerOnce) {
  Scene s = Build();
  FrameOfHandOver(s);
  ASSERT_NE(Main::Inst(), nullptr);
  EXPECT_EQ(s.main->scene(), kDontDestroyOnLoadScene);  // kept across scene loads
  EXPECT_EQ(Events(), std::vector<std::string>{"host awake after main"});
  EXPECT_EQ(s.facade->init_count(), 0);  // start waits for the next frame
  frames.Frame();
  EXPECT_EQ(s.facade->init_count(), 1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"host awake after main", "game manager start"}));
  // Further frames must repeat nothing: neither the platform's set-up nor the start step.
  frames.Frames(5);
  EXPECT_EQ(s.facade->init_count(), 1);
  EXPECT_EQ(Events().size(), 2u);
}

TEST_F(StartupTest, WithoutThePlatformFacadeTheGameManagerIsNotStarted) {
  // Main's start step ends at the missing facade with an error, so the probe's awakening is the
  // only event.
  Scene s = Build(/*with_facade=*/false);
  FrameOfHandOver(s);
  frames.Frames(3);
  EXPECT_EQ(Events(), std::vector<std::string>{"host awake after main"});
  EXPECT_TRUE(log.HasError("no platform facade"));
}

std::string Slurp(const std::string& path) {
  // Read as binary so that line ends arrive unchanged; the checks below look for \r\n.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(StartupTest, MainWritesTheLogFileWhenLoggingIsOn) {
  Scene s = Build();
  FrameOfHandOver(s);
  Util::Log("after start");
  std::string text = Slurp(Application::persistentDataPath() + "/outLog.txt");
  // Looks for a line with an optional minus, one to four digits, a bar, a date and a time.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^-?\d{1,4}\|\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\r\n)"))) << text;
  EXPECT_TRUE(text.ends_with("\t[Log]after start\r\n")) << text;
}

TEST_F(StartupTest, NoLogFileWhenLoggingIsOff) {
  // Must be off before the hand-over, since the log is opened once main comes up.
  Util::hasLog = false;
  Scene s = Build();
  FrameOfHandOver(s);
  EXPECT_FALSE(std::filesystem::exists(Application::persistentDataPath() + "/outLog.txt"));
  EXPECT_NE(Main::Inst(), nullptr);
}

}  // namespace
}  // namespace hestrel

#include "app/start_scene.h"
#include "base/util_script_host.h"

namespace hestrel {
namespace {

TEST_F(StartupTest, TheClientStartSceneHandsOverToTheScriptHostWithTheClassesBound) {
  RegisterStartScenes(world);
  world.LoadScene(kStartSceneName);
  // The scene points the start step at the game manager; the probe stands in.
  GameManagerStart::Set([] { Events().push_back("game manager start"); });
  GameObject* main = nullptr;
  for (int i = 0; i < 3 && !main; ++i) {
    frames.Frame();
    main = GameObject::Find("Main");
  }
  ASSERT_NE(main, nullptr);
  ASSERT_NE(Main::Inst(), nullptr);
  frames.Frame();
  // This scene holds no HostProbe, so the start step leaves the only note.
  EXPECT_EQ(Events(), std::vector<std::string>{"game manager start"});
  ASSERT_NE(LuaManager::inst, nullptr);
  // Here the script host sits on the main object itself, not on a separate game manager as in
  // Build.
  ASSERT_EQ(LuaManager::hostObject(), main);
  lua_State* L = LuaManager::inst->state();
  ASSERT_NE(L, nullptr);
  const char* probe = R"lua(
    return Hestrel.AppConst.splashMode == 1 and AppInfo.GameName == 'zire' and Hestrel.Util.logPath ~= nil
      and MessageFunc ~= nil and MessageCenter.Post ~= nil and NotificationToLua.DelegateOnMenuBack ~= nil
      and Hestrel.SceneManager.GetCurSceneName() ~= nil
  )lua";
  // The chunk is compiled and run in two steps, so a syntax error and a runtime error fail at
  // different lines. Its single result is left on top of the stack and popped afterwards.
  ASSERT_EQ(luaL_loadstring(L, probe), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);

  // Util reaches the host's globals by name.
  ASSERT_EQ(luaL_dostring(L, R"lua(
    function add(a, b) return a + b, 'sum' end
    viaScript = Hestrel.Util.CallMethod('_G', 'add', {2, 3})
    missing = Hestrel.Util.CallMethod('_G', 'nope', {})
    Hestrel.Util.ClearMemory()
  )lua"), 0) << lua_tostring(L, -1);
  std::vector<script::Value> args{script::Value(1.0), script::Value(2.0)};
  // The same Lua function called from C++: 1 + 2 gives 3, and the second return value comes along
  // as well. A name that does not exist gives an empty result, which scripts see as nil.
  auto results = UtilScripts::CallMethod("_G", "add", args);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_DOUBLE_EQ((*results)[0].number(), 3);
  EXPECT_FALSE(UtilScripts::CallMethod("_G", "nope", args));
  // From the script side the results come back as a table, here {5, 'sum'} for the arguments 2 and
  // 3.
  ASSERT_EQ(luaL_dostring(L, "return viaScript[1] == 5 and viaScript[2] == 'sum' and missing == nil"), 0);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

}  // namespace
}  // namespace hestrel
