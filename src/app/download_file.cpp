/*
 * Downloads a URL into savePath + ".temp" and resumes from what an earlier attempt left there. The
 * handler's constructor measures the partial file, StartDownload asks for the rest with a Range
 * header, and the handler appends each chunk and reports total, progress and completion to its
 * callbacks. Requests sit in one shared list keyed by URL, and finishing a download does not take
 * its entry out here: StopDownload, Dispose and CloseAll do.
 */
#include "app/download_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/thread_download_file.h"
#include "runtime/core/log.h"

namespace hestrel {

namespace stdfs = std::filesystem;

DownloadHandlerEx::DownloadHandlerEx(std::string path) : savePath(std::move(path)) {
  // Checked before anything is opened, so a refused path leaves no file or folder behind.
  if (!IsClientWritablePath(savePath))
    throw std::invalid_argument("the path is outside the client's data and temporary folders: " + savePath);
  const std::string temp = savePath + ".temp";
  const auto slash = savePath.rfind('/');
  _fileName = slash == std::string::npos ? savePath : savePath.substr(slash + 1);
  std::error_code ec;
  if (stdfs::exists(temp, ec)) {
    // "r+b" keeps the existing bytes, where "w+b" would empty the file.
    fs = std::fopen(temp.c_str(), "r+b");
  } else {
    stdfs::create_directories(stdfs::path(temp).parent_path(), ec);
    fs = std::fopen(temp.c_str(), "w+b");
  }
  if (!fs) throw std::runtime_error("cannot open " + temp + ": " + std::strerror(errno));
  // Moves to the end both to append the next chunk and to learn how many bytes are already there.
  std::fseek(fs, 0, SEEK_END);
  _downedLength = std::ftell(fs);
}

DownloadHandlerEx::~DownloadHandlerEx() { OnDispose(); }

void DownloadHandlerEx::RegisteReceiveTotalLengthBack(std::function<void(std::int64_t)> f) {
  // An empty function is dropped, since calling it later would throw.
  if (f) _eventTotalLength.push_back(std::move(f));
}
void DownloadHandlerEx::RegisteProgressBack(std::function<void(float)> f) {
  if (f) _eventProgress.push_back(std::move(f));
}
void DownloadHandlerEx::RegisteCompleteBack(std::function<void(const std::string&)> f) {
  if (f) _eventComplete.push_back(std::move(f));
}

// Clearing the pointer makes repeated calls harmless; completion, a stop and the destructor can
// each come through here.
void DownloadHandlerEx::OnDispose() {
  if (fs) std::fclose(fs);
  fs = nullptr;
}

std::string DownloadHandlerEx::DirectoryPath() const {
  const auto slash = savePath.rfind('/');
  return slash == std::string::npos ? "" : savePath.substr(0, slash);
}

// A server that ignored the Range header sends the whole file: start over
// rather than append it after what is there.
void DownloadHandlerEx::ReceiveResponse(long status) {
  if (status != 200 || _downedLength == 0 || !fs) return;
  // A null name reopens the same file, and "w+b" empties it. On failure the old stream is already
  // closed, so the pointer is cleared rather than closed again.
  if (std::freopen(nullptr, "w+b", fs) == nullptr) {
    fs = nullptr;
    _failure = "cannot restart " + savePath + ".temp";
    return;
  }
  _downedLength = 0;
}

void DownloadHandlerEx::ReceiveContentLength(std::int64_t contentLength) {
  // The server's length covers the part still to come: 300 bytes on disk and 700 announced make
  // 1000. ReceiveResponse must run first, as a restart sets the 300 back to 0.
  _contentLength = contentLength + _downedLength;
  for (auto f : _eventTotalLength) f(_contentLength);
}

bool DownloadHandlerEx::ReceiveData(std::span<const std::uint8_t> data) {
  if (data.empty()) {
    Log::Info("没有获取到数据缓存！");
    return false;
  }
  if (!fs) {
    if (_failure.empty()) _failure = "the file of " + savePath + " is closed";
    return false;
  }
  // Flushing each chunk hands it to the system before it is counted, so a later run can resume
  // from it even if this process dies.
  if (std::fwrite(data.data(), 1, data.size(), fs) != data.size() || std::fflush(fs) != 0) {
    _failure = "write failed: " + std::string(std::strerror(errno));
    return false;
  }
  _downedLength += static_cast<std::int64_t>(data.size());
  const float progress = static_cast<float>(_downedLength) / static_cast<float>(_contentLength);
  for (auto f : _eventProgress) f(progress);
  return true;
}

void DownloadHandlerEx::CompleteContent() {
  // The file is closed before the callbacks run, so they can move or open it. They get the ".temp"
  // path; no rename happens here.
  OnDispose();
  const std::string temp = savePath + ".temp";
  for (auto f : _eventComplete) f(temp);
}

namespace {

// The static holds a shared pointer so that SetListRequest can swap the whole list, while holders
// of the former one keep it alive.
std::shared_ptr<DownloadRequestList>& Registry() {
  static auto list = std::make_shared<DownloadRequestList>();
  return list;
}

}  // namespace

DownloadRequestList& DownloadFile::listRequest() { return *Registry(); }

std::shared_ptr<DownloadRequestList> DownloadFile::listRequestObject() { return Registry(); }

void DownloadFile::SetListRequest(std::shared_ptr<DownloadRequestList> list) {
  // listRequest() dereferences the pointer unchecked, so null must not get in.
  if (!list) throw std::invalid_argument("listRequest: a DownloadRequestList expected, got nil");
  Registry() = std::move(list);
}

std::shared_ptr<web::WebRequest> DownloadFile::StartDownload(const std::string& url, const std::string& savePath) {
  // Tested before the handler is made, so a second call for a running URL does not open its
  // temporary file again. The caller gets null.
  if (listRequest().count(url)) {
    Log::Info("下载列表已经存在路径=>" + UrlForLog(url));
    return nullptr;
  }
  auto handler = std::make_shared<DownloadHandlerEx>(savePath);
  auto request = web::WebRequest::Get(url);
  request->chunkedTransfer = true;
  request->disposeDownloadHandlerOnDispose = true;
  request->timeout = Timeout;
  // With 300 bytes on disk this asks for "bytes=300-", from there to the end; a new file asks from
  // 0.
  request->SetRequestHeader("Range", "bytes=" + std::to_string(handler->DownedLength()) + "-");
  request->downloadHandler = handler;
  request->SendWebRequest();
  // Listed last, so an exception from the steps above leaves no entry behind.
  listRequest()[url] = request;
  return request;
}

namespace {

// Takes the download of `url` out of the registry; null, with the log line,
// when there is none.
std::shared_ptr<web::WebRequest> Take(const std::string& url) {
  auto& list = DownloadFile::listRequest();
  auto it = list.find(url);
  if (it == list.end()) {
    Log::Info("不存在下载的请求=>" + UrlForLog(url));
    return nullptr;
  }
  // Moved out before the erase, so the request outlives its entry and the caller can still shut it
  // down.
  auto request = std::move(it->second);
  list.erase(it);
  return request;
}

void CloseFile(web::WebRequest& request) {
  // Scripts can supply the list, so a request may have another kind of handler or none; the cast
  // then gives null and nothing is closed.
  if (auto* h = dynamic_cast<DownloadHandlerEx*>(request.downloadHandler.get())) h->OnDispose();
}

}  // namespace

void DownloadFile::StopDownload(const std::string& url) {
  auto request = Take(url);
  if (!request) return;
  // With the file closed first, data that still arrives during the abort is turned away by
  // ReceiveData.
  CloseFile(*request);
  request->Abort();
  request->Dispose();
}

// Disposing the request closes the handler's file too, so nothing keeps
// writing into a file nobody follows any more.
void DownloadFile::Dispose(const std::string& url) {
  Log::Info(UrlForLog(url));
  if (auto request = Take(url)) request->Dispose();
}

void DownloadFile::CloseAll() {
  for (auto& [url, request] : listRequest()) {
    CloseFile(*request);
    request->Dispose();
  }
  // Cleared after the loop, because erasing the current entry inside it would invalidate the
  // iterator.
  listRequest().clear();
}

}  // namespace hestrel
