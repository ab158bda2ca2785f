// QXSubscribeView: rows are filled left to right in whole points, 20 apart, so a phone row
// holds three buttons and a pad row ten. The count of buttons and the buttons themselves
// are read from one list, so a column hidden by the user's subscription file can neither
// leave a hole nor pull a column from beyond the divider onto the panel.
#include "iphone/Classes/QXSubscribeView.h"

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxcategory.h"

using namespace qx::ui;

namespace {

constexpr double kBarsHeight = 64 + 37;  // status and navigation bars, the strip's titles

}  // namespace

QXSubscribeView::QXSubscribeView(const Rect& frame) : View(frame) {}

QXSubscribeView::QXSubscribeView(const Rect& frame, QXCategoryItem* category) : View(frame) {
  createUI(category);
}

Color QXSubscribeView::SubscribedColor() { return Color::rgba(200 / 255.0, 21 / 255.0, 45 / 255.0, 1); }
Color QXSubscribeView::UnsubscribedColor() { return Color::rgba(93 / 255.0, 102 / 255.0, 111 / 255.0, 1); }

// The divider test comes after the push, so a first divider that is itself offered still gets a
// button. With children A (offered), B (not offered), a divider (offered) and C (offered), the
// list is A and the divider. Null children are skipped and do not end the walk.
std::vector<QXCategoryItem*> QXSubscribeView::OfferedColumns(const QXCategoryItem& category) {
  std::vector<QXCategoryItem*> out;
  for (int i = 0; i < category.AllChildItemCount(); ++i) {
    QXCategoryItem* child = category.GetAllChildItem(i);
    if (!child) continue;
    if (child->GetSubscription()) out.push_back(child);
    if (child->m_type == "div") break;
  }
  return out;
}

// The inner rectangle starts at 0,0 because it is in the panel's own coordinates. A panel built
// without a category never ran createUI, so it has no scroll view to resize.
void QXSubscribeView::setQXSubscribeViewFrame(const Rect& frame) {
  setFrame(frame);
  if (_blankView) _blankView->setFrame(Rect(0, 0, frame.width(), frame.height()));
}

void QXSubscribeView::createUI(QXCategoryItem* category) {
  categoryItem = category;
  const double W = tool::screenWidth(), H = tool::screenHeight();
  _blankView = View::make<ScrollView>(Rect(0, 0, W, H - kBarsHeight));
  _blankView->setBackgroundColor(Color::clear());
  _blankView->setClipsToBounds(true);
  _blankView->setPagingEnabled(true);
  _blankView->setAutoresizesSubviews(true);
  _blankView->setShowsHorizontalScrollIndicator(false);
  _blankView->setShowsVerticalScrollIndicator(false);
  addSubview(_blankView);
  _blankView->removeAllSubviews();

  // Added before the buttons so that it lies beneath them. The height of 40 is only a start: it is
  // set again below, once the last row is known.
  background_ = View::make<ImageView>(Rect(0, 0, W, 40));
  background_->setImage(Image::named("learn_subscribe_blank"));
  _blankView->addSubview(background_);

  int x = static_cast<int>(kMargin), y = static_cast<int>(kRowGap);
  // Without a category, x and y stay at their start, and the background becomes one empty row of
  // 10 + 28 + 10 = 48 points.
  if (category) {
    for (QXCategoryItem* child : OfferedColumns(*category)) {
      auto button = getbtn(child->m_title, child, child->m_subscribe);
      const double w = button->frame().width(), h = button->frame().height();
      // On a 320-point screen buttons start at x = 20, 120 and 220. The third ends at exactly 300,
      // which still fits; a fourth would end at 400, so it goes to x = 20 on the next row, with y
      // going from 10 to 48.
      if (x + w > W - kMargin) {
        x = static_cast<int>(kMargin);
        y = static_cast<int>(y + h + kRowGap);
      }
      button->setFrame(Rect(x, y, w, h));
      x = static_cast<int>(x + w + kMargin);
      _blankView->addSubview(button);
    }
  }
  // Here y is the top of the last row, so two rows give 48 + 28 + 10 = 86.
  background_->setFrame(Rect(0, 0, W, y + kButtonHeight + kRowGap));
  const double content = y < H - kBarsHeight - kRowGap
                             ? static_cast<int>(_blankView->frame().height() + kRowGap)
                             : y + kButtonHeight + kRowGap + kRowGap;
  _blankView->setContentSize(Size(W, content));
}

// The two containers keep raw pointers and own nothing: the caller must add the returned button to
// a view to keep it alive. The size is fixed here, and createUI reads it back to place the button.
std::shared_ptr<Button> QXSubscribeView::getbtn(const std::string& title, QXCategoryItem* child,
                                                signed char subscribe) {
  auto button = Button::withType(ButtonType::Custom);
  columns_[button.get()] = child;
  buttons_.push_back(button.get());
  Button* raw = button.get();
  // The action holds a raw pointer because a shared one, stored inside the button, would keep the
  // button alive for good.
  button->addAction(TouchUpInside, [this, raw](Control&) { seletCategory(*raw); });
  button->titleLabel()->setFont(Font::systemFont(13));
  button->setTitle(title);
  button->setBackgroundImage(Image::named("learn_subscribe_btn_bg"));
  // The flag is inverted: 0 means the column is shown, any other value means it is hidden.
  button->setTitleColor(subscribe == 0 ? SubscribedColor() : UnsubscribedColor());
  button->setFrame(Rect(0, 0, kButtonWidth, kButtonHeight));
  return button;
}

QXCategoryItem* QXSubscribeView::columnOf(const Button& b) const {
  auto it = columns_.find(&b);
  return it == columns_.end() ? nullptr : it->second;
}

// The change is made first and counted afterwards. If no column is left, the flag goes back to 0
// and the early return leaves the title red, as it was.
void QXSubscribeView::seletCategory(Button& sender) {
  QXCategoryItem* child = columnOf(sender);
  if (!child || !categoryItem) return;
  child->SetSubscribe(child->m_subscribe == 0 ? 1 : 0);
  if (categoryItem->GetSubscribeItemCount() == 0) {
    tool::ShowAlert("至少选择一个栏目");
    child->SetSubscribe(0);
    return;
  }
  sender.setTitleColor(child->m_subscribe != 0 ? UnsubscribedColor() : SubscribedColor());
}
