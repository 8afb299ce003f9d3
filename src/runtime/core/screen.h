#pragma once

namespace hestrel {

enum class ScreenOrientation {
  Unknown,
  Portrait,
  PortraitUpsideDown,
  LandscapeLeft,
  LandscapeRight,
  AutoRotation,
};

// Values of Screen::sleepTimeout besides a number of seconds.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

// The headless screen: it keeps what the client sets and reports a fixed
// size (1280 x 720 unless a test or the tool sets another). Main thread only.
class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int width, int height);

  static ScreenOrientation orientation();
  static void SetOrientation(ScreenOrientation orientation);
  // Which orientations AutoRotation may turn to.
  static bool autorotateToPortrait();
  static bool autorotateToPortraitUpsideDown();
  static bool autorotateToLandscapeLeft();
  static bool autorotateToLandscapeRight();
  static void SetAutorotateToPortrait(bool on);
  static void SetAutorotateToPortraitUpsideDown(bool on);
  static void SetAutorotateToLandscapeLeft(bool on);
  static void SetAutorotateToLandscapeRight(bool on);

  static int sleepTimeout();
  static void SetSleepTimeout(int timeout);

  static bool fullScreen();
  static void SetFullScreen(bool on);

  static bool multiTouchEnabled();
  static void SetMultiTouchEnabled(bool on);

  // Back to the start-up values; for tests.
  static void Reset();
};

}  // namespace hestrel
