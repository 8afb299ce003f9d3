/*
 * Keeps the screen settings in one State object that the getters read and the setters write
 * directly. Only SetSize checks its input. The settings do not influence each other: changing the
 * orientation, for example, leaves width and height as they were.
 */
#include "runtime/core/screen.h"

#include "runtime/core/log.h"

namespace hestrel {

namespace {

struct State {
  int width = 1280;
  int height = 720;
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
  bool rotate_portrait = true;
  bool rotate_portrait_upside_down = true;
  bool rotate_landscape_left = true;
  bool rotate_landscape_right = true;
  int sleep_timeout = SleepTimeout::SystemSetting;
  bool full_screen = true;
  bool multi_touch = true;
};

// Built on first use, so a call made during the static initialisation of another source file
// already finds the defaults.
State& state() {
  static State s;
  return s;
}

}  // namespace

int Screen::width() { return state().width; }
int Screen::height() { return state().height; }
void Screen::SetSize(int width, int height) {
  // Both sides are checked before either is stored, so a pair such as 800 x 0 leaves the previous
  // size whole.
  if (width <= 0 || height <= 0) {
    Log::Warning("Screen: ignored a size that is not positive");
    return;
  }
  state().width = width;
  state().height = height;
}

ScreenOrientation Screen::orientation() { return state().orientation; }
void Screen::SetOrientation(ScreenOrientation orientation) { state().orientation = orientation; }
bool Screen::autorotateToPortrait() { return state().rotate_portrait; }
bool Screen::autorotateToPortraitUpsideDown() { return state().rotate_portrait_upside_down; }
bool Screen::autorotateToLandscapeLeft() { return state().rotate_landscape_left; }
bool Screen::autorotateToLandscapeRight() { return state().rotate_landscape_right; }
void Screen::SetAutorotateToPortrait(bool on) { state().rotate_portrait = on; }
void Screen::SetAutorotateToPortraitUpsideDown(bool on) { state().rotate_portrait_upside_down = on; }
void Screen::SetAutorotateToLandscapeLeft(bool on) { state().rotate_landscape_left = on; }
void Screen::SetAutorotateToLandscapeRight(bool on) { state().rotate_landscape_right = on; }

int Screen::sleepTimeout() { return state().sleep_timeout; }
void Screen::SetSleepTimeout(int timeout) { state().sleep_timeout = timeout; }

bool Screen::fullScreen() { return state().full_screen; }
void Screen::SetFullScreen(bool on) { state().full_screen = on; }

bool Screen::multiTouchEnabled() { return state().multi_touch; }
void Screen::SetMultiTouchEnabled(bool on) { state().multi_touch = on; }

// The fresh State takes its values from the member initialisers, so a field added there is reset
// without a change here.
void Screen::Reset() { state() = State{}; }

}  // namespace hestrel
