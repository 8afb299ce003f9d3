#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/script_callable.h"

namespace hestrel {

using Bytes = std::vector<std::uint8_t>;

// One delegate type per slot; the script bridge makes them from script functions.
using DelegateOnSupportScreenRotate = std::function<void(int rotateType)>;
using DelegateOnAdaptScreenListener = std::function<void(float delta)>;
using DelegateOnPhoneLocationResponseResult = std::function<void(const std::string&, const std::string&, const std::string&)>;
using DelegateOnBaiduLocationResponseResult = std::function<void(const std::string&, const std::string&)>;
using DelegateOnBaiduCDTansformResponseResult = std::function<void(const std::string&, const std::string&)>;
using DelegateOnBaiduDistanceResponseResult = std::function<void(const std::string&, const std::string&)>;
using DelegateOnIOSPurchesResult = std::function<void(const std::string&)>;
using DelegateOnIOSPurchesFailed = std::function<void(const std::string&)>;
using DelegateOnPause = std::function<void()>;
using DelegateOnResume = std::function<void()>;
using DelegateOnMenuBack = std::function<void()>;
using DelegatePickPhotoBack = std::function<void(const std::string&)>;
using DelegatePickPhotoBytesBack = std::function<void(const Bytes& imageBytes)>;
using DelegatePickIOSPhotoBack = std::function<void(const Bytes& imageBytes, int imageType)>;
using DelegateCloudMessageReceived = std::function<void(const std::string& messageId, const std::string& title, const std::string& body)>;
using DelegateOnUrlOpenApplication = std::function<void()>;
using DelegateOnGetDisScreenShotBack = std::function<void(const Bytes& imageBytes)>;
using DelegateOnClickFloatActionButton = std::function<void(const std::string& msg)>;
using DelegateOnAppRateCallBack = std::function<void(const std::string& msg)>;
using DelegateFirebaseMsgReceived = std::function<void(const std::string& json)>;

// Event slots through which native code calls the scripts: a script stores a
// function in a slot; the code that sees the event raises it, only when set.
// Main thread only.
class NotificationToLua {
 public:
  static inline DelegateOnSupportScreenRotate OnSupportScreenRotate;
  static inline DelegateOnAdaptScreenListener OnAdaptScreenListener;
  static inline DelegateOnPhoneLocationResponseResult OnPhoneLocationResponseResult;
  static inline DelegateOnBaiduLocationResponseResult OnBaiduLocationResponseResult;
  static inline DelegateOnBaiduCDTansformResponseResult OnBaiduCDTansformResponseResult;
  static inline DelegateOnBaiduDistanceResponseResult OnBaiduDistanceResponseResult;
  static inline DelegateOnIOSPurchesResult OnIOSPurchesResult;
  static inline DelegateOnIOSPurchesFailed OnIOSPurchesFailed;
  static inline DelegateOnPause OnPause;
  static inline DelegateOnResume OnResume;
  static inline DelegateOnMenuBack OnMenuBack;
  static inline DelegatePickPhotoBack OnPickPhotoBack;
  static inline DelegatePickPhotoBytesBack OnPickPhotoBytesBack;
  static inline DelegatePickIOSPhotoBack OnPickIOSPhotoBack;
  static inline DelegateCloudMessageReceived OnCloudMessageReceived;
  static inline DelegateOnUrlOpenApplication OnUrlOpenApplicationCallback;
  static inline std::shared_ptr<ScriptCallable> OnSocketMessage;
  static inline DelegateOnGetDisScreenShotBack OnGetDisScreenShotBack;
  static inline DelegateOnClickFloatActionButton OnClickFloatActionButton;
  static inline DelegateOnAppRateCallBack OnAppRateCallBack;
  static inline DelegateFirebaseMsgReceived OnFirebaseMsgReceived;

  // Calls `slot` with `args` when it is set. The call runs on a copy, so a
  // subscriber that replaces or clears its own slot while running is safe.
  template <class Slot, class... Args>
  static void Raise(const Slot& slot, Args&&... args) {
    if (!slot) return;
    Slot copy = slot;
    copy(std::forward<Args>(args)...);
  }

  // True when the socket slot holds a live script function.
  static bool HasSocketMessage() { return OnSocketMessage && OnSocketMessage->IsAlive(); }

  // Every slot back to none; for tests.
  static void ClearAll();
};

}  // namespace hestrel
