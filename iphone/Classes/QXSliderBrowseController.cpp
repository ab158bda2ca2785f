// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXSliderBrowseController.h"

#include "platform/ui/label.h"

void QXSliderBrowseController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}

void QXSliderBrowseController::setFlag(const char* text) {
  std::string s = text ? text : "";
  size_t n = s.size() < 15 ? s.size() : 15;
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  flag = s.substr(0, n);
}

void QXSliderBrowseController::scrollToTop() { ++scrollToTopCount; }
