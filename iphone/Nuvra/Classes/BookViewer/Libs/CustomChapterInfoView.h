// CustomChapterInfoView: the reading screen's information panel. With a chapter title three
// labels carry chapter, progress and page; without one two labels carry progress and page.
// A label out of use is emptied, not hidden. Texts come from the application's strings with
// nothing shown for a missing key.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

class CustomChapterInfoDelegate {
 public:
  virtual ~CustomChapterInfoDelegate() = default;
  virtual void clickCustomChapterInfoView() = 0;
};

class CustomChapterInfoView : public qx::ui::View {
 public:
  explicit CustomChapterInfoView(const qx::ui::Rect& frame);
  const char* className() const override { return "CustomChapterInfoView"; }

  /// Borrowed: the reading screen.
  void setDelegate(CustomChapterInfoDelegate* delegate) { delegate_ = delegate; }

  void setChapterPageDocText(const std::string& chapter, float percent, int pageNumber,
                             int totalNumber);
  void setChapterNoPageDocText(const std::string& chapter, float percent);
  void setLockText();
  void setUnLockText();
  void setLockPageDirectionText();
  void setUnLockDirectionText();

  /// A touch that ends on the view tells the delegate; beginning and moving do nothing.
  void touchesBegan(const qx::ui::Touch&) override {}
  void touchesMoved(const qx::ui::Touch&) override {}
  void touchesEnded(const qx::ui::Touch&) override;

  qx::ui::Label* chapterInfo() const { return chapterInfo_.get(); }
  qx::ui::Label* percentageInfo() const { return percentageInfo_.get(); }
  qx::ui::Label* pageNoInfo() const { return pageNoInfo_.get(); }
  qx::ui::Label* noChapPercentageInfo() const { return noChapPercentageInfo_.get(); }
  qx::ui::Label* noChapPageNoInfo() const { return noChapPageNoInfo_.get(); }
  qx::ui::View* customBackgroundView() const { return customBackgroundView_.get(); }

  /// The strings' texts the panel shows, with the arguments put in.
  static std::string ProcessText(float percent);
  static std::string PageText(int page, int count);

 private:
  void showOnly(const std::string& key);

  CustomChapterInfoDelegate* delegate_ = nullptr;
  std::shared_ptr<qx::ui::View> customBackgroundView_;
  std::shared_ptr<qx::ui::Label> chapterInfo_, percentageInfo_, pageNoInfo_;
  std::shared_ptr<qx::ui::Label> noChapPercentageInfo_, noChapPageNoInfo_;
};
