// QXClassInfoControl: the course information view that fills the course detail screen above
// its bar: it loads one course with its coursewares (215) and shows, in one vertical scroll
// view, a header (thumbnail, title, mark, view count, credit, like button and count), the two
// tabs "课件" and "简介", and under them the courseware list or the introduction. It also
// carries out the favourite, download and comment actions the screen forwards. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/network/qxwebimage.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"

class ComplexButton;
class QXClassInfoCell;
namespace qx::ui { class ViewController; }

/// The thumbnail loader's answers; the user data is the view.
class QXClassInfoGetImageListener : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int id) override;
};

class QXClassInfoControl : public qx::ui::View,
                           public qx::ui::TableViewDataSource,
                           public qx::ui::TableViewDelegate {
 public:
  /// The notice posted after each course reply of result 0 or 4, from this view (the
  /// notice's object); the result is the user-info entry kResultKey.
  static constexpr const char* kRefreshNotice = "refreshTabarStatus";
  static constexpr const char* kResultKey = "result";
  static constexpr const char* kCellIdentifier = "com.apple.QXClassInfoControl.CellIdentifier";
  static constexpr double kRowHeight = 60;

  explicit QXClassInfoControl(const qx::ui::Rect& frame = qx::ui::Rect());
  ~QXClassInfoControl() override;
  const char* className() const override { return "QXClassInfoControl"; }

  /// A new handler for the record's id; the record itself is not kept.
  void setInfo(const TBrowserItem* info);
  /// Builds the view from what the handler holds and asks for the course.
  void updateview();
  /// Shows the loading view and sends 215; nothing without a handler.
  void GetCourseList();
  void courseInit();
  void loadTableList();
  void setViewsFrame();
  QXCourseInfo* getCourseInfo() const { return m_CourseInfo.get(); }
  /// The record shown (rebuilt by every courseInit); null before the first build.
  const TClassItem* courseItem() const { return item.get(); }

  // ---- Actions the detail screen forwards.
  /// Adds or removes the course as a favourite; answers whether it is one now.
  bool gotoFavorite();
  void gotoDown();
  void gotoComment();
  void gotoselect(qx::ui::Control& sender);
  /// 0 selects the coursewares, 1 or 2 the introduction; other values do nothing.
  void onselect(int tag);
  void clickCellButton(qx::ui::Control& sender);
  void searchByMarkid(qx::ui::Control& sender);
  void refreshCourseInfo();
  /// Reads the shown record again from the content table (a comment written meanwhile).
  void reloadItem();
  static std::shared_ptr<qx::ui::Label> GetLabel(const std::string& text, const qx::ui::Color& color,
                                                 double fontsize);

  // ---- Listener answers.
  void OnCourseFinish(int result);

  // ---- List.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  /// The screen that shows this view (the first view controller up the views), or null.
  qx::ui::ViewController* OwnerController() const;

  std::shared_ptr<qx::ui::ImageView> sImage;
  std::shared_ptr<qx::ui::Label> lbclassName;
  std::shared_ptr<qx::ui::Button> btnMark;
  std::shared_ptr<qx::ui::Label> lblviewtl, lblview, lblcredittl, lblcredit;
  std::shared_ptr<ComplexButton> btnlike;
  std::shared_ptr<qx::ui::Label> lbllike;
  std::shared_ptr<qx::ui::ImageView> lblsep;
  std::shared_ptr<qx::ui::View> tabStrip;
  std::shared_ptr<qx::ui::Button> firbtn, thrbtn;
  std::shared_ptr<qx::ui::ImageView> selview;
  std::shared_ptr<QXTableView> TableViewList;
  std::shared_ptr<qx::ui::TextView> introductionView;
  std::shared_ptr<qx::ui::ScrollView> scrollView;
  std::shared_ptr<qx::ui::View> downPartView;
  std::shared_ptr<qx::ui::View> headerBackdrop;

 private:
  void BuildMark();
  void ShowMarkPicture(const qx::ui::ImagePtr& image);

  std::unique_ptr<TClassItem> item;
  std::string setid;
  std::string markPicUrl_;  // the address the mark button waits for
  using Answer = QXForwardUpdate<QXClassInfoControl, &QXClassInfoControl::OnCourseFinish>;
  Answer m_pUpdateDataListener;
  QXClassInfoGetImageListener m_pGetImageListener;
  // Declared after the listeners it calls, so it goes first and nothing answers late.
  std::unique_ptr<QXCourseInfo> m_CourseInfo;
  std::unique_ptr<QXWebImage> m_pWebImage;
};
