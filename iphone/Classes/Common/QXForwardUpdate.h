// QXForwardUpdate: the list listener of a screen whose answer needs nothing but one of its own
// methods; the handler's user data is the screen.
#pragma once
#include "libs/business_model/qxhandler.h"

/// Hands OnUpdateDataFinish's result to Finish and, when given, the progress value to
/// Progress. A null user data (a screen that let go of its handler) is dropped. Main thread;
/// the screen is borrowed, and the call is the listener's last act, so the screen may go.
template <class Screen, void (Screen::*Finish)(int), void (Screen::*Progress)(int) = nullptr>
class QXForwardUpdate final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override {
    if constexpr (Progress != nullptr) {
      if (userData) (static_cast<Screen*>(userData)->*Progress)(value);
    } else {
      (void)userData;
      (void)value;
    }
  }
  void OnUpdateDataFinish(void* userData, int result) override {
    if (userData) (static_cast<Screen*>(userData)->*Finish)(result);
  }
};
