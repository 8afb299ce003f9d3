// hestrel: the headless client. Runs the frame pump over a packaged folder.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"hestrel: the headless game client"};
  std::string packaged;
  std::string data;
  long frames = -1;
  double seconds = -1;
  double fixed_step = 0.02;
  app.add_option("--packaged", packaged, "folder of packaged resources (read-only)")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--data", data, "persistent data folder (created when missing)")->required();
  app.add_option("--frames", frames, "stop after N frames");
  app.add_option("--seconds", seconds, "stop after S seconds of frame time");
  app.add_option("--fixed-step", fixed_step, "fixed update step in seconds")
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(app, argc, argv);
  std::filesystem::create_directories(data);
  std::cout << "hestrel: nothing to run yet\n";
  return 0;
}
