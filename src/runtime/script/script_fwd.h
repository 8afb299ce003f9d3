#pragma once

// The bridge's classes by name only, for headers that declare binding entry
// points without pulling in the interpreter.
namespace hestrel::script {
class ScriptState;
class TypeRegistry;
}  // namespace hestrel::script
