// The category chooser. The shared tree may answer from memory inside UpdateData, so the
// waiting alert goes up before the tree is asked: its answer then always finds the alert to
// take down.
#include "iphone/Classes/QXQaCategoryControl.h"

#include "iphone/Classes/Common/CustomBGAlert.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXQContentControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

std::string CategoryFormat1(std::string format, const std::string& arg) {
  size_t at = format.find("%@");
  if (at == std::string::npos) at = format.find("%s");
  // A format without a placeholder comes back unchanged, and the result then does not contain the
  // argument.
  if (at == std::string::npos) return format;
  return format.replace(at, 2, arg);
}

const Color kCategoryText = Color::rgb255(51, 51, 51);
constexpr double kRowHeight = 44;
constexpr double kIndent = 10;  // points per level

}  // namespace

QXQaCategoryControl::~QXQaCategoryControl() {
  // The tree instance outlives this screen, so it has to forget both the bare screen pointer and
  // the listener, which is destroyed with the screen.
  if (m_pQaCategory) {
    m_pQaCategory->SetUserData(nullptr);
    m_pQaCategory->SetListener(nullptr);
  }
  DismissAlert();
  // The table is null when the view was never loaded. The view hierarchy shares its ownership, so
  // it may outlive the screen and must not keep pointers to it.
  if (table_) {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
  }
}

void QXQaCategoryControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle("问题分类");
  if (titleLabel) titleLabel->setText(title());
  // The table gets no data source yet; GetBrowserList attaches this screen once an answer has
  // filled the rows.
  table_ = View::make<QXTableView>(view()->bounds());
  table_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  view()->addSubview(table_);

  if (!m_pQaCategoryUpdateDataListener)
    m_pQaCategoryUpdateDataListener = std::make_unique<Answer>();
  if (!m_pQaCategory) m_pQaCategory = QXQACategory::GetInstance();
  m_pQaCategory->SetUserData(this);
  m_pQaCategory->SetListener(m_pQaCategoryUpdateDataListener.get());

  alert_ = CustomBGAlert::create();
  alert_->setTag(kAlertTag);
  alert_->show();
  // This must stay the last step, because OnTreeFinish may run before the call returns and it
  // needs the table and the listener in place.
  m_pQaCategory->UpdateData();
}

void QXQaCategoryControl::DismissAlert() {
  // The visibility check lets the answer, the leaving of the screen and the destructor each call
  // this, in whatever order they come.
  if (alert_ && alert_->isVisible()) alert_->dismissWithClickedButtonIndex(0, false);
}

void QXQaCategoryControl::OnTreeFinish(int result) {
  DismissAlert();
  // After a failure the rows stay as they were, and a first failure leaves the table without a
  // data source.
  if (result != RESULT_OK && result != RESULT_EMPTY) {
    tool::ShowError(result);
    return;
  }
  GetBrowserList();
}

// Builds a row without "status"; GetBrowserList adds that key only to categories with children.
// Both title and id must be non-null, since strings are built from them. When browsing, "Law" with
// 12 questions becomes "Law(12)".
QXQaCategoryControl::Row QXQaCategoryControl::MakeRow(int level, const char* title, int count, const char* id) const {
  Row row;
  row["level"] = std::to_string(level);
  row["title"] = type_ == kBrowse ? std::string(title) + "(" + std::to_string(count) + ")" : std::string(title);
  row["id"] = id;
  return row;
}

void QXQaCategoryControl::GetBrowserList() {
  // Rebuilding folds every category again, but the pick survives because it is kept apart from the
  // rows.
  itemArray_.clear();
  if (m_pQaCategory) {
    for (int i = 0; i < m_pQaCategory->TopItemCount(); i++) {
      const QXQACategoryItem* top = m_pQaCategory->GetTopItem(i);
      if (!top) continue;
      Row row = MakeRow(0, top->title, top->questioncount, top->id);
      if (top->ChildItemCount() > 0) row["status"] = "close";
      itemArray_.push_back(std::move(row));
    }
  }
  if (!table_) return;
  table_->setDataSource(this);
  table_->setDelegate(this);
  table_->reloadData();
}

void QXQaCategoryControl::btn_open(Button& button) {
  // The tag is the row number from when the cell was built. Folding shifts the rows below, so the
  // reload at the end is also what renumbers their buttons.
  const int r = button.tag();
  if (r < 0 || r >= static_cast<int>(itemArray_.size())) return;
  Row& row = itemArray_[r];
  if (row["status"] == "close") {
    // The status and the id are dealt with before the insert below, which may move the array's
    // elements and leave the row reference dangling.
    row["status"] = "open";
    // Find the category of the row among the top categories by its id.
    const std::string id = row["id"];
    const QXQACategoryItem* top = nullptr;
    // The row number cannot serve as the category's index, because children unfolded higher up
    // push it down. The loop stops at the first matching id.
    for (int i = 0; m_pQaCategory && i < m_pQaCategory->TopItemCount() && !top; i++) {
      const QXQACategoryItem* t = m_pQaCategory->GetTopItem(i);
      if (t && id == t->id) top = t;
    }
    std::vector<Row> children;
    for (int i = 0; top && i < top->ChildItemCount(); i++)
      if (const QXQACategoryItem* c = top->GetChildItem(i))
        children.push_back(MakeRow(1, c->title, c->questioncount, c->id));
    // The children go directly under their parent: three children of row 2 take rows 3 to 5, and
    // the old row 3 becomes row 6.
    itemArray_.insert(itemArray_.begin() + r + 1, children.begin(), children.end());
  } else if (row.count("status")) {
    row["status"] = "close";
    // Folding removes the unbroken run of level "1" rows after the parent; the next top category
    // or the end of the array stops it.
    auto first = itemArray_.begin() + r + 1;
    auto last = first;
    while (last != itemArray_.end() && (*last)["level"] == "1") ++last;
    itemArray_.erase(first, last);
  }
  if (table_) table_->reloadData();
}

int QXQaCategoryControl::checkpos() const {
  if (!checkedId_) return -1;
  // Rows are compared by id and the first match wins. The at() call relies on MakeRow having set
  // "id" on every row.
  for (size_t i = 0; i < itemArray_.size(); i++)
    if (itemArray_[i].at("id") == *checkedId_) return static_cast<int>(i);
  return -1;
}

int QXQaCategoryControl::numberOfSectionsInTableView(TableView&) { return 1; }

int QXQaCategoryControl::numberOfRowsInSection(TableView&, int) { return static_cast<int>(itemArray_.size()); }

double QXQaCategoryControl::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

TableViewCellPtr QXQaCategoryControl::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
  if (ip.row < 0 || ip.row >= static_cast<int>(itemArray_.size())) return cell;
  const Row& row = itemArray_[ip.row];
  const bool top = row.at("level") == "0";
  auto status = row.find("status");
  const double width = Device::isPad() ? 984 : 280;
  // The label starts at 10 for a category without children, at 40 beside a fold button, which ends
  // at 30, and at 20 for a child. Its width shrinks by the same shift, so on the phone a start of
  // 40 leaves 250 and the right edge stays at 290.
  double x = 10;
  if (top && status != row.end()) {
    auto open = View::make<Button>(Rect(5, 5, 25, 25), ButtonType::Custom);
    open->setTag(ip.row);
    open->setBackgroundImage(Image::named(status->second == "close" ? "list_ico.png" : "list_ico_d.png"), StateNormal);
    open->addTarget(this, TouchUpInside, [this](Control& c) { btn_open(static_cast<Button&>(c)); });
    cell->contentView()->addSubview(open);
    x = 40;
  } else if (!top) {
    x = 10 + kIndent * std::stoi(row.at("level"));
  }
  auto label = View::make<Label>(Rect(x, 10, width - (x - 10), 18));
  label->setText(row.at("title"));
  label->setFont(Font::systemFont(18));
  label->setTextColor(kCategoryText);
  label->setBackgroundColor(Color::clear());
  cell->contentView()->addSubview(label);
  if (type_ == kBrowse)
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  else
    cell->setAccessoryType(ip.row == checkpos() ? TableViewCellAccessory::Checkmark : TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  return cell;
}

void QXQaCategoryControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  if (ip.row < 0 || ip.row >= static_cast<int>(itemArray_.size())) return;
  const Row& row = itemArray_[ip.row];
  if (type_ != kBrowse) {
    // Picking only records the choice and redraws to move the checkmark; nothing is sent until the
    // screen is left.
    checkedId_ = row.at("id");
    checkedTitle_ = row.at("title");
    tv.reloadData();
    return;
  }
  std::string title = row.at("title");
  // Searching from the end removes just the count that MakeRow appended: "Law (civil)(3)" becomes
  // "Law (civil)".
  const size_t paren = title.rfind('(');
  if (paren != std::string::npos) title.erase(paren);
  auto content = ViewController::make<QXQContentControl>();
  content->setCategory(row.at("id"));
  content->setTitle(title);
  if (NavigationController* nav = navigationController()) {
    nav->setNavigationBarHidden(false);
    nav->pushViewController(content, true);
  }
}

void QXQaCategoryControl::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  // Covered by another screen: still on the stack, nothing is handed over yet.
  if (NavigationController* nav = navigationController()) {
    // The screen is still in the stack when another one covers it. Once popped, it is no longer
    // there, and the code below runs.
    for (const auto& vc : nav->viewControllers())
      if (vc.get() == this) return;
  }
  DismissAlert();
  // Browsing never sets a pick, so leaving in that mode posts nothing, just like leaving without a
  // choice.
  if (!checkedId_) return;
  qx::NotificationCenter::Default().Post(
      kChooseNotice, nullptr,
      {{"category", *checkedId_},
       {"title", CategoryFormat1(qx::LocalizedString("SearchInCategory"), checkedTitle_)}});
}
