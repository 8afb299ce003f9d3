/*
 * Runs HTTP transfers on one worker thread that drives a curl multi handle. Start queues a request
 * under the mutex and wakes the worker; Run takes the queue, lets Setup prepare an easy handle for
 * each request and pumps curl, which calls Append and Progress along the way. Outcome turns a
 * finished transfer into a response and Finish hands it to the caller. The caller's events run on
 * the worker thread, so a slow one holds up the other transfers.
 */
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
  // curl does not copy this list, so it has to live as long as the easy handle uses it.
  curl_slist* headers = nullptr;
  std::string body;
  // curl keeps pointers to this buffer and to the Transfer itself, so a Transfer must stay at one
  // address; Run holds it by unique_ptr.
  char errbuf[CURL_ERROR_SIZE] = {};
  HttpEvents events;
  std::shared_ptr<HttpTransfer> handle;
  bool isFile = false;
  bool answered = false;   // the response event ran
  long status = 0;
  // Stays -1 while the length is unknown.
  std::int64_t total = -1;
  std::int64_t received = 0;
  bool stoppedBySink = false;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  bool Success() const { return isFile || (status >= 200 && status < 300); }

  // Called by Append at the first body bytes and by Outcome for answers without a body; the flag
  // makes the response event run once, before any data.
  void Answer() {
    if (answered) return;
    answered = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) total = length;
    // Reading a file yields no HTTP status, so callers get 200.
    if (isFile && status == 0) status = 200;
    if (events.response) events.response(status, total);
  }
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Returning fewer bytes than were given makes curl end the transfer with an error; Outcome then
  // reports the abort.
  if (t.handle->Aborted()) return 0;
  t.Answer();
  // An error page is not the body the caller asked for.
  if (!t.Success()) return n;
  // Never more than the announced length.
  if (t.total >= 0 && t.received + static_cast<std::int64_t>(n) > t.total)
    n = static_cast<std::size_t>(t.total - t.received);
  // With 10 bytes announced and 8 received, a chunk of 5 is cut to 2, and later ones to 0.
  if (n > 0) {
    if (t.events.data) {
      if (!t.events.data(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) {
        t.stoppedBySink = true;
        return 0;
      }
    } else {
      t.body.append(data, n);
    }
    t.received += static_cast<std::int64_t>(n);
    if (t.events.progress) t.events.progress(t.received, t.total);
  }
  // The full chunk counts as taken even when it was cut, or curl would fail the transfer.
  return size * count;
}

// Lets an abort stop a transfer that receives nothing.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl stop the transfer.
  return static_cast<Transfer*>(user)->handle->Aborted() ? 1 : 0;
}

void GlobalInit() {
  // The static runs the global setup once, also when threads race here, and keeps the result, so a
  // failure throws for each later client too.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) throw std::runtime_error(std::string("curl_global_init: ") + curl_easy_strerror(init));
}

std::string FormBody(CURL* e, const std::vector<std::pair<std::string, std::string>>& form) {
  std::string out;
  for (const auto& [name, value] : form) {
    char* n = curl_easy_escape(e, name.data(), static_cast<int>(name.size()));
    char* v = curl_easy_escape(e, value.data(), static_cast<int>(value.size()));
    if (!out.empty()) out += '&';
    // The pairs (a, "x y") and (b, "1&2") become a=x%20y&b=1%262.
    out += std::string(n ? n : "") + "=" + (v ? v : "");
    curl_free(n);
    curl_free(v);
  }
  return out;
}

// Sets the options of one transfer; false with `error` set when curl refuses
// one (a URL it cannot take, a scheme it may not speak).
bool Setup(Transfer& t, const HttpRequest& req, const HttpClient::Options& o, std::string& error) {
  t.easy = curl_easy_init();
  if (!t.easy) {
    error = "cannot start a transfer";
    return false;
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  t.isFile = req.allowFile && req.url.rfind("file://", 0) == 0;
  CURL* e = t.easy;
  CURLcode rc = CURLE_OK;
  // The first refusal sticks and the remaining options are skipped, so one check at the end is
  // enough.
  auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(e, opt, value);
  };
  const auto timeout = req.timeout.count() > 0 ? req.timeout : o.timeout;
  set(CURLOPT_ERRORBUFFER, t.errbuf);
  set(CURLOPT_PROTOCOLS_STR, req.allowFile ? "http,https,file" : "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_URL, req.url.c_str());
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.caFile.empty()) set(CURLOPT_CAINFO, o.caFile.c_str());
  set(CURLOPT_NOSIGNAL, 1L);  // no SIGALRM timeouts: we are not the main thread
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  set(CURLOPT_WRITEFUNCTION, &Append);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  set(CURLOPT_XFERINFOFUNCTION, &Progress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_PRIVATE, static_cast<void*>(&t));
  bool ranged = false;
  for (const auto& [name, value] : req.headers) {
    t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
    // Case is ignored, and the sixth character compared is the terminating null: "range" matches,
    // "Range-Unit" does not.
    if (curl_strnequal(name.c_str(), "Range", 6)) ranged = true;
  }
  // A compressed answer would make a ranged one's offsets meaningless.
  if (!ranged) set(CURLOPT_ACCEPT_ENCODING, "");
  if (t.headers) set(CURLOPT_HTTPHEADER, t.headers);
  if (!req.form.empty()) {
    // The body is local, so curl is told to copy it; the size goes first because it decides how
    // many bytes are copied.
    const std::string body = FormBody(e, req.form);
    set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    set(CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  if (rc != CURLE_OK) {
    error = t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc);
    return false;
  }
  return true;
}

HttpResponse Outcome(Transfer& t, CURLcode rc) {
  HttpResponse r;
  // Fetches the status of an answer without a body, such as a 204, for which Append never ran.
  if (rc == CURLE_OK) t.Answer();
  r.status = t.status;
  // Tested before the curl result, because a stopped transfer also comes back as a curl error.
  if (t.handle->Aborted() || t.stoppedBySink) {
    r.aborted = true;
    r.error = "Aborted";
    return r;
  }
  if (rc != CURLE_OK) {
    r.error = curl_easy_strerror(rc);
    if (t.errbuf[0]) r.error += std::string(": ") + t.errbuf;
    return r;
  }
  if (t.Success()) {
    r.ok = true;
    r.body = std::move(t.body);
  } else {
    r.error = "HTTP " + std::to_string(r.status);
  }
  return r;
}

void Finish(Transfer& t, HttpResponse r) {
  // Moved out, so it can run only once.
  auto done = std::move(t.events.done);
  if (!done) return;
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
  // Started in the body, when all members are built, since Run uses the mutex, the queue and the
  // multi handle at once.
  worker_ = std::thread([this] { Run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  curl_multi_wakeup(multi_->handle);
  // The worker must be done with the multi handle before the members are destroyed.
  worker_.join();
}

HttpClient& HttpClient::Shared() {
  static HttpClient client;
  return client;
}

void HttpClient::Get(std::string url, Done done) {
  HttpEvents events;
  events.done = std::move(done);
  Start(HttpRequest{std::move(url)}, std::move(events));
}

std::shared_ptr<HttpTransfer> HttpClient::Start(HttpRequest request, HttpEvents events) {
  auto handle = std::make_shared<HttpTransfer>();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Pending{std::move(request), std::move(events), handle});
  }
  // The worker sleeps on wake_ when it has no transfers and in curl_multi_poll otherwise, so both
  // are woken.
  wake_.notify_one();
  curl_multi_wakeup(multi_->handle);
  return handle;
}

void HttpClient::Run() {
  CURLM* multi = multi_->handle;
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  for (;;) {
    std::vector<Pending> incoming;
    {
      std::unique_lock lock(mutex_);
      if (active.empty()) wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Stopping comes before queued work: those requests and the transfers in flight end without
      // a done call.
      if (stop_) break;
      // Taken in one swap, so that setup and callbacks run unlocked and a done callback can call
      // Start without a deadlock.
      incoming.swap(queue_);
    }
    for (Pending& p : incoming) {
      auto t = std::make_unique<Transfer>();
      t->events = std::move(p.events);
      t->handle = std::move(p.handle);
      std::string error;
      if (!Setup(*t, p.request, options_, error)) {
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
      // Has to come before t is destroyed, because an easy handle must leave the multi before its
      // cleanup.
      curl_multi_remove_handle(multi, t->easy);
      Finish(*t, Outcome(*t, rc));
    }
    // Waits for network activity or a wake-up, but at most 100 ms, so that an abort of a silent
    // transfer is soon noticed.
    if (!active.empty()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  for (auto& [easy, t] : active) curl_multi_remove_handle(multi, easy);
}

}  // namespace hestrel::web
