/*
 * Hands a list of register functions to AddClassRegistration, one call per group of script
 * classes, without running any of them itself. The position in the list matters where one group's
 * classes build on another's.
 */
#include "app/app_classes.h"

#include "app/download_file_bindings.h"
#include "app/game_manager_bindings.h"
#include "app/resource_manager_bindings.h"
#include "app/scene_manager_bindings.h"
#include "app/sound_manager_bindings.h"
#include "app/thread_download_file_bindings.h"
#include "net/script/io_bindings.h"
#include "net/script/socket_client_bindings.h"
#include "runtime/web/web_request_bindings.h"
#include "script_host/exported_classes.h"

namespace hestrel {

void AddAppClassRegistrations() {
  // A new group of script classes gets its line here, below the groups whose classes it uses.
  AddClassRegistration(RegisterSceneManagerBindings);
  AddClassRegistration(RegisterSocketClientBindings);
  AddClassRegistration(web::RegisterWebRequestBindings);  // before the download classes built on it
  AddClassRegistration(RegisterDownloadFileBindings);
  AddClassRegistration(RegisterThreadDownloadFileBindings);
  AddClassRegistration(RegisterResourceManagerBindings);
  AddClassRegistration(RegisterGameManagerBindings);
  AddClassRegistration(RegisterSoundManagerBindings);
  AddClassRegistration(io::RegisterIoBindings);
}

}  // namespace hestrel
