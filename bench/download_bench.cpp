// A 200 MB download from the loopback HTTP server into a file, beside the
// curl command writing the same file from the same server in the same run:
// "x_curl" is the client's rate over curl's (goal: at least 0.8). Two roads:
// the HTTP client's streaming transfer writing on its worker (as the
// threaded download does), and DownloadFile, whose pieces cross to the main
// thread and are appended there to the ".temp" file by its handler (the main
// thread here does nothing but deliver them).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/download_file.h"
#include "runtime/core/application.h"
#include "runtime/web/http_client.h"
#include "runtime/web/web_request.h"
#include "support/http_test_server.h"

namespace {

constexpr std::size_t kSize = 200u << 20;

double ClientSeconds(hestrel::web::HttpClient& client, const std::string& url, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::promise<bool> done;
  hestrel::web::HttpEvents events;
  events.data = [out](std::span<const std::uint8_t> bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  };
  events.done = [&done](hestrel::web::HttpResponse r) { done.set_value(r.ok); };
  const auto start = std::chrono::steady_clock::now();
  client.Start(hestrel::web::HttpRequest{url}, std::move(events));
  const bool ok = done.get_future().get();
  std::fclose(out);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok && std::filesystem::file_size(path) == kSize ? s : -1;
}

double CurlSeconds(const std::string& url, const std::string& path) {
  const std::string command = "curl -s -o '" + path + "' '" + url + "'";
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 && std::filesystem::file_size(path) == kSize ? s : -1;
}

double DownloadFileSeconds(const std::string& url, const std::string& path) {
  std::filesystem::remove(path + ".temp");
  const auto start = std::chrono::steady_clock::now();
  auto request = hestrel::DownloadFile::StartDownload(url, path);
  while (!request->isDone()) {
    hestrel::web::WebRequest::DeliverPending();
    std::this_thread::yield();
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool ok = request->error().empty();
  hestrel::DownloadFile::listRequest().erase(url);
  request->Dispose();  // closes the file
  return ok && std::filesystem::file_size(path + ".temp") == kSize ? s : -1;
}

// Times `ours` (seconds, or < 0 for a failed download) beside the curl
// command fetching `url` into `theirs`, in turns, and reports x_curl.
template <class Ours>
void BesideCurl(benchmark::State& state, const std::string& url, const std::string& theirs, Ours ours) {
  double clientTotal = 0, curlTotal = 0;
  for (auto _ : state) {
    const double c = ours();
    const double k = CurlSeconds(url, theirs);
    if (c < 0 || k < 0) {
      state.SkipWithError("a download failed");
      break;
    }
    clientTotal += c;
    curlTotal += k;
    state.SetIterationTime(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  if (clientTotal > 0) state.counters["x_curl"] = curlTotal / clientTotal;
}

void BM_Download200MB(benchmark::State& state) {
  hestrel::test::HttpTestServer server({{"/big", {.body = std::string(kSize, 'd')}}}, std::chrono::seconds(600));
  hestrel::web::HttpClient::Options options;
  options.timeout = std::chrono::minutes(5);
  hestrel::web::HttpClient client(options);
  const auto dir = std::filesystem::temp_directory_path() / ("hestrel-download-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string ours = (dir / "client.bin").string(), theirs = (dir / "curl.bin").string();
  BesideCurl(state, server.Url("/big"), theirs, [&] { return ClientSeconds(client, server.Url("/big"), ours); });
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Download200MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DownloadFile200MB(benchmark::State& state) {
  hestrel::test::HttpTestServer server({{"/big", {.body = std::string(kSize, 'd'), .ranges = true}}},
                                       std::chrono::seconds(600));
  const auto dir = std::filesystem::temp_directory_path() / ("hestrel-downloadfile-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "packaged");
  const auto saved = hestrel::Application::Paths();
  hestrel::Application::SetPaths(dir / "packaged", dir / "data");
  const std::string ours = hestrel::Application::persistentDataPath() + "/bench/client.bin";
  const std::string theirs = (dir / "curl.bin").string();
  BesideCurl(state, server.Url("/big"), theirs, [&] { return DownloadFileSeconds(server.Url("/big"), ours); });
  hestrel::Application::SetPaths(saved);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DownloadFile200MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
