/*
 * Starts the scene's platform facade and lets its failure reach the caller as an exception.
 */
#include "runtime/phone/client.h"

#include <stdexcept>

namespace hestrel {

const std::vector<std::string>& PlatformFacade::Permissions() {
  static const std::vector<std::string> list{
      "android.permission.READ_PHONE_STATE",
      "android.permission.WRITE_EXTERNAL_STORAGE",
      "android.permission.ACCESS_FINE_LOCATION",
  };
  return list;
}

void PlatformFacade::Init() {
  if (!fail_message_.empty()) {
    // The message is taken out before the throw, so the failure happens once and the next Init()
    // succeeds.
    std::string message = std::move(fail_message_);
    fail_message_.clear();
    throw std::runtime_error(message);
  }
  // Reached only by a successful start, so failed ones are not counted.
  ++init_count_;
  requested_ = Permissions();  // headless: every request is granted at once
}

void Client::Init() {
  PlatformFacade* facade = PlatformFacade::instance();
  if (!facade) throw std::runtime_error("Client.Init: the scene has no platform facade");
  facade->Init();
}

}  // namespace hestrel
