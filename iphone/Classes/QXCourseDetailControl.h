// QXCourseDetailControl: the screen of one course: the course information view above a bar
// of favourite, download, comment and share, and the like button of the view with its count.
// Opened by the router for course records and by chats and training classes, which give only
// the id and the flag "course". Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxhandler.h"

class ComplexButton;
class QXClassInfoControl;

/// The answer to a like; the user data is the screen.
class QXClassInfoRatingListener final : public IMRatingListener {
 public:
  void OnRating(void* userData, int rating, int result) override;
};

class QXCourseDetailControl : public QXViewController {
 public:
  static constexpr const char* kEvent = "CourseDetail";
  static constexpr int kAlreadyRated = -14;  // the server counted this user's like before

  ~QXCourseDetailControl() override;
  const char* className() const override { return "QXCourseDetailControl"; }

  /// Keeps a copy of the record as `bitem` (call before the view loads); a caller may fill
  /// only its id and flag, the course reply fills the rest.
  void setInfo(const TBrowserItem* item);
  void setIsFromInteract(bool on) { _isFromInteract = on; }
  bool isFromInteract() const { return _isFromInteract; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// The information view's course reply (0 or 4): takes a fresh copy of the course.
  void refreshTabarStatus(int result);
  void updateTabarStatus(const TClassItem* item);
  void refreshBtnLike();
  void decreaseLikeCount();
  void OnRating(int result);

  void gotoFavorite();
  void gotoDown();
  void gotoComment();
  void gotoShare();
  void gotoLike();

  /// The screen's own record: replaced in place on every refresh, never handed out.
  std::unique_ptr<TClassItem> bitem = std::make_unique<TClassItem>();
  std::shared_ptr<QXClassInfoControl> curview;
  std::shared_ptr<qx::ui::View> tabbar;
  std::shared_ptr<ComplexButton> btnfavorite, btndown, btncomment, btnshare;

 private:
  void viewInit();
  void createTabbar();
  void SetFavoriteImages(bool favorite);

  bool _isFromInteract = false;
  bool appeared_ = false;      // a later appearance reloads the record
  int likeCountBefore_ = -1;   // the count shown before an optimistic like; -1 none waiting
  std::unique_ptr<QXClassInfoRatingListener> m_pRatingListener;
};
