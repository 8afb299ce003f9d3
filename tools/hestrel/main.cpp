// hestrel: the headless client. Starts the lobby from a packaged folder (or,
// in development mode, from a folder of Lua files) and runs its frames.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <iostream>
#include <system_error>

#include "app/game_manager.h"
#include "app/start_scene.h"
#include "base/app_const.h"
#include "base/util.h"
#include "runtime/core/application.h"
#include "runtime/core/frame_pump.h"
#include "runtime/core/log.h"
#include "runtime/core/preferences.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/input_script.h"
#include "runtime/toolkit/software_renderer.h"
#include "ui/ui_classes.h"

namespace {

// Set by the signal handler and read by the BeginFrame hook in main, so a signal takes effect at
// the start of a frame and the run still goes through shutdown and saving.
std::atomic<bool> g_stop{false};

// Very little may be done inside a signal handler, so it only raises the flag; quitting the world
// happens later, in the frame loop.
void OnSignal(int) { g_stop = true; }

// Exit statuses besides the command-line parser's own (105 a value it
// refuses, 106 a required option missing, 109 an argument it does not know).
constexpr int kCannotWrite = 1;  // the data folder or the screenshot
// A path that does not exist is refused by the option's own check with 105, so 2 means the file is
// there but InputScript::Parse turned it down.
constexpr int kBadInputFile = 2;
constexpr int kScriptsFailed = 3;

// Shown at the foot of --help. The numbers are typed out here, so a change to the constants above
// must be repeated in this text.
constexpr const char* kExitStatuses = R"(Exit status:
  0    the run ended: the lobby quit (Engine.Application.Quit), SIGINT or
       SIGTERM arrived, or --frames / --seconds was reached
  1    the data folder can't be made, or the --screenshot file can't be written
  2    the --input file is not a file of input events
  3    the lobby's scripts failed to start (no Main, a compile error, Init or
       Start raising): the script's error, its file and line and the folders
       searched are printed
  105  an option's value is refused (a folder that does not exist, a number
       out of range)
  106  a required option is missing
  109  an argument is not known)";

// A validator that accepts a number of the given kind and says in words
// what it takes otherwise.
CLI::Validator Number(bool whole, const char* what) {
  // CLI11 takes an empty string from a validator as acceptance and any other string as the error
  // message to print.
  return CLI::Validator(
      [whole, what](std::string& s) -> std::string {
        double v = 0;
        const char* end = s.data() + s.size();
        auto [p, ec] = std::from_chars(s.data(), end, v);
        // The whole text must be consumed, so "12abc" fails because p stops at the "a". Zero,
        // negatives and NaN fail v > 0. With whole set, 2.5 casts to 2, differs and is refused,
        // while 3 passes.
        const bool ok = ec == std::errc() && p == end && v > 0 && (!whole || v == static_cast<double>(static_cast<std::int64_t>(v)));
        return ok ? std::string() : fmt::format("Value {} is not {}", s, what);
      },
      whole ? "COUNT" : "SECONDS");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"hestrel: the headless game client. Starts the lobby from the packaged folder (or a folder of Lua "
               "files with --scripts) and runs frames, paced at the target frame rate, until the application quits, "
               "SIGINT or SIGTERM arrives, or a limit is reached."};
  app.footer(kExitStatuses);
  app.set_version_flag("--version", fmt::format("hestrel {} (resources {})", hestrel::AppInfo::FullVersion(),
                                                hestrel::ResBuildTime::BuildTime));
  std::string packaged;
  std::string data;
  std::string scripts;
  std::string screenshot;
  std::string input;
  // The -1 defaults stand for no limit. The validators accept only values above 0, so the command
  // line can't produce them.
  std::int64_t frames = -1;
  double seconds = -1;
  double fixed_step = 0.02;
  app.add_option("--packaged", packaged, "folder of packaged resources, read-only (must exist)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--data", data,
                 "persistent data folder the client writes (settings, outLog.txt), created when missing "
                 "(with --scripts: ./hestrel-data when not given)");
  app.add_option("--scripts", scripts,
                 "development mode: run the lobby from this folder of Lua files (its Main.lua), with no bundles; "
                 "edits take effect at the next run")
      ->check(CLI::ExistingDirectory);
  app.add_option("--frames", frames, "stop after N frames (default: no limit)")
      ->check(Number(true, "a whole number of frames, 1 or more"));
  app.add_option("--seconds", seconds, "stop after S seconds of unscaled frame time (default: no limit)")
      ->check(Number(false, "a number of seconds above 0"));
  app.add_option("--fixed-step", fixed_step, "fixed update step in seconds (default 0.02)")
      ->check(Number(false, "a number of seconds above 0"));
  app.add_option("--screenshot", screenshot, "write a PNG of the screen, as drawn at the end of the run, to PATH");
  app.add_option("--input", input, "play pointer and key input from a file of events (see docs/toolkit.md)")
      ->check(CLI::ExistingFile);
  // The macro returns from main on a parse error, and also after --help or --version, so nothing
  // below runs in those cases.
  CLI11_PARSE(app, argc, argv);

  // Stays empty without --input. Declared before the world, it is destroyed after it.
  std::optional<hestrel::InputScript> events;
  if (!input.empty()) {
    std::ifstream in(input, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    events = hestrel::InputScript::Parse(text, error);
    if (!events) {
      std::cerr << fmt::format("hestrel: {}: {}\n", input, error);
      return kBadInputFile;
    }
  }

  // Runs before the check for required folders, because --scripts can supply both. An explicit
  // --packaged or --data is kept. The path is made absolute and tidied: from /work, "a/../lua"
  // becomes /work/lua.
  if (!scripts.empty()) {
    scripts = std::filesystem::absolute(scripts).lexically_normal().string();
    if (packaged.empty()) packaged = scripts;
    if (data.empty()) data = "hestrel-data";
  }
  // These two aren't marked required in the parser, since --scripts may fill them in; returning
  // the parser's own code keeps the status at 106 either way.
  for (auto [value, name] : {std::pair{&packaged, "--packaged"}, std::pair{&data, "--data"}}) {
    if (value->empty()) {
      std::cerr << name << " is required (or --scripts DIR for development mode)\n"
                << "Run with --help for more information.\n";
      return static_cast<int>(CLI::ExitCodes::RequiredError);
    }
  }

  std::error_code ec;
  // An existing folder is not an error here. The is_directory test also catches a path that is
  // something else when no error code was set, which is why the message has a second wording.
  std::filesystem::create_directories(data, ec);
  if (ec || !std::filesystem::is_directory(data)) {
    std::cerr << fmt::format("hestrel: can't make the data folder {}: {}\n", data,
                             ec ? ec.message() : "not a folder");
    return kCannotWrite;
  }
  hestrel::Application::SetPaths(std::filesystem::path(packaged), std::filesystem::path(data));
  hestrel::Util::ResetPaths();  // Util's folders hang off the ones just set
  if (!scripts.empty()) {
    // Scripts from the folder as they are, through the host's own loader.
    auto& c = hestrel::AppConst::Get();
    c.LuaBundleMode = false;
    c.UseResourcesLoad = true;
    c.ClientLuaRoot = scripts;
    c.FrameworkRoot = scripts;
  }

  // A signal that arrives between here and the first frame is not lost: the flag stays set until
  // the hook reads it.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  hestrel::World world;
  world.time().fixed_delta_time = fixed_step;
  world.AddFrameHook(hestrel::FramePhase::BeginFrame, [&world] {
    if (g_stop) world.RequestQuit();
  });
  bool scripts_failed = false;
  // The callback is static but captures locals of main by reference, so it is set before the scene
  // loads and cleared before main returns.
  hestrel::GameManager::onStartFailed = [&](const std::string& error) {
    std::cerr << "hestrel: the lobby's scripts failed to start:\n" << error << "\n";
    scripts_failed = true;
    world.RequestQuit();
  };
  hestrel::AddUiClassRegistrations();  // before the start scene wakes the script host
  if (events) events->Attach(world);
  // The scenes must be registered before LoadScene can find one by name.
  hestrel::RegisterStartScenes(world);
  world.LoadScene(hestrel::kStartSceneName);

  std::int64_t ran = hestrel::RunRealTime(world, {frames, seconds});
  int status = scripts_failed ? kScriptsFailed : 0;
  // The screen is drawn before Shutdown, while the world is still up, and even when the scripts
  // failed. A failed write changes only a status of 0: with failed scripts and an unwritable path,
  // the result stays 3.
  if (!screenshot.empty() &&
      !hestrel::SoftwareRenderer::WritePng(*hestrel::SoftwareRenderer::RenderScreen(), screenshot) && status == 0)
    status = kCannotWrite;
  world.Shutdown();
  hestrel::PlayerPrefs::Save();  // settings outlive the run, as on a phone
  hestrel::Log::Info(fmt::format("hestrel: {} frames, {:.2f} s", ran, world.time().unscaled_time));
  hestrel::GameManager::onStartFailed = nullptr;
  return status;
}
