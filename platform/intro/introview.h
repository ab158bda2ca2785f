// IntroView: the introduction shown after an install or update: full-view pages, each with a
// title image, swiped through horizontally under a page indicator (on the last page, a hint
// of how to go on when one is given); swiping on past the last page, or tapping it, finishes
// the intro, which fades out, removes itself and tells its delegate.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scrollview.h"
#include "platform/ui/view.h"

namespace qx::ui {

class IntroView;
class PageControl;

/// Every call optional; the delegate is borrowed and must outlive the shown intro.
class IntroViewDelegate {
 public:
  virtual ~IntroViewDelegate() = default;
  virtual void introDidFinish(IntroView& intro) { (void)intro; }
};

struct IntroPage {
  std::string titleImageName;  // a bundle image
  std::string title;           // shown, centred, when the image is missing
};

class IntroView : public View, private ScrollViewDelegate {
 public:
  IntroView(const Rect& frame, std::vector<IntroPage> pages);
  ~IntroView() override;
  const char* className() const override { return "IntroView"; }

  void setDelegate(IntroViewDelegate* d) { delegate_ = d; }
  /// Adds the intro over `parent`'s content, fading in over `duration` seconds (0: at once).
  void showInView(View* parent, double duration);
  /// Ends the intro: fades out, removes it and tells the delegate once.
  void finish();
  /// A text the last page shows in the page indicator's place (how to go on); empty: the
  /// last page keeps its dots.
  void setLastPageHint(const std::string& text);

  int pageCount() const { return static_cast<int>(pages_.size()); }
  int currentPage() const;
  /// The dots under the pages; a tap beside the current one steps a page.
  PageControl* pageControl() const { return pageControl_.get(); }
  const std::vector<IntroPage>& pages() const { return pages_; }
  bool isFinished() const { return finished_; }

  static constexpr double kFadeOutSeconds = 0.3;

 private:
  void scrollViewDidScroll(ScrollView& sv) override;
  void scrollViewDidEndDecelerating(ScrollView& sv) override;

  std::vector<IntroPage> pages_;
  std::shared_ptr<ScrollView> scroll_;
  std::shared_ptr<PageControl> pageControl_;
  std::shared_ptr<View> hint_;  // a Label, made with its text
  IntroViewDelegate* delegate_ = nullptr;
  bool finished_ = false;
};

}  // namespace qx::ui
