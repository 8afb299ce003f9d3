#include "app/download_file_bindings.h"

#include <memory>
#include <string>

#include "app/download_file.h"
#include "base/script_function_callable.h"
#include "runtime/core/log.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptFunction;
using script::Value;
using web::WebRequest;

// A script function as a handler: its error is logged, so one bad handler
// does not stop the download or the frame.
template <class T>
std::function<void(T)> Handler(ScriptFunction fn) {
  if (!fn) return {};
  return [fn](T v) {
    try {
      CallScriptFunction(fn, nullptr, {Value(v)});
    } catch (const std::exception& e) {
      Log::Error(e.what());
    }
  };
}

}  // namespace

void RegisterDownloadFileBindings(script::TypeRegistry& registry) {
  // The request itself is bound beside it (web::RegisterWebRequestBindings,
  // first); the client's requests carry a DownloadHandlerEx, which scripts
  // follow.
  registry.Class<WebRequest>("Engine.WebRequest")
      .Property("downloadHandler",
                [](const WebRequest& r) { return std::dynamic_pointer_cast<DownloadHandlerEx>(r.downloadHandler); });

  registry.Class<DownloadHandlerEx>("DownloadHandlerEx")
      .Base<web::DownloadHandlerScript>()
      .Constructor([](const std::string& savePath) { return std::make_shared<DownloadHandlerEx>(savePath); })
      .Method("RegisteReceiveTotalLengthBack",
              [](DownloadHandlerEx& h, ScriptFunction f) { h.RegisteReceiveTotalLengthBack(Handler<std::int64_t>(f)); })
      .Method("RegisteProgressBack", [](DownloadHandlerEx& h, ScriptFunction f) { h.RegisteProgressBack(Handler<float>(f)); })
      .Method("RegisteCompleteBack", [](DownloadHandlerEx& h, ScriptFunction f) {
        auto call = Handler<std::string>(f);
        if (call) h.RegisteCompleteBack([call](const std::string& s) { call(s); });
      })
      .Method("OnDispose", &DownloadHandlerEx::OnDispose)
      .Property("ContentLength", &DownloadHandlerEx::ContentLength)
      .Property("DownedLength", &DownloadHandlerEx::DownedLength)
      .Property("FileName", [](const DownloadHandlerEx& h) { return h.FileName(); })
      .Property("FileNameTemp", &DownloadHandlerEx::FileNameTemp)
      .Property("DirectoryPath", &DownloadHandlerEx::DirectoryPath);

  registry.Class<DownloadFile>("DownloadFile")
      .Base<Behaviour>()
      .StaticMethod("SetTimeoutValue", [](std::int32_t time) { DownloadFile::SetTimeoutValue(time); })
      .StaticMethod("StartDownload",
                    [](const std::string& url, const std::string& savePath) {
                      return DownloadFile::StartDownload(url, savePath);
                    })
      .StaticMethod("StopDownload", [](const std::string& url) { DownloadFile::StopDownload(url); })
      .StaticMethod("Dispose", [](const std::string& url) { DownloadFile::Dispose(url); });
}

}  // namespace hestrel
