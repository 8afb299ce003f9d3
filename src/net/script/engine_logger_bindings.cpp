/*
 * Exposes EngineLogger to scripts as IO.EngineLogger, turning whatever value a script logs into
 * text before the C++ member sees it.
 */
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "net/script/engine_logger.h"
#include "net/script/io_bindings.h"
#include "runtime/script/type_registry.h"

namespace hestrel::io {

namespace {

// What a script hands to a log member, as text: strings as they are, other
// values as tostring shows them.
std::string Text(const script::Value& v) {
  if (const auto* s = v.get_if<std::string>()) return *s;
  if (const auto* b = v.get_if<script::ScriptBytes>()) return std::string(b->view());
  if (v.is_nil()) return "nil";
  if (const auto* flag = v.get_if<bool>()) return *flag ? "true" : "false";
  if (v.is_number()) {
    char number[32];
    // Keeps up to 14 significant digits and drops trailing zeros, so 3.0 gives "3" and 0.5 gives
    // "0.5". The longest finite result, such as -1.2345678901234e+308, takes 21 characters and
    // fits the buffer.
    std::snprintf(number, sizeof number, "%.14g", v.number());
    return number;
  }
  // Other kinds give only the name of their kind, not their contents.
  return script::KindName(v);
}

}  // namespace

void RegisterEngineLoggerBindings(script::TypeRegistry& registry) {
  // The views passed below point into temporary strings that live until the call returns, which is
  // enough because the logger copies the text before queuing it.
  registry.Class<EngineLogger>("IO.EngineLogger")
      .Constructor([] { return std::make_shared<EngineLogger>(); })
      .Method("Debug", [](EngineLogger& l, const script::Value& v) { l.Debug(Text(v)); })
      .Method("Info", [](EngineLogger& l, const script::Value& v) { l.Info(Text(v)); })
      .Method("Warn", [](EngineLogger& l, const script::Value& v) { l.Warn(std::string_view{Text(v)}); })
      .Method("Error", [](EngineLogger& l, const script::Value& v) { l.Error(std::string_view{Text(v)}); })
      .Method("Fatal", [](EngineLogger& l, const script::Value& v) { l.Fatal(std::string_view{Text(v)}); })
      .Method("Exception",
              [](EngineLogger& l, const script::Value&, const script::Value& error) {
                // The script's error value becomes the what() text of a C++ exception, the form
                // the logger takes.
                l.Exception("", std::runtime_error(Text(error)));
              })
      .Method("Startup", [](EngineLogger& l) { l.Startup(); })
      .Method("Shutdown", [](EngineLogger& l) { l.Shutdown(); });
}

}  // namespace hestrel::io
