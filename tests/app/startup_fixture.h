/*
 * Builds a small start scene in a world whose client folders lie under a temporary directory, so
 * that start-up can be run frame by frame and its order read back. Process-wide state is cleared
 * in SetUp, and much of it again in TearDown, because it would carry one test's start-up into the
 * next. A test calls Build, changes what it needs, then drives frames; the notes taken meanwhile
 * are in Events.
 */
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "app/lanch.h"
#include "app/main.h"
#include "base/app_const.h"
#include "base/log_file.h"
#include "base/message_center.h"
#include "base/notification_to_lua.h"
#include "base/util.h"
#include "runtime/core/application.h"
#include "runtime/core/screen.h"
#include "runtime/media/animator.h"
#include "runtime/phone/client.h"
#include "runtime/media/film.h"
#include "runtime/toolkit/graphic.h"
#include "script_host/lua_manager.h"
#include "support/client_folders.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

namespace hestrel::test {

// What happened during start-up, in order.
inline std::vector<std::string>& Events() {
  // One list for the whole test program, which is why SetUp has to empty it.
  static std::vector<std::string> events;
  return events;
}

// Stands for the script host on the game-manager object: notes its creation.
class HostProbe : public Behaviour {
 protected:
  // Main::Inst() is set only if the main object woke first, so the text itself records which of
  // the two was activated earlier.
  void Awake() override { Events().push_back(Main::Inst() ? "host awake after main" : "host awake before main"); }
};

// A fresh world with client folders under a temporary directory, the
// start-up statics cleared, and the splash and main objects of the start scene.
class StartupTest : public WorldTest {
 protected:
  struct Scene {
    GameObject* splash = nullptr;
    lanch* splashComp = nullptr;
    GameObject* main = nullptr;
    GameObject* mainPic = nullptr;
    GameObject* gameManager = nullptr;
    GameObject* fadeBg = nullptr;
    Graphic* logo = nullptr;
    Graphic* hiddenLogo = nullptr;
    GameObject* animated = nullptr;
    PlatformFacade* facade = nullptr;
  };

  void SetUp() override {
    saved_ = EnterClientFolders(dir_);
    Main::ResetForTest();
    MessageCenter::ResetForTest();
    NotificationToLua::ClearAll();
    FilmPlayer::ResetForTest();
    Screen::Reset();
    LuaManager::isStartOk = false;
    Events().clear();
    GameManagerStart::Set([] { Events().push_back("game manager start"); });
  }

  void TearDown() override {
    // Stopped while the client folders still apply, since the log is written into one of them.
    LogFile::Stop();
    Main::ResetForTest();
    MessageCenter::ResetForTest();
    NotificationToLua::ClearAll();
    LuaManager::isStartOk = false;
    LeaveClientFolders(saved_);
  }

  // The start scene as the editor would lay it out.
  Scene Build(bool with_facade = true) {
    Scene s;
    if (with_facade) s.facade = GameObject::Create("Platform")->AddComponent<PlatformFacade>();
    s.main = GameObject::Create("Main");
    // Switched off before the component is added, so that its Awake waits until the splash
    // activates the object. The game manager below depends on the same order.
    s.main->SetActive(false);
    s.main->AddComponent<Main>();
    s.gameManager = GameObject::Create("GameManager");
    s.gameManager->SetActive(false);
    s.gameManager->AddComponent<HostProbe>();
    s.mainPic = GameObject::Create("MainPic");
    s.mainPic->SetActive(false);
    s.fadeBg = GameObject::Create("FadeBg");
    s.fadeBg->AddComponent<Graphic>();
    auto* logo = GameObject::Create("Logo");
    logo->transform()->SetParent(s.fadeBg->transform());
    s.logo = logo->AddComponent<Graphic>();
    auto* hidden = GameObject::Create("Hidden");
    hidden->transform()->SetParent(s.fadeBg->transform());
    s.hiddenLogo = hidden->AddComponent<Graphic>();
    hidden->SetActive(false);
    s.animated = GameObject::Create("Spinner");
    s.animated->transform()->SetParent(s.fadeBg->transform());
    s.animated->AddComponent<Animator>();
    s.splash = GameObject::Create("Splash");
    s.splashComp = s.splash->AddComponent<lanch>();
    s.splashComp->Main = s.main;
    s.splashComp->MainPic = s.mainPic;
    s.splashComp->GameManager = s.gameManager;
    s.splashComp->FadeBg = s.fadeBg;
    return s;
  }

  // Runs frames until the main object is active; the frame it happened in, or 0.
  std::int64_t FrameOfHandOver(const Scene& s, int limit = 120) {
    // Frame counts at a hand-over start at 1, which leaves 0 free to mean that the limit ran out.
    for (int i = 0; i < limit; ++i) {
      frames.Frame();
      if (s.main->activeSelf()) return world.time().frame_count;
    }
    return 0;
  }

  // Writes a film of `seconds` into the packaged folder.
  void PutFilm(double seconds) {
    // Appends the highest byte first, as MP4 boxes require: 1000 becomes the bytes 0, 0, 3, 232.
    auto u32 = [](std::string& b, std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s);
    };
    std::string mvhd;
    mvhd += std::string(4, '\0');  // version 0, flags
    // Two times left at zero, then 1000 units to the second, then the length in those units: 1.0 s
    // is written as 1000.
    u32(mvhd, 0), u32(mvhd, 0), u32(mvhd, 1000), u32(mvhd, static_cast<std::uint32_t>(seconds * 1000));
    mvhd += std::string(80, '\0');
    std::string box, moov;
    // A box's size includes its own 8 bytes of size and name. The content here is 4 + 16 + 80 =
    // 100 bytes, so this box says 108 and the outer one 116.
    u32(box, static_cast<std::uint32_t>(mvhd.size() + 8));
    box += "mvhd" + mvhd;
    u32(moov, static_cast<std::uint32_t>(box.size() + 8));
    moov += "moov" + box;
    std::ofstream(dir_.path() / "pkg" / "Logo.mp4", std::ios::binary) << moov;
  }

  // Members are destroyed after TearDown, so the saved paths are back in force before this goes.
  TempDir dir_;
  ApplicationPaths saved_;
};

}  // namespace hestrel::test
