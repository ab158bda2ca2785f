// KVLocalCateItemView: the tile keeps its category only as the read button's user info, so a
// reused tile never answers with an earlier category.
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCateItemView.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"

using namespace qx::ui;

// Draws one category tile and reports its taps. The constructor stacks the cover, lock icon, check
// box, labels and a clear button over the cover, and the setters refill them when the tile is
// reused. Check box and button both answer with the entry from userInfo(), so the last setUserInfo
// decides which category a tap speaks for. The delegate is a borrowed pointer; while it is null,
// taps do nothing.
KVLocalCateItemView::KVLocalCateItemView(const Rect& frame) : CollectionViewCell(frame) {
  const double w = frame.size.width, h = frame.size.height;
  innerImageView_ = View::make<ImageView>(Rect(7, 5, 85, 110));
  innerImageView_->setImage(kvtheme::Image("pre_cate_default_cover.png"));
  addSubview(innerImageView_);
  lockImageView_ = View::make<ImageView>(Rect((w - 40) / 2, (h - 40) / 2 - 15, 40, 40));
  setLockImage("pre_lock.png");
  lockImageView_->setHidden(true);
  addSubview(lockImageView_);
  checkBox_ = std::make_shared<QCheckBox>(static_cast<QCheckBoxDelegate*>(this));
  checkBox_->setFrame(Rect(w - 16, 0, 15, 15));
  checkBox_->setHidden(true);
  addSubview(checkBox_);
  titleLabel_ = View::make<Label>(Rect(0, h - 32, w, 16));
  titleLabel_->setBackgroundColor(Color::clear());
  titleLabel_->setFont(Font::systemFont(14));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(titleLabel_);
  subTitleLabel_ = View::make<Label>(Rect(0, h - 16, w, 12));
  subTitleLabel_->setBackgroundColor(Color::clear());
  subTitleLabel_->setTextColor(Color::rgb255(183, 183, 183));
  subTitleLabel_->setFont(Font::systemFont(11));
  subTitleLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(subTitleLabel_);
  readButton_ = View::make<KVButton>(innerImageView_->bounds());
  readButton_->setBackgroundColor(Color::clear());
  readButton_->addTarget(this, TouchUpInside, [this](Control&) { handleReadButton(); });
  addSubview(readButton_);
}

// The pointer form of any_cast gives null instead of throwing when nothing, or another type, is
// stored.
BookDbDictionary KVLocalCateItemView::userInfo() const {
  if (const auto* d = std::any_cast<BookDbDictionary>(&readButton_->userInfo())) return *d;
  return BookDbDictionary();
}

void KVLocalCateItemView::setImageName(const std::string& name) {
  innerImageView_->setImage(kvtheme::Image(name));
}

void KVLocalCateItemView::setEditEnable(bool edit) {
  checkBox_->setHidden(!edit);
  // A report caused by this carries the entry held at that moment, so on reuse this runs before
  // setUserInfo.
  checkBox_->setChecked(false);
}

// Sets icon and dimming for both states, so nothing of an earlier category stays on a reused tile.
// Outside edit mode an unlocked tile has no icon.
void KVLocalCateItemView::setLockStatus(bool locked, bool editEnable) {
  lockImageView_->setHidden(false);
  const double alpha = locked ? kLockedAlpha : 1.0;
  innerImageView_->setAlpha(alpha);
  titleLabel_->setAlpha(alpha);
  subTitleLabel_->setAlpha(alpha);
  if (editEnable) {
    setLockImage(locked ? "pre_unlock.png" : "pre_lock.png");
  } else if (locked) {
    setLockImage("pre_lock.png");
  } else {
    // Name and picture are cleared together, so that lockImageName() agrees with what is shown.
    lockImageName_.clear();
    lockImageView_->setImage(nullptr);
  }
}

void KVLocalCateItemView::setLockImage(const std::string& name) {
  lockImageName_ = name;
  lockImageView_->setImage(kvtheme::Image(name));
}

void KVLocalCateItemView::didSelectedCheckBox(QCheckBox& box, bool checked) {
  (void)box;
  if (cateOpDelegate_) cateOpDelegate_->cateCheckBoxDidSelect(userInfo(), checked);
}

void KVLocalCateItemView::handleReadButton() {
  if (cateOpDelegate_) cateOpDelegate_->cateDidClick(userInfo());
}
