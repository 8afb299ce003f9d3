/*
 * Carries a GET from the shared HTTP client to a script's download handler. The client's callbacks
 * run on its worker thread and only queue closures; DeliverPending later runs these on its
 * caller's thread, so request and handler state change there without a lock of their own. One
 * queue serves the whole process and keeps arrival order across requests. Once a request is
 * stopped, closures still queued for it do nothing.
 */
#include "runtime/web/web_request.h"

#include <deque>
#include <functional>
#include <strings.h>

#include "runtime/web/http_client.h"

namespace hestrel::web {

namespace {

// Events from the worker, waiting for the main thread.
struct Pending {
  std::mutex lock;
  std::deque<std::function<void()>> events;
};

Pending& pending() {
  static Pending p;
  return p;
}

void Queue(std::function<void()> event) {
  std::lock_guard g(pending().lock);
  pending().events.push_back(std::move(event));
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url)));
}

WebRequest::~WebRequest() {
  if (transfer_) transfer_->Abort();
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  // Names match in any case, so setting "range" after "Range" replaces the value and keeps the
  // first spelling instead of adding a second header.
  for (auto& [n, v] : headers_) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) {
      v = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

std::string WebRequest::GetRequestHeader(const std::string& name) const {
  for (const auto& [n, v] : headers_) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  }
  return {};
}

// With 250 of 1000 bytes delivered this gives 0.25. A request done without error gives 1 even when
// no length was announced; a failed one keeps the share it had reached.
float WebRequest::downloadProgress() const {
  if (done_ && error_.empty()) return 1.0f;
  return length_ > 0 ? static_cast<float>(received_) / static_cast<float>(length_) : 0.0f;
}

void WebRequest::SendWebRequest() {
  if (sent_) return;
  sent_ = true;
  HttpRequest request;
  request.url = url_;
  request.headers = headers_;
  request.timeout = std::chrono::seconds(timeout);
  request.allowFile = true;
  // Held weakly, so a queued event does not keep the request alive: once its last owner lets go,
  // lock() gives null and the event is skipped.
  std::weak_ptr<WebRequest> weak = weak_from_this();
  HttpEvents events;
  events.response = [weak](long status, std::int64_t length) {
    Queue([weak, status, length] {
      if (auto self = weak.lock()) self->OnResponse(status, length);
    });
  };
  events.data = [weak](std::span<const std::uint8_t> bytes) {
    // Copied, because the closure runs after this callback has returned. For the same reason the
    // handler's refusal cannot be the return value here; OnData passes it on through Stop.
    Queue([weak, data = std::vector<std::uint8_t>(bytes.begin(), bytes.end())]() mutable {
      if (auto self = weak.lock()) self->OnData(std::move(data));
    });
    return true;
  };
  events.done = [weak](HttpResponse r) {
    Queue([weak, r = std::move(r)] {
      if (auto self = weak.lock()) self->OnDone(r.ok, r.status, r.error);
    });
  };
  transfer_ = HttpClient::Shared().Start(std::move(request), std::move(events));
}

void WebRequest::OnResponse(long status, std::int64_t length) {
  if (stopped_) return;
  status_ = status;
  if (status < 200 || status >= 300) return;  // an error page is not the handler's
  length_ = length;
  if (!downloadHandler) return;
  downloadHandler->ReceiveResponse(status);
  if (length >= 0) downloadHandler->ReceiveContentLength(length);
}

void WebRequest::OnData(std::vector<std::uint8_t> data) {
  if (stopped_) return;
  received_ += static_cast<std::int64_t>(data.size());
  if (downloadHandler && !downloadHandler->ReceiveData(data)) {
    const std::string why = downloadHandler->Failure();
    Stop(why.empty() ? "Request aborted by its download handler" : why);
  }
}

void WebRequest::OnDone(bool ok, long status, std::string error) {
  if (stopped_) return;
  status_ = status;
  // Asked from where the file already ends: nothing is missing.
  if (!ok && status == 416 && !GetRequestHeader("Range").empty()) ok = true;
  done_ = true;
  error_ = ok ? "" : std::move(error);
  if (ok && downloadHandler) downloadHandler->CompleteContent();
}

// Settles the final state at once, since OnDone returns early when stopped_ is set. A request
// already done keeps its error.
void WebRequest::Stop(std::string why) {
  stopped_ = true;
  if (transfer_) transfer_->Abort();
  if (!done_) {
    done_ = true;
    error_ = std::move(why);
  }
}

void WebRequest::Abort() {
  if (!done_) Stop("Request aborted");
  stopped_ = true;
}

void WebRequest::Dispose() {
  if (!done_) Stop("Request aborted");
  stopped_ = true;
  // Resetting the pointer makes a second Dispose skip the handler.
  if (disposeDownloadHandlerOnDispose && downloadHandler) {
    downloadHandler->Dispose();
    downloadHandler.reset();
  }
}

// What arrives meanwhile waits for the next frame, so a fast download
// cannot hold the frame up.
void WebRequest::DeliverPending() {
  std::deque<std::function<void()>> batch;
  {
    // Held for the swap only, so the worker can go on queueing while handlers run.
    std::lock_guard g(pending().lock);
    batch.swap(pending().events);
  }
  for (auto& e : batch) e();
}

std::size_t WebRequest::PendingCount() {
  std::lock_guard g(pending().lock);
  return pending().events.size();
}

}  // namespace hestrel::web
