// QXNewsInfoControl: the content page.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include <string>

#include "libs/business_model/content/qxbrowseritem.h"

#include "iphone/Classes/QXViewController.h"

class QXNewsInfoControl : public QXViewController {
 public:
  const char* className() const override { return "QXNewsInfoControl"; }
  void viewDidLoad() override;
  void setSflag(const std::string& flag) { sflag = flag; }
  void setClassid(const std::string& id) { classid = id; }
  void setCoursewareid(const std::string& id) { coursewareid = id; }
  void setInfo(const TBrowserItem* item, const std::string& address) {
    if (item) info = *item;
    url = address;
  }
  std::string sflag;
  TBrowserItem info;
  std::string url;
  std::string classid;
  std::string coursewareid;
};
