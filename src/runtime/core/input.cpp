/*
 * Keeps the keyboard and pointer state that game code polls during a frame. Events set bits in
 * three key sets: held lasts until release, while down and up last until EndFrame. Mouse buttons
 * are stored as ordinary key codes, so the button functions translate and then reuse the key
 * functions. EndFrame has to run after the frame's readers, or they would miss the presses and
 * releases.
 */
#include "runtime/core/input.h"

#include <array>
#include <bitset>
#include <string>
#include <utility>

namespace hestrel {

namespace {

// Must exceed the largest KeyCode, since codes index the bitsets directly.
constexpr std::size_t kKeySlots = 512;

struct State {
  std::bitset<kKeySlots> held, down, up;
  PointerPosition pointer;
};

State& state() {
  static State s;
  return s;
}

// Bitset indexing is unchecked, so each access by key passes through here first. KeyCode::None (0)
// is refused too and never reads as pressed.
bool Valid(KeyCode key) {
  auto k = static_cast<int>(key);
  return k > 0 && static_cast<std::size_t>(k) < kKeySlots;
}

std::size_t Slot(KeyCode key) { return static_cast<std::size_t>(key); }

// Maps 0..2 onto the consecutive mouse codes: button 2 gives 323 + 2 = 325, Mouse2. On false, key
// is left unset and must not be read.
bool ButtonKey(int button, KeyCode& key) {
  if (button < 0 || button > 2) return false;
  key = static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
  return true;
}

}  // namespace

// The table holds names that follow no pattern, plus F10 to F12, which are too long for the
// two-character rule below. Matching is case sensitive, so "a" gives None.
KeyCode KeyCodeFromName(std::string_view name) {
  static const std::array<std::pair<std::string_view, KeyCode>, 18> named{{
      {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},
      {"Return", KeyCode::Return},       {"Escape", KeyCode::Escape},
      {"Space", KeyCode::Space},         {"Delete", KeyCode::Delete},
      {"UpArrow", KeyCode::UpArrow},     {"DownArrow", KeyCode::DownArrow},
      {"RightArrow", KeyCode::RightArrow}, {"LeftArrow", KeyCode::LeftArrow},
      {"Mouse0", KeyCode::Mouse0},       {"Mouse1", KeyCode::Mouse1},
      {"Mouse2", KeyCode::Mouse2},       {"F10", KeyCode::F10},
      {"F11", KeyCode::F11},             {"F12", KeyCode::F12},
      {"None", KeyCode::None},           {"Alpha0", KeyCode::Alpha0},
  }};
  for (const auto& [n, k] : named)
    if (n == name) return k;
  // The three rules add an offset to the first code of a run, which needs consecutive enumerators:
  // "C" is 97 + 2 = 99, "Alpha7" is 48 + 7 = 55 and "F7" is 282 + 6 = 288.
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (name[0] - 'A'));
  if (name.size() == 6 && name.substr(0, 5) == "Alpha" && name[5] >= '0' && name[5] <= '9')
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[5] - '0'));
  if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9')
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (name[1] - '1'));
  return KeyCode::None;
}

bool Input::GetKey(KeyCode key) { return Valid(key) && state().held[Slot(key)]; }
bool Input::GetKeyDown(KeyCode key) { return Valid(key) && state().down[Slot(key)]; }
bool Input::GetKeyUp(KeyCode key) { return Valid(key) && state().up[Slot(key)]; }
bool Input::anyKey() { return state().held.any(); }
bool Input::anyKeyDown() { return state().down.any(); }

bool Input::GetMouseButton(int button) {
  KeyCode key;
  return ButtonKey(button, key) && GetKey(key);
}
bool Input::GetMouseButtonDown(int button) {
  KeyCode key;
  return ButtonKey(button, key) && GetKeyDown(key);
}
bool Input::GetMouseButtonUp(int button) {
  KeyCode key;
  return ButtonKey(button, key) && GetKeyUp(key);
}
PointerPosition Input::mousePosition() { return state().pointer; }

void Input::PressKey(KeyCode key) {
  if (!Valid(key)) return;
  auto& s = state();
  if (!s.held[Slot(key)]) s.down[Slot(key)] = true;  // a held key repeats no "down"
  s.held[Slot(key)] = true;
}

void Input::ReleaseKey(KeyCode key) {
  if (!Valid(key)) return;
  auto& s = state();
  if (s.held[Slot(key)]) s.up[Slot(key)] = true;  // only a held key can be released
  s.held[Slot(key)] = false;
}

// Leaves down and up both set but held clear, so GetKey does not see a tap. If the key was already
// held, just the release is recorded.
void Input::TapKey(KeyCode key) {
  PressKey(key);
  ReleaseKey(key);
}

void Input::MovePointer(float x, float y) { state().pointer = PointerPosition{x, y}; }

void Input::PressPointer(int button) {
  KeyCode key;
  if (ButtonKey(button, key)) PressKey(key);
}

void Input::ReleasePointer(int button) {
  KeyCode key;
  if (ButtonKey(button, key)) ReleaseKey(key);
}

// Held keys and the pointer position carry over into the next frame.
void Input::EndFrame() {
  state().down.reset();
  state().up.reset();
}

void Input::Reset() { state() = State{}; }

}  // namespace hestrel
