#pragma once

namespace hestrel {

class Behaviour;

// What the start-up and resource routines run on: the main component, else
// (tests, tools) an object of our own kept across scenes.
Behaviour* AppRoutineHost();

}  // namespace hestrel
