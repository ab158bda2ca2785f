// QXItemView: the base of the content lists. Turns a content handler's items into rows: the
// banner row, a news row or course card per item, the load-more row; opens a tapped item,
// its mark or its course; colours the search key; offers swipe delete over the favourites.
// The subclass owns the handler and its requests, and its listener calls GetBrowserList.
// Main thread.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "iphone/Classes/QXRefreshMoreView.h"
#include "iphone/Classes/XLCycleScrollView.h"
#include "libs/network/qxwebimage.h"

class QXContenthandler;
class QXClassTableViewCell;
class QXLabel;
class TBrowserItem;
namespace qx::ui { class Font; class ViewController; class Control; }

/// Any arrival redraws the list it was asked for.
class QXItemGetImageListener final : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int id) override;
};

class QXItemView : public QXRefreshMoreView,
                   public XLCycleScrollViewDatasource,
                   public XLCycleScrollViewDelegate {
 public:
  QXItemView(const qx::ui::Rect& frame, bool refresh);
  ~QXItemView() override;
  const char* className() const override { return "QXItemView"; }

  QXContenthandler* Contenthandler() const { return m_pContenthandler; }
  /// Borrowed: the subclass owns and deletes its handler.
  virtual void setContenthandler(QXContenthandler* handler) { m_pContenthandler = handler; }
  bool HasDelete() const { return m_bHasDelete; }
  void setHasDelete(bool on) { m_bHasDelete = on; }
  bool isSearchMode() const { return isSearchMode_; }
  void setIsSearchMode(bool on) { isSearchMode_ = on; }
  bool willRefreshList() const { return willRefreshList_; }
  void setWillRefreshList(bool on) { willRefreshList_ = on; }
  qx::ui::ViewController* navigationControllerDelegate() const;
  /// The screen whose navigation controller opens items; held weakly (it holds us).
  void setNavigationControllerDelegate(qx::ui::ViewController* screen);
  QXWebImage* m_pWebImage() const { return webImage_.get(); }
  XLCycleScrollView* headCell() const { return headCell_.get(); }
  qx::ui::View* curView() const { return curView_.get(); }
  double headheight() const { return headheight_; }

  // ---- Table.
  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  bool canEditRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(qx::ui::TableView& tv,
                                                                 const qx::ui::IndexPath& ip) override;
  std::string titleForDeleteConfirmationButton(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void commitEditingStyle(qx::ui::TableView& tv, qx::ui::TableViewCellEditingStyle style,
                          const qx::ui::IndexPath& ip) override;

  // ---- Banner.
  int numberOfPages() override;
  qx::ui::ViewPtr pageAtIndex(int index) override;
  void didClickPage(XLCycleScrollView& csView, int index) override;

  // ---- Actions.
  void GetBrowserList() override;
  bool RefreshMore() override;
  /// Opens the record through the router when the list lies in a screen.
  void selItem(const TBrowserItem* item);
  /// The card button of a course row.
  void gotoDetail(qx::ui::Control& sender);
  /// The mark button: a mark list of the row's mark. Subclasses may refuse.
  virtual void searchByMarkid(qx::ui::Control& sender);
  /// The series button of a courseware row: its course.
  void gotoClassdetail(qx::ui::Control& sender);
  /// The first screen up the views; null when the list is in none.
  qx::ui::ViewController* viewController() const;
  /// Styles a course cell's mark button by mark title and id.
  static void setMarkTitle(const std::string& title, int markId, QXClassTableViewCell& cell);
  /// The mark button's normal and highlighted images for a mark; nulls for none.
  static std::pair<const char*, const char*> MarkImages(const std::string& title, int markId);

  /// Banner rows (0 or 1) before the items.
  int BannerRows();
  /// A copy of item i (its kind by the handler's model), null outside the list.
  std::unique_ptr<TBrowserItem> CopyItem(int i);
  std::unique_ptr<TBrowserItem> CopyHeadItem(int i);

  static constexpr double kLoadMoreHeight = 44;
  static constexpr double kNewsHeight = 80;
  // One identifier per cell class: a list mixing news and courses dequeues each row's own.
  static const char* const kNewsCellIdentifier;
  static const char* const kCourseCellIdentifier;
  /// 409 on a pad, 128 on a phone: two fifths of the layout width.
  static double BannerHeight();

 private:
  void Colour(QXLabel& label, const qx::ui::Font& font);
  /// The item index of the row holding `sender`; -1 when none.
  int ItemIndexOf(const qx::ui::View* sender);
  void MakeHeadCell();
  qx::ui::ViewController* Opener() const;

  std::unique_ptr<QXItemGetImageListener> m_pGetImageListener;
  std::unique_ptr<QXWebImage> webImage_;
  QXContenthandler* m_pContenthandler = nullptr;
  bool m_bHasDelete = false;
  std::shared_ptr<XLCycleScrollView> headCell_;
  qx::ui::ViewPtr curView_;
  double headheight_ = 0;
  bool isSearchMode_ = false;
  bool willRefreshList_ = true;
  std::weak_ptr<qx::ui::ViewController> navDelegate_;
};
