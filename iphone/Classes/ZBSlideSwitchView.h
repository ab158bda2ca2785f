// ZBSlideSwitchView: the category strip: a bar of column titles over a horizontally paged
// area with one page per shown column. Pages come from a data source when they are near the
// selected one (k - 1 to k + 1) and stay until the next build; a shadow under the selected
// title follows a drag of the pages; a delegate hears each selection once the shadow has
// arrived. A rightward drag on the first page is refused, so the drawer's own pan takes it.
// Main thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/scrollview.h"

class QXCategoryItem;
class ZBSlideSwitchView;

class ZBSlideSwitchViewDataSource {
 public:
  virtual ~ZBSlideSwitchViewDataSource() = default;
  virtual unsigned numberOfTab(ZBSlideSwitchView& view) = 0;
  /// The page of tab `number`; null keeps the slot empty, and it is asked again next time.
  virtual qx::ui::ViewControllerPtr slideSwitchViewViewOfTab(ZBSlideSwitchView& view, unsigned number) = 0;
};

class ZBSlideSwitchViewDelegate {
 public:
  virtual ~ZBSlideSwitchViewDelegate() = default;
  /// `page` is the selected slot's page, null when none could be made.
  virtual void slideSwitchViewDidselectTab(qx::ui::ViewController* page, unsigned number) {
    (void)page;
    (void)number;
  }
};

class ZBSlideSwitchView : public qx::ui::View, public qx::ui::ScrollViewDelegate {
 public:
  explicit ZBSlideSwitchView(const qx::ui::Rect& frame);
  ~ZBSlideSwitchView() override;
  const char* className() const override { return "ZBSlideSwitchView"; }

  void setCategoryItem(QXCategoryItem* item) { m_pCategoryItem = item; }  // borrowed
  /// Installs the button at the right end of the title bar (tag kTagOfRightSideButton),
  /// replacing the previous one.
  void setRigthSideButton(const std::shared_ptr<qx::ui::Button>& button);
  qx::ui::Button* rigthSideButton() const { return rigthSideButton_.get(); }
  void setTabItemNormalColor(const qx::ui::Color& c) { tabItemNormalColor = c; }
  void setTabItemSelectedColor(const qx::ui::Color& c) { tabItemSelectedColor = c; }
  void setShadowImage(qx::ui::ImagePtr image) { shadowImage = std::move(image); }
  // Borrowed; both must outlive the strip or be cleared first.
  void setSlideSwitchViewDataSource(ZBSlideSwitchViewDataSource* d) { dataSource_ = d; }
  void setSlideSwitchViewDelegate(ZBSlideSwitchViewDelegate* d) { delegate_ = d; }

  /// Drops every page and title and builds them again from tab 0, which the delegate hears.
  void buildUI();
  void reloadData();
  /// One slot per tab: the page once made, else null.
  const std::vector<qx::ui::ViewControllerPtr>& viewArray() const { return viewArray_; }
  /// Sends scrollToTop to the selected page when it has one.
  void scrollToTop();
  /// Each channel 0..255 from "rrggbb" read as hexadecimal; null gives black.
  static qx::ui::Color colorFromHexRGB(const char* text);
  bool isRootScrollView(const qx::ui::ScrollView* sv) const { return sv == rootScrollView.get(); }
  bool isRightChannel() const { return userSelectedChannelID == kTagOfFirstTab; }
  void enableScrollview();
  static int validPageValue(int value) { return value; }
  /// The i-th column the strip shows (children whose subscribe flag is 0, in order); null
  /// outside them or without a category.
  static QXCategoryItem* ShownColumn(const QXCategoryItem* category, int i);
  /// The title bar's labels (plain or scrolling), in tab order.
  const std::vector<std::shared_ptr<qx::ui::View>>& tabItemArray() const { return tabItemArray_; }

  /// Selects the tab of `sender` (a title button), as a tap on it does.
  void selectNameButton(qx::ui::Button* sender);
  void RestartMarqueeable();
  int selectedIndex() const { return userSelectedChannelID - kTagOfFirstTab; }
  qx::ui::ScrollView* topScrollView() const { return topScrollView_.get(); }
  qx::ui::ScrollView* pageArea() const { return rootScrollView.get(); }
  qx::ui::ImageView* shadowImageView() const { return _shadowImageView.get(); }
  qx::ui::Button* titleButton(int index) const;

  void layoutSubviews() override;
  void scrollViewWillBeginDragging(qx::ui::ScrollView& sv) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDecelerating(qx::ui::ScrollView& sv) override;

  static constexpr int kTagOfRightSideButton = 999;
  static constexpr int kTagOfFirstTab = 100;
  static constexpr double kHeightOfTopScrollView = 37;
  static constexpr double kWidthOfButtonMargin = 10;
  static constexpr double kFontSizeOfTabButton = 16;
  static constexpr double kShadowSeconds = 0.25;
  static constexpr double kScrollSeconds = 4.0;  // a title too long for its button runs this long

 private:
  void initValues();
  void initViewArray();
  void createNameButtons();
  void setCurrentIndex(int index);
  void addSlideSwitchView(int index);
  void adjustScrollViewContentX(qx::ui::Button* sender);
  /// The page area's drag may begin: refused for a rightward drag on the first page.
  bool shouldBeginPan(qx::ui::GestureRecognizer& g);

  std::shared_ptr<qx::ui::ScrollView> rootScrollView;
  std::shared_ptr<qx::ui::ScrollView> topScrollView_;
  int _totalViewCount = 0;
  double userContentOffsetX = 0;
  double _curSlideView = 0;
  bool _isBuildUI = false;
  int userSelectedChannelID = kTagOfFirstTab;
  std::shared_ptr<qx::ui::ImageView> _shadowImageView;
  qx::ui::ImagePtr shadowImage;
  qx::ui::Color tabItemNormalColor = qx::ui::Color::black();
  qx::ui::Color tabItemSelectedColor = qx::ui::Color::black();
  std::vector<qx::ui::ViewControllerPtr> viewArray_;
  std::shared_ptr<qx::ui::Button> rigthSideButton_;
  ZBSlideSwitchViewDelegate* delegate_ = nullptr;
  ZBSlideSwitchViewDataSource* dataSource_ = nullptr;
  QXCategoryItem* m_pCategoryItem = nullptr;
  std::vector<std::shared_ptr<qx::ui::View>> tabItemArray_;
  bool haveSetDistance = false;
  double distanceToNextButton = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for late animation ends
};
