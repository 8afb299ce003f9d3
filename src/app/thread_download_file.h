#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/message_center.h"

namespace hestrel {

namespace web {
class HttpTransfer;
}

// Downloads one URL in the background into path + ".data" and moves it to
// path when it is complete. Progress (a percentage) and completion (this
// object) reach scripts through MessageCenter, on the main thread; the fields
// may also be polled. A running download keeps itself alive until it ends.
class ThreadDownloadFile : public std::enable_shared_from_this<ThreadDownloadFile> {
 public:
  static constexpr const char* ext = ".data";
  // The whole transfer's limit, for downloads started later.
  static constexpr std::int64_t kDefaultTimeoutMs = 180000;
  static inline std::atomic<std::int64_t> TimeoutMs{kDefaultTimeoutMs};

  // Starts at once; a failure to start leaves isComplete set and error
  // filled, and calls no handler.
  static std::shared_ptr<ThreadDownloadFile> Start(std::string url, std::string path, MessageFuncRef onComplete = {},
                                                   MessageFuncRef onProgress = {});
  ~ThreadDownloadFile();

  bool isComplete() const { return isComplete_; }
  void set_isComplete(bool v) { isComplete_ = v; }
  std::int32_t progress() const { return progress_; }
  void set_progress(std::int32_t v) { progress_ = v; }
  std::int64_t fileSize() const { return fileSize_; }
  void set_fileSize(std::int64_t v) { fileSize_ = v; }
  std::int64_t bytesReceived() const { return bytesReceived_; }
  void set_bytesReceived(std::int64_t v) { bytesReceived_ = v; }
  // Empty while there is none.
  std::string error() const;
  void set_error(std::string v);
  std::string url;
  std::string path;

 private:
  ThreadDownloadFile() = default;
  void Begin(MessageFuncRef onComplete, MessageFuncRef onProgress);
  void Progress(std::int64_t received, std::int64_t total, const MessageFuncRef& onProgress);
  // The completion event: the outcome, the move, the handler, the flag.
  void Complete(std::string failure, bool cancelled, const MessageFuncRef& onComplete);

  std::atomic<bool> isComplete_{false};
  std::atomic<std::int32_t> progress_{0};
  std::atomic<std::int64_t> fileSize_{-1};
  std::atomic<std::int64_t> bytesReceived_{0};
  mutable std::mutex errorLock_;
  std::string error_;
  std::shared_ptr<web::HttpTransfer> transfer_;
};

// True when `path`, with every "." and ".." resolved, lies in the client's
// writable folders (the persistent data and the temporary cache).
bool IsClientWritablePath(const std::string& path);
// The address without its query string and fragment, for log lines.
std::string UrlForLog(const std::string& url);

}  // namespace hestrel
