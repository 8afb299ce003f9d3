#pragma once

#include <string>
#include <vector>

#include "runtime/phone/scene_singleton.h"

namespace hestrel {

// The stand-in platform facade, a component that the main scene carries. On a phone it
// takes the activity and asks the listed permissions one after the other;
// here it records that it was started and which permissions it "asked".
class PlatformFacade : public SceneSingleton<PlatformFacade> {
 public:
  void Init();
  int init_count() const { return init_count_; }
  const std::vector<std::string>& requested_permissions() const { return requested_; }

  // Makes the next Init() fail, as a broken device would; for tests.
  void set_fail_init(std::string message) { fail_message_ = std::move(message); }

  static const std::vector<std::string>& Permissions();

 private:
  int init_count_ = 0;
  std::vector<std::string> requested_;
  std::string fail_message_;
};

class Client {
 public:
  // Starts the platform facade. Throws std::runtime_error when the scene has
  // no facade or the facade fails to start; the start-up relies on a normal
  // return to go on.
  static void Init();
};

}  // namespace hestrel
