// KVLocalCateItemView: one bookshelf category as a tile: a cover picture with the name and
// the book count under it, a lock icon and a check box. Used as a collection cell and as a
// plain view.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "iphone/Nuvra/Classes/Base/QCheckBox.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "platform/ui/controllers/collectionview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

/// Both calls optional; borrowed. They get the tile's category entry unchanged.
class KVLocalCateItemViewDelegate {
 public:
  virtual void cateDidClick(const BookDbDictionary& cate) { (void)cate; }
  virtual void cateCheckBoxDidSelect(const BookDbDictionary& cate, bool isCheck) {
    (void)cate; (void)isCheck;
  }

 protected:
  ~KVLocalCateItemViewDelegate() = default;
};

/// Main thread.
class KVLocalCateItemView : public qx::ui::CollectionViewCell, public QCheckBoxDelegate {
 public:
  explicit KVLocalCateItemView(const qx::ui::Rect& frame = qx::ui::Rect(0, 0, 100, 150));
  const char* className() const override { return "KVLocalCateItemView"; }

  void setUserInfo(const BookDbDictionary& cate) { readButton_->setUserInfo(cate); }
  /// The entry given to setUserInfo, or an empty one.
  BookDbDictionary userInfo() const;
  void setTitle(const std::string& t) { titleLabel_->setText(t); }
  void setSubTitle(const std::string& t) { subTitleLabel_->setText(t); }
  void setImageName(const std::string& name);
  /// Shows the check box in edit mode and always unchecks it.
  void setEditEnable(bool edit);
  /// Locked tiles are dimmed; in edit mode the icon offers the opposite action.
  void setLockStatus(bool locked, bool editEnable);
  void setCateOpDelegate(KVLocalCateItemViewDelegate* d) { cateOpDelegate_ = d; }

  qx::ui::ImageView* innerImageView() const { return innerImageView_.get(); }
  qx::ui::ImageView* lockImageView() const { return lockImageView_.get(); }
  QCheckBox* checkBox() const { return checkBox_.get(); }
  qx::ui::Label* titleLabel() const { return titleLabel_.get(); }
  qx::ui::Label* subTitleLabel() const { return subTitleLabel_.get(); }
  KVButton* readButton() const { return readButton_.get(); }
  /// The theme picture name the lock icon shows ("" when none was set).
  const std::string& lockImageName() const { return lockImageName_; }

  static constexpr double kLockedAlpha = 0.8;

 private:
  void didSelectedCheckBox(QCheckBox& box, bool checked) override;
  void handleReadButton();
  void setLockImage(const std::string& name);

  std::shared_ptr<qx::ui::ImageView> innerImageView_, lockImageView_;
  std::shared_ptr<QCheckBox> checkBox_;
  std::shared_ptr<qx::ui::Label> titleLabel_, subTitleLabel_;
  std::shared_ptr<KVButton> readButton_;
  KVLocalCateItemViewDelegate* cateOpDelegate_ = nullptr;
  std::string lockImageName_;
};
