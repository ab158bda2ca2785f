// QCheckBox: the picture sits at the left, vertically centred, and the title follows it after
// a small gap; both come from the button's own layout through its alignment and insets.
#include "iphone/Nuvra/Classes/Base/QCheckBox.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"

using namespace qx::ui;

QCheckBox::QCheckBox(QCheckBoxDelegate* delegate)
    : Button(Rect(), ButtonType::Custom), delegate_(delegate) {
  setExclusiveTouch(true);
  setImage(kvtheme::Image("pre_checkbox.png"), StateNormal);
  setImage(kvtheme::Image("pre_checkbox_selected.png"), StateSelected);
  setContentHorizontalAlignment(ContentHAlign::Left);
  setTitleEdgeInsets(EdgeInsets(0, kTitleGap, 0, 0));
  addTarget(this, TouchUpInside, [this](Control&) { toggled(); });
}

void QCheckBox::toggled() {
  setSelected(!isSelected());
  checked_ = isSelected();
  if (delegate_) delegate_->didSelectedCheckBox(*this, checked_);
}

void QCheckBox::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  setSelected(checked);
  if (delegate_) delegate_->didSelectedCheckBox(*this, checked_);
}
