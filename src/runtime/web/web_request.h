#pragma once

// The engine's web request with a script download handler, as the client
// uses it: a GET whose answer reaches its handler on the main thread, in
// order (status, length, data, completion), when the frame step delivers
// the pending events.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hestrel::web {

class HttpTransfer;

// Receives a request's answer on the main thread.
class DownloadHandlerScript {
 public:
  virtual ~DownloadHandlerScript() = default;
  // The answer's status, before anything else.
  virtual void ReceiveResponse(long /*status*/) {}
  // The announced length of the body, when there is one.
  virtual void ReceiveContentLength(std::int64_t /*length*/) {}
  // False stops the request.
  virtual bool ReceiveData(std::span<const std::uint8_t> /*data*/) { return true; }
  // The whole body arrived.
  virtual void CompleteContent() {}
  // Why the handler stopped the request; "" when it did not.
  virtual std::string Failure() const { return {}; }
  // The request is disposed of.
  virtual void Dispose() {}
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  static std::shared_ptr<WebRequest> Get(std::string url);
  ~WebRequest();

  const std::string& url() const { return url_; }
  void SetRequestHeader(const std::string& name, const std::string& value);
  std::string GetRequestHeader(const std::string& name) const;
  // Seconds for the whole transfer; 0: the client's default.
  int timeout = 0;
  bool chunkedTransfer = false;  // kept; the client always streams
  bool disposeDownloadHandlerOnDispose = true;
  std::shared_ptr<DownloadHandlerScript> downloadHandler;

  // Starts the transfer; once.
  void SendWebRequest();
  bool isDone() const { return done_; }
  // The share of the announced length received so far (0 while unknown).
  float downloadProgress() const;
  std::int64_t downloadedBytes() const { return received_; }
  long responseCode() const { return status_; }
  // "" while there is none.
  const std::string& error() const { return error_; }
  void Abort();
  // Aborts what still runs and disposes the handler when asked to.
  void Dispose();

  // Hands every request's pending events to its handler, on the calling
  // (main) thread; the frame step calls it.
  static void DeliverPending();
  // Pending events, for tests.
  static std::size_t PendingCount();

 private:
  explicit WebRequest(std::string url) : url_(std::move(url)) {}
  void OnResponse(long status, std::int64_t length);
  void OnData(std::vector<std::uint8_t> data);
  void OnDone(bool ok, long status, std::string error);
  void Stop(std::string why);

  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::shared_ptr<HttpTransfer> transfer_;
  bool sent_ = false;
  bool done_ = false;
  bool stopped_ = false;  // aborted or disposed: nothing more is delivered
  long status_ = 0;
  std::int64_t length_ = -1;
  std::int64_t received_ = 0;
  std::string error_;
};

}  // namespace hestrel::web
