/*
 * Exposes the resumable downloads to scripts: a request's downloadHandler, the handler with its
 * callbacks, the URL map and the DownloadFile component. Script functions pass through Handler
 * before they reach a DownloadHandlerEx, so their errors end in the log. The map is bound with
 * dictionary-like members, and a script may read it through DownloadFile.listRequest or put
 * another list in its place. Starting, stopping and disposing go straight on to DownloadFile's
 * static functions; nothing is stored here.
 */
#include "app/download_file_bindings.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/download_file.h"
#include "app/thread_download_file.h"
#include "base/script_function_callable.h"
#include "runtime/core/log.h"
#include "runtime/script/component_classes.h"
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
  // An unset script function gives an empty std::function, which the caller can test. Wrapped in
  // the lambda it would look like a set handler with nothing to call.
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
        // Handler<std::string> takes its text by value while RegisteCompleteBack wants a const
        // reference, so a small lambda adapts it. The test on call matters: a lambda around an
        // empty std::function is itself not empty, and would throw std::bad_function_call once the
        // download completes.
        auto call = Handler<std::string>(f);
        if (call) h.RegisteCompleteBack([call](const std::string& s) { call(s); });
      })
      .Method("OnDispose", &DownloadHandlerEx::OnDispose)
      .Property("ContentLength", &DownloadHandlerEx::ContentLength)
      .Property("DownedLength", &DownloadHandlerEx::DownedLength)
      .Property("FileName", [](const DownloadHandlerEx& h) { return h.FileName(); })
      .Property("FileNameTemp", &DownloadHandlerEx::FileNameTemp)
      .Property("DirectoryPath", &DownloadHandlerEx::DirectoryPath);

  // The registry's map, with the members of a dictionary by URL.
  using List = DownloadRequestList;
  // set_Item and Add store through this check. In an assignment the right side is evaluated before
  // l[url], so a nil request throws before the map has made an entry, and no URL is left with a
  // null request.
  auto request = [](std::shared_ptr<WebRequest> r) {
    if (!r) throw std::invalid_argument("an Engine.WebRequest expected, got nil");
    return r;
  };
  registry.Class<List>("DownloadRequestList")
      .Constructor([] { return std::make_shared<List>(); })
      .Property("Count", [](const List& l) { return static_cast<std::int32_t>(l.size()); })
      .Property("Keys",
                [](const List& l) {
                  // A snapshot in the map's sorted order: later changes don't show in it, so a
                  // script can remove entries while it walks the URLs.
                  std::vector<std::string> urls;
                  for (const auto& [url, r] : l) urls.push_back(url);
                  return urls;
                })
      .Method("ContainsKey", [](const List& l, const std::string& url) { return l.count(url) > 0; })
      .Method("TryGetValue",
              [](const List& l, const std::string& url) {
                auto it = l.find(url);
                // An absent URL gives a null request here, where get_Item throws.
                return it == l.end() ? nullptr : it->second;
              })
      .Method("get_Item",
              [](const List& l, const std::string& url) {
                auto it = l.find(url);
                if (it == l.end()) throw std::out_of_range("no download in the list for " + UrlForLog(url));
                return it->second;
              })
      .Method("set_Item",
              [request](List& l, const std::string& url, std::shared_ptr<WebRequest> r) { l[url] = request(r); })
      .Method("Add",
              [request](List& l, const std::string& url, std::shared_ptr<WebRequest> r) {
                // Add refuses a URL already present and leaves its entry as it was; set_Item
                // replaces it.
                if (l.count(url)) throw std::invalid_argument("a download is already in the list for " + UrlForLog(url));
                l[url] = request(r);
              })
      .Method("Remove", [](List& l, const std::string& url) { return l.erase(url) > 0; })
      .Method("Clear", [](List& l) { l.clear(); });

  auto component = registry.Class<DownloadFile>("DownloadFile")
      .Base<Behaviour>()
      .StaticProperty(
          "listRequest", [] { return DownloadFile::listRequestObject(); },
          [](std::shared_ptr<List> list) { DownloadFile::SetListRequest(std::move(list)); })
      .StaticMethod("SetTimeoutValue", [](std::int32_t time) { DownloadFile::SetTimeoutValue(time); })
      .StaticMethod("StartDownload",
                    [](const std::string& url, const std::string& savePath) {
                      return DownloadFile::StartDownload(url, savePath);
                    })
      .StaticMethod("StopDownload", [](const std::string& url) { DownloadFile::StopDownload(url); })
      .StaticMethod("Dispose", [](const std::string& url) { DownloadFile::Dispose(url); });
  // Scripts add it to a scene object so that quitting closes the downloads.
  script::AddableComponent(component);
}

}  // namespace hestrel
