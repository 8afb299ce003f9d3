/*
 * Drives start-up, battery reading and screenshot capture, and judges them by what comes out:
 * exceptions, return values, log lines and the bytes of the written file. The facade, the battery
 * reader and the screen size are all reached through static calls, so one test's changes could
 * reach the next. The facade is therefore scoped to a block, and the reader and screen size are
 * set again before their test ends.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "runtime/core/screen.h"
#include "runtime/phone/android_native.h"
#include "runtime/phone/capture_screen_util.h"
#include "runtime/phone/client.h"
#include "runtime/phone/xcode_sdk_manager.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace hestrel {
namespace {

TEST(ClientInit, NeedsTheScenesFacadeAndReturnsNormallyWithIt) {
  EXPECT_THROW(Client::Init(), std::runtime_error);
  {
    // Init finds the facade without being handed it, so its lifetime is the switch: Init throws
    // before this block, and instance() is null again after it.
    PlatformFacade facade;
    EXPECT_NO_THROW(Client::Init());
    EXPECT_EQ(facade.init_count(), 1);
    EXPECT_EQ(facade.requested_permissions(), PlatformFacade::Permissions());

    facade.set_fail_init("device refused");
    EXPECT_THROW(Client::Init(), std::runtime_error);
    EXPECT_NO_THROW(Client::Init());  // the failure was for one call
  }
  EXPECT_EQ(PlatformFacade::instance(), nullptr);
}

TEST(Battery, AndroidReadsPercentOrWarnsAndGivesMinusOne) {
  test::LogCapture log;
  EXPECT_EQ(AndroidNative::BatteryLevel(), 100);
  AndroidNative::SetBatteryReader([] { return 37; });
  EXPECT_EQ(AndroidNative::BatteryLevel(), 37);
  AndroidNative::SetBatteryReader([]() -> int { throw std::runtime_error("no plugin class"); });
  EXPECT_EQ(AndroidNative::BatteryLevel(), -1);
  // The reader is set through a static call and would outlive this test, so an empty function
  // replaces the throwing one.
  AndroidNative::SetBatteryReader({});
  auto lines = log.lines();
  // One line in all: the readings of 100 and 37 log nothing, and only the throwing reader adds a
  // warning, with the exception's own text.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_EQ(lines[0].text, "no plugin class");

  XcodeSDKManager ios;
  EXPECT_EQ(XcodeSDKManager::instance(), &ios);
  EXPECT_FLOAT_EQ(ios.GetMoblieBattery(), 1.0f);
}

TEST(CaptureScreenUtil, WritesAPngWhereToldThenCalls) {
  test::TempDir dir;
  Screen::SetSize(64, 32);
  CaptureScreenUtil service;
  int calls = 0;
  auto path = (dir.path() / "UserData" / "CaptureScreenShot.png").string();
  service.CaptureScreenShot(path, [&] { ++calls; });
  // Reset comes before the assertions, because a failing ASSERT leaves the test at once and would
  // skip it.
  Screen::Reset();
  EXPECT_EQ(calls, 1);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The PNG signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4),
  // so more than 33 means that data follows the header. It also keeps the indexes below in range.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  // Width fills bytes 16 to 19 and height 20 to 23. Both sizes are below 256, so the last byte of
  // each holds the whole value.
  EXPECT_EQ(static_cast<unsigned char>(bytes[19]), 64);  // width, big-endian
  EXPECT_EQ(static_cast<unsigned char>(bytes[23]), 32);  // height
}

TEST(CaptureScreenUtil, FailedWriteIsLoggedAndStillCallsBack) {
  test::TempDir dir;
  test::LogCapture log;
  // A regular file takes the folder's name, so no path below it can be opened. The temporary
  // stream closes at the end of this statement, before the capture runs.
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  CaptureScreenUtil service;
  int calls = 0;
  service.CaptureScreenShot((dir.path() / "blocker" / "shot.png").string(), [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.Count("CaptureScreenShot"), 1);
}

}  // namespace
}  // namespace hestrel
