/*
 * Holds the application's identity and its start-up settings, each in one lazily made object.
 * AppConst::Get also makes the AppInfo values, since GamePath is derived from the module name.
 */
#include "base/app_const.h"

#include <memory>

#include "runtime/core/application.h"

namespace hestrel {

namespace {

std::unique_ptr<AppInfoFields>& info_slot() {
  static std::unique_ptr<AppInfoFields> slot;
  return slot;
}

std::unique_ptr<AppConstFields>& const_slot() {
  static std::unique_ptr<AppConstFields> slot;
  return slot;
}

std::string GamePathFor(const std::string& module) {
  return Application::dataPath() + "/_GameModule/" + module;
}

}  // namespace

AppInfoFields& AppInfo::Get() {
  auto& slot = info_slot();
  if (!slot) {
    slot = std::make_unique<AppInfoFields>();
    // Filled once from the default module name; later changes of moduleName do not alter this
    // list.
    slot->InPackGameName = {slot->moduleName};
  }
  return *slot;
}

void AppInfo::ResetForTest() { info_slot().reset(); }

std::string AppInfo::FullVersion() {
  return std::string(version) + "." + std::string(androidVersionCode);
}

AppConstFields& AppConst::Get() {
  auto& slot = const_slot();
  if (!slot) {
    slot = std::make_unique<AppConstFields>();
    const std::string data = Application::dataPath();
    slot->FrameworkRoot = data + "/_GameCenter/Hestrel";
    slot->ClientLuaRoot = data + "/_GameCenter/ClientLua";
    slot->GamePath = GamePathFor(AppInfo::Get().moduleName);
  }
  return *slot;
}

// Changes GamePath alone: moduleName "Hall" gives the data path plus "/_GameModule/Hall".
void AppConst::Reset() { Get().GamePath = GamePathFor(AppInfo::Get().moduleName); }

// References obtained earlier from Get() dangle after this.
void AppConst::ResetForTest() { const_slot().reset(); }

}  // namespace hestrel
