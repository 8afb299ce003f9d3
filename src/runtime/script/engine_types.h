#pragma once

// The engine's math types are values to scripts: copied in and out, read
// from a table of their fields as well. Include this wherever one of them
// crosses into a script.

#include "runtime/core/math.h"
#include "runtime/script/convert.h"

template <>
struct hestrel::script::IsScriptValueType<hestrel::Vector2> : std::true_type {};
template <>
struct hestrel::script::IsScriptValueType<hestrel::Vector3> : std::true_type {};
template <>
struct hestrel::script::IsScriptValueType<hestrel::Quaternion> : std::true_type {};
template <>
struct hestrel::script::IsScriptValueType<hestrel::Color> : std::true_type {};
template <>
struct hestrel::script::IsScriptValueType<hestrel::Rect> : std::true_type {};
