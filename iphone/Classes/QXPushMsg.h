// QXPushMsg: sends the device's push token to the learning server (command 8). Only the
// result code is ever logged. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/account/qxaccount.h"
#include "libs/business_model/qxhandler.h"

class QXSendDeviceTokenListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXPushMsg {
 public:
  QXPushMsg() = default;
  ~QXPushMsg();
  QXPushMsg(const QXPushMsg&) = delete;
  QXPushMsg& operator=(const QXPushMsg&) = delete;

  /// Makes the listener and the token handler; once, before SendDeviceTokey.
  void inits();
  void SendDeviceTokey(const std::string& token);

 private:
  std::unique_ptr<QXSendDeviceTokenListener> pListener;
  std::unique_ptr<QXDeviceToKen> deviceToKen;  // after its listener: goes first
};
