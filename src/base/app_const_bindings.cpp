/*
 * Publishes the application settings and identity to scripts as static properties of two classes.
 * Each access goes through Get(), so scripts and native code work on the same values, which are
 * made by whichever side asks first.
 */
#include "base/app_const_bindings.h"

#include <string>
#include <vector>

#include "base/app_const.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

// A field of the lazily made value set, read and write.
#define HESTREL_FIELD(HOLDER, NAME)                                  \
  StaticProperty(                                                    \
      #NAME, [] { return HOLDER::Get().NAME; },                      \
      [](const decltype(HOLDER##Fields::NAME)& v) { HOLDER::Get().NAME = v; })
#define HESTREL_READ(HOLDER, NAME) StaticProperty(#NAME, [] { return HOLDER::Get().NAME; })
// The string_view constant is copied into a std::string for the script, and with no setter it is
// read-only.
#define HESTREL_CONST(NAME) StaticProperty(#NAME, [] { return std::string(AppInfo::NAME); })

void RegisterAppConstBindings(script::TypeRegistry& registry) {
  // The field macro pastes "Fields" onto the holder's name to find the setter's type, so AppConst
  // leads to AppConstFields and a new holder must follow that naming. Its getter returns a copy:
  // to change InPackGameName, a script has to assign a whole list. Assigning moduleName leaves
  // GamePath as it was until Reset is called.
  registry.Class<AppConst>("Hestrel.AppConst")
      .Ctor<>()
      .StaticMethod("Reset", [] { AppConst::Reset(); })
      .HESTREL_FIELD(AppConst, DebugMode)
      .HESTREL_FIELD(AppConst, LuaBundleMode)
      .HESTREL_FIELD(AppConst, UseResourcesLoad)
      .HESTREL_FIELD(AppConst, splashMode)
      .HESTREL_FIELD(AppConst, GameFrameRate)
      .HESTREL_FIELD(AppConst, ExtName)
      .HESTREL_FIELD(AppConst, viewScale)
      .HESTREL_FIELD(AppConst, AssetsConfig)
      .HESTREL_FIELD(AppConst, FrameworkRoot)
      .HESTREL_FIELD(AppConst, ClientLuaRoot)
      .HESTREL_FIELD(AppConst, GamePath)
      .HESTREL_FIELD(AppConst, Encryption)
      .HESTREL_FIELD(AppConst, OffsetEncryption)
      .HESTREL_FIELD(AppConst, OffsetLen);

  // width and height stay native.
  registry.Class<AppInfo>("AppInfo")
      .Ctor<>()
      .HESTREL_FIELD(AppInfo, centerName)
      .HESTREL_FIELD(AppInfo, PackageName)
      .HESTREL_FIELD(AppInfo, Country)
      .HESTREL_FIELD(AppInfo, ChannelID)
      .HESTREL_FIELD(AppInfo, moduleName)
      .HESTREL_FIELD(AppInfo, InPackGameID)
      .HESTREL_FIELD(AppInfo, BuglyAppId)
      .HESTREL_FIELD(AppInfo, InPackGameName)
      .HESTREL_CONST(buildMenuName)
      .HESTREL_CONST(version)
      .HESTREL_CONST(androidVersionCode)
      .HESTREL_CONST(GameName)
      .HESTREL_CONST(MixPrefix);
}

#undef HESTREL_FIELD
#undef HESTREL_READ
#undef HESTREL_CONST

}  // namespace hestrel
