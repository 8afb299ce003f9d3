#pragma once

namespace hestrel {

// The one start-up list of the script classes of the app and of the folders
// only the app registers (web, the network package): adds each to the
// exported classes, once, before the script host's object wakes up.
void AddAppClassRegistrations();

}  // namespace hestrel
