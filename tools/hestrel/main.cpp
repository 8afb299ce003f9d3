// hestrel: the headless client. Runs the frame pump over a packaged folder.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <iostream>
#include <system_error>

#include "app/start_scene.h"
#include "base/util.h"
#include "pools/spawn_pool_bindings.h"
#include "runtime/core/application.h"
#include "runtime/core/frame_pump.h"
#include "runtime/core/log.h"
#include "runtime/core/preferences.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/input_script.h"
#include "runtime/toolkit/software_renderer.h"
#include "script_host/exported_classes.h"
#include "ui/ui_classes.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"hestrel: the headless game client. Runs frames, paced at the target frame rate, until the "
                "application quits, SIGINT or SIGTERM arrives, or a limit is reached."};
  std::string packaged;
  std::string data;
  std::int64_t frames = -1;
  double seconds = -1;
  double fixed_step = 0.02;
  std::string screenshot;
  std::string input;
  app.add_option("--packaged", packaged, "folder of packaged resources, read-only (must exist)")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--data", data, "persistent data folder the client writes (settings, outLog.txt), created when missing")->required();
  app.add_option("--frames", frames, "stop after N frames (default: no limit)")->check(CLI::PositiveNumber);
  app.add_option("--seconds", seconds, "stop after S seconds of unscaled frame time (default: no limit)")->check(CLI::PositiveNumber);
  app.add_option("--fixed-step", fixed_step, "fixed update step in seconds (default 0.02)")
      ->check(CLI::PositiveNumber);
  app.add_option("--screenshot", screenshot, "write a PNG of the screen, as drawn at the end of the run, to PATH");
  app.add_option("--input", input, "play pointer and key input from a file of events (see docs/toolkit.md)")
      ->check(CLI::ExistingFile);
  CLI11_PARSE(app, argc, argv);

  std::optional<hestrel::InputScript> script;
  if (!input.empty()) {
    std::ifstream in(input, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    script = hestrel::InputScript::Parse(text, error);
    if (!script) {
      std::cerr << fmt::format("hestrel: {}: {}\n", input, error);
      return 2;
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  if (ec || !std::filesystem::is_directory(data)) {
    std::cerr << fmt::format("hestrel: can't make the data folder {}: {}\n", data,
                             ec ? ec.message() : "not a folder");
    return 1;
  }
  hestrel::Application::SetPaths(std::filesystem::path(packaged), std::filesystem::path(data));
  hestrel::Util::ResetPaths();  // Util's folders hang off the ones just set

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  hestrel::World world;
  world.time().fixed_delta_time = fixed_step;
  world.AddFrameHook(hestrel::FramePhase::BeginFrame, [&world] {
    if (g_stop) world.RequestQuit();
  });
  hestrel::AddUiClassRegistrations();  // before the start scene wakes the script host
  // The scene folders above the start-up path bring their classes in here.
  hestrel::AddClassRegistration(hestrel::pools::RegisterPoolBindings);
  if (script) script->Attach(world);
  hestrel::RegisterStartScenes(world);
  world.LoadScene(hestrel::kStartSceneName);

  std::int64_t ran = hestrel::RunRealTime(world, {frames, seconds});
  int status = 0;
  if (!screenshot.empty() &&
      !hestrel::SoftwareRenderer::WritePng(*hestrel::SoftwareRenderer::RenderScreen(), screenshot))
    status = 1;
  world.Shutdown();
  hestrel::PlayerPrefs::Save();  // settings outlive the run, as on a phone
  hestrel::Log::Info(fmt::format("hestrel: {} frames, {:.2f} s", ran, world.time().unscaled_time));
  return status;
}
