/*
 * Empties the event slots one by one; a slot added to the class needs its own line here, or its
 * function would outlive the reset.
 */
#include "base/notification_to_lua.h"

namespace hestrel {

void NotificationToLua::ClearAll() {
  OnSupportScreenRotate = nullptr;
  OnAdaptScreenListener = nullptr;
  OnPhoneLocationResponseResult = nullptr;
  OnBaiduLocationResponseResult = nullptr;
  OnBaiduCDTansformResponseResult = nullptr;
  OnBaiduDistanceResponseResult = nullptr;
  OnIOSPurchesResult = nullptr;
  OnIOSPurchesFailed = nullptr;
  OnPause = nullptr;
  OnResume = nullptr;
  OnMenuBack = nullptr;
  OnPickPhotoBack = nullptr;
  OnPickPhotoBytesBack = nullptr;
  OnPickIOSPhotoBack = nullptr;
  OnCloudMessageReceived = nullptr;
  OnUrlOpenApplicationCallback = nullptr;
  // A shared pointer, unlike the others: a handler already bound in the message table keeps the
  // callable alive.
  OnSocketMessage = nullptr;
  OnGetDisScreenShotBack = nullptr;
  OnClickFloatActionButton = nullptr;
  OnAppRateCallBack = nullptr;
  OnFirebaseMsgReceived = nullptr;
}

}  // namespace hestrel
