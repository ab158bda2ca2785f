// Three rows of bundle texts; the hotline number is configuration (a user-defaults setting).
#include "iphone/Classes/QXServiceViewController.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {
// Builds a fixed table of three grey text rows in viewDidLoad and fills its cells on demand, with
// the screen itself as data source and delegate. Row 0 also gets a telephone button, whose tap
// runs phoneBtnPressed; that joins the number from Hotline to a tel address and hands it to the
// application. The row count 3, the bound check in cellForRowAtIndexPath and kRowKeys belong
// together, so a further row needs all three changed.
const Color kServiceGrey = Color::rgb255(117, 117, 117, 1);
const char* const kRowKeys[] = {"service_tel", "service_qq", "service_mail"};
}  // namespace

std::string QXServiceViewController::Hotline() {
  return qx::UserDefaults::Standard().GetString("ServiceHotline", kDefaultHotline);
}

void QXServiceViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::whiteColor());
  const double w = Device::isPad() ? 1024 : 320;
  const double h = Device::isPad() ? 768 : Screen::bounds().size.height;
  // The table is 64 points shorter than the height worked out above: 568 gives 504.
  table_ = View::make<TableView>(Rect(0, 0, w, h - 64));
  table_->setBackgroundColor(Color::clear());
  table_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
  table_->setSeparatorColor(kServiceGrey);
  table_->setDataSource(this);
  table_->setDelegate(this);
  view()->addSubview(table_);
  table_->setTableFooterView(View::make<View>(Rect()));
}

int QXServiceViewController::numberOfRowsInSection(TableView&, int) { return 3; }

double QXServiceViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return 55; }

TableViewCellPtr QXServiceViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier("servicecell");
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "servicecell");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setAccessoryType(TableViewCellAccessory::None);
  }
  // A row outside 0 to 2 falls back to the first key, so kRowKeys is not read past its end.
  int row = ip.row >= 0 && ip.row < 3 ? ip.row : 0;
  cell->textLabel()->setText(qx::LocalizedString(kRowKeys[row]));
  cell->textLabel()->setTextColor(kServiceGrey);
  // A reused cell may carry the telephone button of row 0.
  if (View* old = cell->contentView()->viewWithTag(7001)) old->removeFromSuperview();
  if (row == 0) {
    // Centred in the 55-point row: 7.5 above, 40 for the button, 7.5 below.
    auto phone = std::make_shared<Button>(Rect(240, 7.5, 54, 40), ButtonType::Custom);
    phone->setTag(7001);
    phone->setBackgroundColor(Color::clear());
    phone->setImage(Image::named("servicephone_n"), StateNormal);
    phone->setImage(Image::named("servicephone_p"), StateHighlighted);
    // On a clear background a button without its picture would show nothing, so a text sign stands
    // in.
    if (!phone->imageForState(StateNormal)) phone->setTitle("☎", StateNormal);
    phone->setTitleColor(kServiceGrey, StateNormal);
    phone->addTarget(this, TouchUpInside, [this](Control&) { phoneBtnPressed(); });
    cell->contentView()->addSubview(phone);
  }
  return cell;
}

// The number is read at each tap, so a changed setting counts without reloading the table.
void QXServiceViewController::phoneBtnPressed() {
  Application::shared().openURL("tel://" + Hotline());
}
