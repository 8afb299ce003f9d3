#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hestrel::web {

// The outcome of one GET.
struct HttpResponse {
  bool ok = false;    // an answer with a 2xx status came
  long status = 0;    // the answer's status; 0 when none came
  std::string body;   // the answer's bytes when ok
  std::string error;  // why not ok

  static HttpResponse Failed(std::string why) {
    HttpResponse r;
    r.error = std::move(why);
    return r;
  }
};

// Small HTTP GET client on libcurl. Transfers run on one worker thread of the
// client's own (a curl multi handle), so callers never block; only http and
// https are spoken, redirects included, and TLS peers are verified.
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

  // The process-wide client.
  static HttpClient& Shared();

 private:
  struct Request {
    std::string url;
    Done done;
  };
  struct Multi;

  void Run();

  Options options_;
  std::unique_ptr<Multi> multi_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Request> queue_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace hestrel::web
