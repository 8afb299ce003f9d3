/*
 * Downloads a URL to a side file and renames it to the target once the transfer has ended well.
 * Begin checks the path, opens the side file and gives the HTTP client three callbacks: data
 * writes the bytes, progress publishes the counts, and done closes the file and calls Complete.
 * The callbacks share a Sink, which remembers the first write failure. Pollers on other threads
 * read atomics and an error string guarded by a mutex.
 */
#include "app/thread_download_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/util.h"
#include "runtime/core/application.h"
#include "runtime/web/http_client.h"

namespace hestrel {

namespace fs = std::filesystem;

namespace {

// Compares whole path components, not characters: with root /data/app the path /data/apple/x is
// refused, because "apple" differs from "app". An empty root contains nothing.
bool Within(const fs::path& p, const std::string& root) {
  if (root.empty()) return false;
  const fs::path r = fs::weakly_canonical(fs::path(root));
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

// The file being written; closed once, by whoever comes first.
struct Sink {
  std::FILE* file = nullptr;
  std::string failure;
  ~Sink() { Close(); }
  void Close() {
    // Buffered bytes may reach the disk only at fclose, so its result counts as a write result. An
    // earlier failure is kept, as it is nearer the cause.
    if (file && std::fclose(file) != 0 && failure.empty()) failure = std::string("write failed: ") + std::strerror(errno);
    file = nullptr;
  }
};

}  // namespace

bool IsClientWritablePath(const std::string& path) {
  if (path.empty() || !fs::path(path).is_absolute()) return false;
  std::error_code ec;
  // weakly_canonical also accepts a path whose last parts do not exist yet, as is usual for a new
  // download. Errors come back in ec and refuse the path.
  const fs::path p = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  return Within(p, Application::persistentDataPath()) || Within(p, Application::temporaryCachePath());
}

// Without "?" or "#" the search gives npos and substr returns the whole text; "a.zip?k=1" becomes
// "a.zip".
std::string UrlForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::shared_ptr<ThreadDownloadFile> ThreadDownloadFile::Start(std::string url, std::string path,
                                                              MessageFuncRef onComplete, MessageFuncRef onProgress) {
  // The constructor is private, which rules out make_shared. The shared pointer must exist before
  // Begin, which calls shared_from_this.
  std::shared_ptr<ThreadDownloadFile> d(new ThreadDownloadFile());
  d->url = std::move(url);
  d->path = std::move(path);
  d->Begin(std::move(onComplete), std::move(onProgress));
  return d;
}

ThreadDownloadFile::~ThreadDownloadFile() {
  if (transfer_) transfer_->Abort();
}

std::string ThreadDownloadFile::error() const {
  std::lock_guard g(errorLock_);
  return error_;
}

void ThreadDownloadFile::set_error(std::string v) {
  std::lock_guard g(errorLock_);
  error_ = std::move(v);
}

void ThreadDownloadFile::Begin(MessageFuncRef onComplete, MessageFuncRef onProgress) {
  try {
    // Checked before anything touches the disk, so a refused path creates neither folder nor file.
    if (!IsClientWritablePath(path))
      throw std::invalid_argument("the path is outside the client's data and temporary folders: " + path);
    Util::CreateDirectory(path);  // the folder of the file
    auto sink = std::make_shared<Sink>();
    const std::string data = path + ext;
    sink->file = std::fopen(data.c_str(), "wb");
    if (!sink->file) throw std::runtime_error("cannot open " + data + ": " + std::strerror(errno));
    web::HttpEvents events;
    events.data = [sink](std::span<const std::uint8_t> bytes) {
      if (!sink->file) return false;
      if (std::fwrite(bytes.data(), 1, bytes.size(), sink->file) == bytes.size()) return true;
      sink->failure = std::string("write failed: ") + std::strerror(errno);
      return false;
    };
    // The worker holds the download until its end, as the scripts may not.
    auto self = shared_from_this();
    events.progress = [self, onProgress](std::int64_t received, std::int64_t total) {
      self->Progress(received, total, onProgress);
    };
    events.done = [self, sink, onComplete](web::HttpResponse r) {
      // Close comes first: it can still add a failure, which the next line reads, and the rename
      // in Complete needs the finished file.
      sink->Close();
      // A write failure outranks the client's result. An abort leaves the text empty here and
      // travels as the cancelled flag instead.
      std::string failure = !sink->failure.empty() ? sink->failure : r.ok || r.aborted ? "" : r.error;
      self->Complete(std::move(failure), r.aborted && sink->failure.empty(), onComplete);
    };
    web::HttpRequest request;
    request.url = url;
    request.allowFile = true;
    request.timeout = std::chrono::milliseconds(TimeoutMs.load());
    transfer_ = web::HttpClient::Shared().Start(std::move(request), std::move(events));
  } catch (const std::exception& e) {
    // The error is stored before the flag, so a poller that sees isComplete also finds the reason.
    set_error(e.what());
    isComplete_ = true;
  }
}

void ThreadDownloadFile::Progress(std::int64_t received, std::int64_t total, const MessageFuncRef& onProgress) {
  // Whole-number division rounds down: 150 of 400 bytes gives 37, and 100 appears only once all
  // the bytes are in.
  const auto percent = static_cast<std::int32_t>(total > 0 ? received * 100 / total : 0);
  // Without a length the percentage stays 0; the count still shows headway.
  if (total < 0) bytesReceived_ = received;
  // Handlers are called only when the percentage changes, not for each block of data.
  if (percent == progress_) return;
  progress_ = percent;
  fileSize_ = total;
  bytesReceived_ = received;
  if (onProgress) MessageCenter::Call(onProgress, MessageArgs{percent});
}

void ThreadDownloadFile::Complete(std::string failure, bool cancelled, const MessageFuncRef& onComplete) {
  try {
    if (failure.empty() && cancelled) failure = "Cancelled";
    // Without an announced length there is nothing to compare with.
    if (failure.empty() && fileSize_ >= 0 && fileSize_ != bytesReceived_) failure = "bytesReceived != fileSize";
    // A move that fails may leave an older file at the path: that is not
    // this download.
    if (failure.empty() && (!Util::RenameFile(path + ext, path) || !Util::HasFile(path))) failure = "RenameFile error";
    if (!failure.empty()) set_error(failure);
    // Called on failure too, with the error already stored, so the handler must check error.
    if (onComplete) MessageCenter::Call(onComplete, MessageArgs{shared_from_this()});
  } catch (const std::exception& e) {
    Util::LogError("ThreadDownloadFile " + UrlForLog(url) + ": " + e.what());
    if (error().empty()) set_error(e.what());
  }
  isComplete_ = true;
}

}  // namespace hestrel
