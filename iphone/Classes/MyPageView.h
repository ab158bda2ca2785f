// MyPageView: one page of a paged series (an introduction the user swipes through): its page
// number, a title label, a picture and the page's items, shown in a plain view of its own.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"

namespace qx::ui { class ImageView; class Label; }

class MyPageView : public QXViewController {
 public:
  explicit MyPageView(int pageNumber);
  const char* className() const override { return "MyPageView"; }
  /// myView is the page's view; the base screen's bar set-up does not run.
  void loadView() override;
  void viewDidLoad() override {}

  int pageNumber() const { return pageNumber_; }
  std::shared_ptr<qx::ui::Label> strTitle;
  std::shared_ptr<qx::ui::ImageView> strImage;
  std::vector<std::string> array;
  std::shared_ptr<qx::ui::View> myView;

 private:
  int pageNumber_;
};
