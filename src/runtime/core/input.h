#pragma once

#include <string_view>

namespace hestrel {

// Keys the client and its scripts look at. Values follow the usual key codes
// so a script can pass a number.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97,
  B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  F1 = 282,
  F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Mouse0 = 323,
  Mouse1 = 324,
  Mouse2 = 325,
};

// Key code by name ("Escape", "A", "Mouse0"); KeyCode::None for an unknown name.
KeyCode KeyCodeFromName(std::string_view name);

struct PointerPosition {
  float x = 0;
  float y = 0;
};

// Keyboard and pointer state. Tests and the tool feed events between frames;
// what was pressed or released shows for the next frame, then EndFrame(),
// which the frame pump calls after each frame, clears it. Main thread only.
class Input {
 public:
  static bool GetKey(KeyCode key);      // held down
  static bool GetKeyDown(KeyCode key);  // pressed this frame
  static bool GetKeyUp(KeyCode key);    // released this frame
  static bool anyKey();
  static bool anyKeyDown();

  // Pointer buttons 0 (primary), 1, 2, as Mouse0..Mouse2.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static PointerPosition mousePosition();

  // Event feed.
  static void PressKey(KeyCode key);
  static void ReleaseKey(KeyCode key);
  // Press and release within one frame, as a quick tap does.
  static void TapKey(KeyCode key);
  static void MovePointer(float x, float y);
  static void PressPointer(int button = 0);
  static void ReleasePointer(int button = 0);

  static void EndFrame();
  // Nothing held, nothing this frame, pointer at the origin; for tests.
  static void Reset();
};

}  // namespace hestrel
