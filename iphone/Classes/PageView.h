// PageView: a row of full-size pages shown one at a time with a page indicator; asks its data
// source for the pages and tells it when the user drags back before the first page or on
// beyond the last. QXNavControl: a three-page guide that ends in the main tab bar.
// Main thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/scrollview.h"

class PageViewDataSource {
 public:
  virtual ~PageViewDataSource() = default;
  virtual int numberOfPages() = 0;
  virtual int currentPage() = 0;
  /// Null leaves the page empty; it is asked again the next time the page loads.
  virtual qx::ui::ViewPtr viewAtIndex(int index) = 0;
  virtual void needRefresh(qx::ui::View& page) { (void)page; }
  virtual void returnPage() {}
  virtual void endPage() {}
};

class PageView : public qx::ui::View, public qx::ui::ScrollViewDelegate {
 public:
  /// `dataSource` is borrowed.
  PageView(const qx::ui::Rect& frame, PageViewDataSource* dataSource);
  ~PageView() override;
  const char* className() const override { return "PageView"; }

  void updateInit();
  void updateInitNoSliding();
  void loadScrollViewWithPage(int page);
  void changePage();

  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewWillBeginDragging(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDecelerating(qx::ui::ScrollView& sv) override;

  PageViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(PageViewDataSource* ds) { dataSource_ = ds; }
  qx::ui::ScrollView* scrollView() const { return scrollView_.get(); }
  qx::ui::PageControl* pageControl() const { return pageControl_.get(); }
  /// One entry per page; null until the page's view is loaded.
  const std::vector<qx::ui::ViewPtr>& allViews() const { return allViews_; }

  static constexpr int kFirstPageTag = 88;

 private:
  std::shared_ptr<qx::ui::ScrollView> scrollView_;
  std::shared_ptr<qx::ui::PageControl> pageControl_;
  PageViewDataSource* dataSource_;
  std::vector<qx::ui::ViewPtr> allViews_;
  bool pageControlUsed = false;
  bool bendpage = false;
};

class QXNavControl : public qx::ui::ViewController, public PageViewDataSource {
 public:
  const char* className() const override { return "QXNavControl"; }
  void viewDidLoad() override;
  int numberOfPages() override { return 3; }
  int currentPage() override { return 0; }
  qx::ui::ViewPtr viewAtIndex(int index) override;
  void endPage() override;
  PageView* pageView() const { return pageView_.get(); }

 private:
  std::shared_ptr<PageView> pageView_;
};
