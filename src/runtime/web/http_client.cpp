#include "runtime/web/http_client.h"

#include <curl/curl.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace hestrel::web {

namespace {

// A transfer in flight: the easy handle, its answer so far and its caller.
struct Transfer {
  CURL* easy = nullptr;
  std::string body;
  char errbuf[CURL_ERROR_SIZE] = {};
  HttpClient::Done done;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
  }
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

void GlobalInit() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) throw std::runtime_error(std::string("curl_global_init: ") + curl_easy_strerror(init));
}

// Sets the options of one GET; false with `error` set when curl refuses one
// (a URL it cannot take, a scheme other than http and https).
bool Setup(Transfer& t, const std::string& url, const HttpClient::Options& o, std::string& error) {
  t.easy = curl_easy_init();
  if (!t.easy) {
    error = "cannot start a transfer";
    return false;
  }
  CURL* e = t.easy;
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(e, opt, value);
  };
  set(CURLOPT_ERRORBUFFER, t.errbuf);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.caFile.empty()) set(CURLOPT_CAINFO, o.caFile.c_str());
  set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM timeouts: we are not the main thread
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeout.count()));
  set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_WRITEFUNCTION, &Append);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  set(CURLOPT_PRIVATE, static_cast<void*>(&t));
  if (rc != CURLE_OK) {
    error = t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc);
    return false;
  }
  return true;
}

HttpResponse Outcome(Transfer& t, CURLcode rc) {
  HttpResponse r;
  if (rc != CURLE_OK) {
    r.error = curl_easy_strerror(rc);
    if (t.errbuf[0]) r.error += std::string(": ") + t.errbuf;
    return r;
  }
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
  if (r.status >= 200 && r.status < 300) {
    r.ok = true;
    r.body = std::move(t.body);
  } else {
    r.error = "HTTP " + std::to_string(r.status);
  }
  return r;
}

void Finish(Transfer& t, HttpResponse r) {
  HttpClient::Done done = std::move(t.done);
  try {
    done(std::move(r));
  } catch (...) {
    // A caller's failure must not stop the other transfers.
  }
}

}  // namespace

struct HttpClient::Multi {
  CURLM* handle = nullptr;
  Multi() {
    GlobalInit();
    handle = curl_multi_init();
    if (!handle) throw std::runtime_error("curl_multi_init failed");
  }
  ~Multi() { curl_multi_cleanup(handle); }
};

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : options_(options), multi_(std::make_unique<Multi>()) {
  worker_ = std::thread([this] { Run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  curl_multi_wakeup(multi_->handle);
  worker_.join();
}

HttpClient& HttpClient::Shared() {
  static HttpClient client;
  return client;
}

void HttpClient::Get(std::string url, Done done) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Request{std::move(url), std::move(done)});
  }
  wake_.notify_one();
  curl_multi_wakeup(multi_->handle);
}

void HttpClient::Run() {
  CURLM* multi = multi_->handle;
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  for (;;) {
    std::vector<Request> incoming;
    {
      std::unique_lock lock(mutex_);
      if (active.empty()) wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) break;
      incoming.swap(queue_);
    }
    for (Request& req : incoming) {
      auto t = std::make_unique<Transfer>();
      t->done = std::move(req.done);
      std::string error;
      if (!Setup(*t, req.url, options_, error)) {
        Finish(*t, HttpResponse::Failed(error));
        continue;
      }
      if (const CURLMcode mc = curl_multi_add_handle(multi, t->easy); mc != CURLM_OK) {
        Finish(*t, HttpResponse::Failed(curl_multi_strerror(mc)));
        continue;
      }
      CURL* key = t->easy;
      active.emplace(key, std::move(t));
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = active.find(m->easy_handle);
      if (it == active.end()) continue;
      const CURLcode rc = m->data.result;  // read before the handle leaves the multi
      std::unique_ptr<Transfer> t = std::move(it->second);
      active.erase(it);
      curl_multi_remove_handle(multi, t->easy);
      Finish(*t, Outcome(*t, rc));
    }
    if (!active.empty()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& [easy, t] : active) curl_multi_remove_handle(multi, easy);
}

}  // namespace hestrel::web
