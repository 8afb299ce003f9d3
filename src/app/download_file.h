#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/web/web_request.h"

namespace hestrel {

// Writes a download into savePath + ".temp", after the bytes already there
// (the request asks for the rest with a Range header), and reports the total
// length and the progress to script functions. Main thread.
class DownloadHandlerEx : public web::DownloadHandlerScript {
 public:
  // Refuses (throws) a path outside the client's data and temporary folders
  // and a temp file it cannot open.
  explicit DownloadHandlerEx(std::string savePath);
  ~DownloadHandlerEx() override;

  void RegisteReceiveTotalLengthBack(std::function<void(std::int64_t)> f);
  void RegisteProgressBack(std::function<void(float)> f);
  void RegisteCompleteBack(std::function<void(const std::string&)> f);
  // Closes and releases the file.
  void OnDispose();

  std::int64_t ContentLength() const { return _contentLength; }
  std::int64_t DownedLength() const { return _downedLength; }
  const std::string& FileName() const { return _fileName; }
  std::string FileNameTemp() const { return _fileName + ".temp"; }
  std::string DirectoryPath() const;

  void ReceiveResponse(long status) override;
  void ReceiveContentLength(std::int64_t contentLength) override;
  bool ReceiveData(std::span<const std::uint8_t> data) override;
  void CompleteContent() override;
  std::string Failure() const override { return _failure; }
  void Dispose() override { OnDispose(); }

 private:
  std::FILE* fs = nullptr;
  std::int64_t _contentLength = 0;
  std::int64_t _downedLength = 0;
  std::string _fileName;
  std::string savePath;
  std::string _failure;
  std::vector<std::function<void(std::int64_t)>> _eventTotalLength;
  std::vector<std::function<void(float)>> _eventProgress;
  std::vector<std::function<void(const std::string&)>> _eventComplete;
};

// Running and finished downloads by URL: the registry's map, which scripts
// hold and may replace as DownloadFile.listRequest.
class DownloadRequestList : public std::map<std::string, std::shared_ptr<web::WebRequest>> {};

// The registry of resumable downloads by URL (static state; the component's
// application-quit step closes them all).
class DownloadFile : public Behaviour {
 public:
  static constexpr int kDefaultTimeout = 180;
  static inline int Timeout = kDefaultTimeout;  // seconds, for requests started later

  static void SetTimeoutValue(int time) { Timeout = time; }
  // The new request, or null when the URL is already registered.
  static std::shared_ptr<web::WebRequest> StartDownload(const std::string& url, const std::string& savePath);
  static void StopDownload(const std::string& url);
  static void Dispose(const std::string& url);
  static DownloadRequestList& listRequest();
  // The registry as an object: what scripts read, and replace. Starts,
  // stops and disposals after a replacement use the new list; a null one
  // is refused (throws), so the registry is always there.
  static std::shared_ptr<DownloadRequestList> listRequestObject();
  static void SetListRequest(std::shared_ptr<DownloadRequestList> list);

  // Closes every registered download's file, disposes its request and
  // empties the registry: the application-quit step.
  static void CloseAll();
  void OnApplicationQuit() override { CloseAll(); }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
};

}  // namespace hestrel
