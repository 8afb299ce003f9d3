#pragma once

// Loops that drive a World frame after frame until the application asks to
// quit or a limit is reached.

#include <cstdint>

namespace hestrel {

class World;

struct PumpLimits {
  std::int64_t frames = -1;  // stop after this many frames (-1: no limit)
  double seconds = -1;       // stop once this much unscaled frame time has passed (-1: no limit)
};

// Real pacing: one frame per period of the target frame rate (60 when it is
// unset), each frame's delta measured on the steady clock. Returns the
// number of frames run.
std::int64_t RunRealTime(World& world, PumpLimits limits);

// Frames of exactly `step` seconds, without sleeping (tests and tools).
std::int64_t RunFixedStep(World& world, double step, PumpLimits limits);

}  // namespace hestrel
