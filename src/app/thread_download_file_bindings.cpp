/*
 * Lets scripts start and watch downloads. Constructing the script object calls
 * ThreadDownloadFile::Start, so the transfer begins at once, and the properties can then be
 * polled. A converter registered at the end lets the completion handler receive the same native
 * object.
 */
#include "app/thread_download_file_bindings.h"

#include <memory>
#include <string>
#include <typeindex>

#include "app/thread_download_file.h"
#include "base/script_function_callable.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

void RegisterThreadDownloadFileBindings(script::TypeRegistry& registry) {
  using D = ThreadDownloadFile;
  // The three constructors stand in for Start's default arguments: no handler, completion only, or
  // completion and progress. An empty error reaches scripts as an empty Value, not as an empty
  // string.
  registry.Class<D>("Hestrel.ThreadDownloadFile")
      .Constructor([](const std::string& url, const std::string& path) { return D::Start(url, path); })
      .Constructor([](const std::string& url, const std::string& path, MessageFuncRef onComplete) {
        return D::Start(url, path, std::move(onComplete));
      })
      .Constructor([](const std::string& url, const std::string& path, MessageFuncRef onComplete,
                      MessageFuncRef onProgress) {
        return D::Start(url, path, std::move(onComplete), std::move(onProgress));
      })
      .Property("isComplete", &D::isComplete, &D::set_isComplete)
      .Property("progress", &D::progress, &D::set_progress)
      .Property("fileSize", &D::fileSize, &D::set_fileSize)
      .Property("bytesReceived", &D::bytesReceived, &D::set_bytesReceived)
      .Property(
          "error", [](const D& d) -> script::Value { return d.error().empty() ? script::Value() : script::Value(d.error()); },
          [](D& d, const std::string& v) { d.set_error(v); })
      .Field("url", &D::url)
      .Field("path", &D::path);

  // The completion handler gets the download itself.
  AddScriptValueConverter(std::type_index(typeid(std::shared_ptr<D>)), [](const std::any& v) {
    // The any_cast needs exactly a shared_ptr to the download, which is what Complete puts into
    // the message arguments through shared_from_this.
    return script::Convert<std::shared_ptr<D>>::ToValue(std::any_cast<const std::shared_ptr<D>&>(v));
  });
}

}  // namespace hestrel
