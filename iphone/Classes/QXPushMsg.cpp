// A failed send is only logged; the push service's own client registers the token again.
#include "iphone/Classes/QXPushMsg.h"

#include "libs/tools/qxlogger.h"

void QXSendDeviceTokenListener::OnRequestFinish(void*, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "QXSendDeviceTokKen OnRequestFinish=%d", result);
}

QXPushMsg::~QXPushMsg() { deviceToKen.reset(); }

void QXPushMsg::inits() {
  if (deviceToKen) return;
  pListener = std::make_unique<QXSendDeviceTokenListener>();
  deviceToKen = std::make_unique<QXDeviceToKen>(pListener.get());
}

void QXPushMsg::SendDeviceTokey(const std::string& token) {
  if (!deviceToKen) inits();
  deviceToKen->SendDeviceToKen(token.c_str());
}
