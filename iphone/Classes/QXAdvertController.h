// QXAdvertController: the first screen: the advert picture of the last log-in reply, full
// screen for three seconds, then the log-in screen; with no advert known, the log-in at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/network/qxwebimage.h"

#include "libs/business_model/account/qxlogin.h"

namespace qx::ui { class ImageView; }

/// The advert screen sends no log-in; its QXLogin only reads the cached adverts.
class QXAdvertLoginListener final : public IMLoginListener {
 public:
  void OnLogin(void*, int, int) override {}
  void OnSMSCode(void*, int) override {}
};

class QXAdvertController : public QXViewController, public IMGetImageListener {
 public:
  QXAdvertController();
  ~QXAdvertController() override;
  const char* className() const override { return "QXAdvertController"; }

  void viewDidLoad() override;
  /// Schedules GetCategory after the display time (0 or 3 seconds).
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  /// Opens the log-in screen (once: an existing one is not pushed again).
  void GetCategory();

  float tempf = 0;
  const std::string& advertUrl() const { return url_; }
  qx::ui::ImageView* imageView() const { return imageView_.get(); }

  static constexpr float kDisplaySeconds = 3.0f;

  void OnFinish(void* userData, int result, int id) override;

 private:
  std::unique_ptr<QXAdvertLoginListener> m_pListener;
  std::unique_ptr<QXLogin> m_pLogin;
  std::unique_ptr<QXWebImage> webImage_;
  std::shared_ptr<qx::ui::ImageView> imageView_;
  std::string url_;
  uint64_t timer_ = 0;
};
