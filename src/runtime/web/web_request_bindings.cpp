/*
 * Registers the two web classes with the script registry under their Engine names, giving scripts
 * a request's state, header lookup, abort and dispose.
 */
#include "runtime/web/web_request_bindings.h"

#include <cstdint>
#include <string>

#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"
#include "runtime/web/web_request.h"

namespace hestrel::web {

void RegisterWebRequestBindings(script::TypeRegistry& registry) {
  registry.Class<DownloadHandlerScript>("Engine.DownloadHandlerScript");
  // The status is narrowed to 32 bits whatever the width of long. An empty error becomes a
  // default-constructed Value, not an empty string, which keeps "no error" distinct from a
  // message.
  registry.Class<WebRequest>("Engine.WebRequest")
      .Property("url", [](const WebRequest& r) { return r.url(); })
      .Property("isDone", &WebRequest::isDone)
      .Property("downloadProgress", &WebRequest::downloadProgress)
      .Property("downloadedBytes", &WebRequest::downloadedBytes)
      .Property("responseCode", [](const WebRequest& r) { return static_cast<std::int32_t>(r.responseCode()); })
      .Property("error", [](const WebRequest& r) { return r.error().empty() ? script::Value() : script::Value(r.error()); })
      .Method("GetRequestHeader", &WebRequest::GetRequestHeader)
      .Method("Abort", &WebRequest::Abort)
      .Method("Dispose", &WebRequest::Dispose);
}

}  // namespace hestrel::web
