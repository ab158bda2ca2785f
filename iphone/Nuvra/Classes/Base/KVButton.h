// KVButton: a button that carries one value of the caller's (a menu entry, a row's book).
#pragma once
#include <any>

#include "platform/ui/button.h"

class KVButton : public qx::ui::Button {
 public:
  explicit KVButton(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "KVButton"; }

  /// The button keeps its own copy.
  const std::any& userInfo() const { return userInfo_; }
  void setUserInfo(std::any info) { userInfo_ = std::move(info); }

 private:
  std::any userInfo_;
};
