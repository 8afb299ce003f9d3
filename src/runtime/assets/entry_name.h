#pragma once

#include <string_view>

namespace hestrel {

// True for a relative path that leaves its folder: ".." as a part, a
// leading "/" or "\\", a drive letter, or nothing at all. Bundle entries
// and list keys that do are refused.
bool EntryNameClimbsOut(std::string_view name);

}  // namespace hestrel
