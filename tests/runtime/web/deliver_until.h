#pragma once

// Delivers WebSocket events on the calling thread, as the frame pump does,
// until `done` holds (at most ~10 s). False when it never did.

#include <chrono>
#include <functional>
#include <thread>

#include "runtime/web/web_socket.h"

namespace hestrel::web {

inline bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    WebSocket::DeliverPending();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace hestrel::web
