/*
 * Counts vibrations in an atomic, so calls from several threads lose none, with a switch that
 * makes them fail.
 */
#include "runtime/phone/handheld.h"

#include <atomic>
#include <stdexcept>

namespace hestrel {

namespace {

std::atomic<int> g_vibrations{0};
std::atomic<bool> g_fail_vibrate{false};

}  // namespace

void Handheld::Vibrate() {
  // Tested before the increment, so a failed call is not counted.
  if (g_fail_vibrate.load()) throw std::runtime_error("no vibrator");
  ++g_vibrations;
}
int Handheld::vibrate_count() { return g_vibrations.load(); }
void Handheld::SetFailVibrate(bool fail) { g_fail_vibrate.store(fail); }
void Handheld::ResetForTest() {
  g_vibrations.store(0);
  g_fail_vibrate.store(false);
}

}  // namespace hestrel
