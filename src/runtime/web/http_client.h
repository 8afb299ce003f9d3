#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hestrel::web {

// The outcome of one transfer.
struct HttpResponse {
  bool ok = false;    // an answer with a 2xx status came (or a file was read)
  long status = 0;    // the answer's status; 0 when none came
  std::string body;   // the answer's bytes when ok, unless a data sink took them
  std::string error;  // why not ok
  bool aborted = false;  // stopped by Abort or by the data sink

  static HttpResponse Failed(std::string why) {
    HttpResponse r;
    r.error = std::move(why);
    return r;
  }
};

// One request: a GET, or a POST when `form` is set.
struct HttpRequest {
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  // Form fields, sent url-encoded as a POST body.
  std::vector<std::pair<std::string, std::string>> form{};
  // The whole transfer; zero takes the client's setting.
  std::chrono::milliseconds timeout{0};
  // file:// URLs are read too (the packaged folder's files); off for
  // addresses that come from outside.
  bool allowFile = false;
};

// What a transfer reports, all on the client's worker thread. Each may be
// empty. `done` comes last and exactly once (unless the client is destroyed
// first).
struct HttpEvents {
  // The status and the announced length of the body (-1 when not known),
  // once, before the first data.
  std::function<void(long status, std::int64_t length)> response;
  // The body as it arrives; false stops the transfer (done then says
  // aborted). Without a sink the body is collected into the response.
  std::function<bool(std::span<const std::uint8_t>)> data;
  // Bytes received so far and the announced total (-1 when not known).
  std::function<void(std::int64_t received, std::int64_t total)> progress;
  std::function<void(HttpResponse)> done;
};

// A transfer in flight, for aborting it from any thread.
class HttpTransfer {
 public:
  void Abort() { aborted_.store(true, std::memory_order_release); }
  bool Aborted() const { return aborted_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> aborted_{false};
};

// Small HTTP client on libcurl. Transfers run on one worker thread of the
// client's own (a curl multi handle), so callers never block; http and https
// are spoken (file:// when asked), redirects included, and TLS peers are
// verified.
class HttpClient {
 public:
  struct Options {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds timeout{30000};  // the whole transfer
    std::string caFile{};  // PEM bundle of the authorities to trust in place of the system bundle; empty: the system bundle
  };
  using Done = std::function<void(HttpResponse)>;

  HttpClient();
  explicit HttpClient(Options options);
  // Aborts the transfers in flight and drops their callbacks unrun.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET of `url`. `done` runs exactly once, on the worker thread,
  // unless the client is destroyed first.
  void Get(std::string url, Done done);
  // Starts a request; its events run on the worker thread.
  std::shared_ptr<HttpTransfer> Start(HttpRequest request, HttpEvents events);

  // The process-wide client.
  static HttpClient& Shared();

 private:
  struct Pending {
    HttpRequest request;
    HttpEvents events;
    std::shared_ptr<HttpTransfer> handle;
  };
  struct Multi;

  void Run();

  Options options_;
  std::unique_ptr<Multi> multi_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Pending> queue_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace hestrel::web
