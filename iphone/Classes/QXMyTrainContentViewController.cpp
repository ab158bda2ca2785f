// Rows are laid out from the layout screen's width, not the table's: the page is shown inside
// the class screen at whatever frame it is given. Row heights are measured on the raw state
// and records, so a row's height does not follow the length of their display texts.
#include "iphone/Classes/QXMyTrainContentViewController.h"

#include <cstdlib>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxmytrainhandler.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Fetches one class's record and shows it as seven text rows. refreshTrainContentItem sends the
// request, the listener hands the answer to getMyTrainContentUpdate, and that copies the record
// into curItem, reloads the table and posts the notice. Row fills these formats for both drawing
// and measuring, so the order here fixes the row order and must match its switch. Handler and
// listener are made on demand, which lets the request run before the view exists.
const char* const kFormats[QXMyTrainContentViewController::kRows] = {
    "主办单位:%@", "培训地点:%@", "所属条线:%@", "培训内容类别:%@",
    "培训起止时间:%@\n\n培训状态:%@", "培训对象:%@\n\n相关目的:%@", "缺勤记录:%@\n\n缺考记录:%@",
};

// The 48 is the 16-point margin on each side of the white panel plus the 8-point inset on each
// side of the label: on a 320-point screen the text wraps at 272, the label width setCellInfo
// uses.
double TextHeight(const std::string& text) {
  return Font::systemFont(14).sizeOf(text, Size(tool::screenWidth() - 48, 0), LineBreakMode::WordWrap).height;
}

std::string OrNone(const std::string& s) { return s.empty() ? "无" : s; }

// Serves both RowText and MeasureText; `display` picks the localized state and the "无" filler, or
// the raw fields. An index outside 0 to 6 returns before kFormats is read, so the default branch
// below is row 6 alone.
std::string Row(const MyTrainContentItem& it, int index, bool display) {
  if (index < 0 || index >= QXMyTrainContentViewController::kRows) return "";
  const std::string format = qx::LocalizedString(kFormats[index]);
  switch (index) {
    case 0: return qx::FormatText(format, {it.organizer});
    case 1: return qx::FormatText(format, {it.address});
    case 2: return qx::FormatText(format, {it.business});
    case 3: return qx::FormatText(format, {it.category});
    case 4:
      return qx::FormatText(format,
                            {it.traintime, display ? qx::LocalizedString(QXMyTrainContentCell::StateKey(it.state)) : it.state});
    case 5: return qx::FormatText(format, {it.object, it.purpose});
    default:
      return qx::FormatText(format, {display ? OrNone(it.absenteeismrecord) : it.absenteeismrecord,
                                     display ? OrNone(it.missexamrecord) : it.missexamrecord});
  }
}

}  // namespace

// ---- Listener

void QXMyTrainContentViewUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXMyTrainContentViewUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* page = static_cast<QXMyTrainContentViewController*>(userData);
  if (!page) return;
  // The page is updated before the error is shown and whatever the result, so a failed answer also
  // reloads the table and posts the notice.
  page->getMyTrainContentUpdate();
  if (result != RESULT_OK && result != RESULT_EMPTY) tool::ShowError(result);
}

// ---- Cell

QXMyTrainContentCell::QXMyTrainContentCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::clear());
  setSelectionStyle(TableViewCellSelectionStyle::None);
  trainContentBackgroundView = View::make<View>();
  trainContentBackgroundView->setBackgroundColor(Color::whiteColor());
  modeLab = View::make<Label>();
  modeLab->setTextColor(Color::hex(0x969696));
  modeLab->setFont(Font::systemFont(14));
  modeLab->setBackgroundColor(Color::clear());
  // Zero lifts the line limit; the formats with two facts carry their own line breaks.
  modeLab->setNumberOfLines(0);
  cutOffLine = View::make<ImageView>(Image::named("train_cell_sep"));
  trainContentBackgroundView->addSubview(modeLab);
  trainContentBackgroundView->addSubview(cutOffLine);
  contentView()->addSubview(trainContentBackgroundView);
}

const char* QXMyTrainContentCell::StateKey(const std::string& state) {
  // atoi gives 0 for empty or non-numeric text, which lands in the default branch.
  switch (std::atoi(state.c_str())) {
    case 1: return "已经开班";
    case 2: return "即将开班";
    case 3: return "报名成功,等待审核";
    case 4: return "报名人数已满，等待排队";
    case 5: return "不通过";
    case 6: return "已结束";
    default: return "未知";
  }
}

std::string QXMyTrainContentCell::RowText(const MyTrainContentItem& item, int index) { return Row(item, index, true); }

std::string QXMyTrainContentCell::MeasureText(const MyTrainContentItem& item, int index) {
  return Row(item, index, false);
}

void QXMyTrainContentCell::setCellInfo(const MyTrainContentItem* record, int index) {
  // A null record is drawn as an empty one, so the row keeps its captions without values.
  const MyTrainContentItem empty;
  const std::string text = RowText(record ? *record : empty, index);
  const double w = tool::screenWidth();
  const double h = TextHeight(text);
  modeLab->setText(text);
  modeLab->setFrame(Rect(8, 10, w - 48, h));
  // The panel leaves 10 points above and below the text. With text 17 high it is 37 high, and the
  // one-point separator sits at 36, on its last point.
  trainContentBackgroundView->setFrame(Rect(16, 0, w - 32, h + 20));
  cutOffLine->setFrame(Rect(0, h + 20 - 1, w - 32, 1));
}

// ---- Page

QXMyTrainContentViewController::QXMyTrainContentViewController() = default;

QXMyTrainContentViewController::~QXMyTrainContentViewController() {
  // The handler holds plain pointers to the listener and to this page, so it is cancelled,
  // unhooked and freed before the listener goes.
  if (m_myTrainHandler) {
    m_myTrainHandler->Cancel();
    m_myTrainHandler->SetUserData(nullptr);
    m_myTrainHandler->SetListener(nullptr);
  }
  m_myTrainHandler.reset();
  m_pUpdateDataListener.reset();
  // The table is shared and may outlive the page, so it must not keep this object as data source
  // or delegate.
  if (tableviewlist) {
    tableviewlist->setDataSource(nullptr);
    tableviewlist->setDelegate(nullptr);
  }
}

void QXMyTrainContentViewController::MakeHandler() {
  if (!m_pUpdateDataListener) m_pUpdateDataListener = std::make_unique<QXMyTrainContentViewUpdateDataListener>();
  if (!m_myTrainHandler) m_myTrainHandler = std::make_unique<QXMyTrainhandler>();
  // Set on every call, not just on creation, so a handler always has its listener and page before
  // a request starts.
  m_myTrainHandler->SetListener(m_pUpdateDataListener.get());
  m_myTrainHandler->SetUserData(this);
}

void QXMyTrainContentViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  // Safe ahead of the table's creation: an answer that came earlier is already in curItem, which
  // the new table reads through its data source, and getMyTrainContentUpdate checks for a missing
  // table.
  refreshTrainContentItem();
  if (titleLabel) titleLabel->setText(title());
  const double w = tool::screenWidth(), h = tool::screenHeight();
  // 128 points are taken off the screen height: a 568-point screen gives a table 440 high.
  tableviewlist = View::make<QXTableView>(Rect(0, 0, w, h - 20 - 44 - 64), TableViewStyle::Plain);
  tableviewlist->setBackgroundColor(Color::clear());
  tableviewlist->setSeparatorStyle(TableViewSeparatorStyle::None);
  tableviewlist->setDelegate(this);
  tableviewlist->setDataSource(this);
  view()->addSubview(tableviewlist);
}

void QXMyTrainContentViewController::refreshTrainContentItem() {
  MakeHandler();
  // curItem marks that an answer has arrived. A request is sent only when none is running and none
  // has been answered, so changing trainID_ after that loads nothing new.
  if (m_myTrainHandler->IsRunning() || curItem) return;  // asked once per page
  m_myTrainHandler->GetTrainContent(trainID_.c_str());
}

void QXMyTrainContentViewController::getMyTrainContentUpdate() {
  // The record is made even when the answer was a failure. From then on the table has its seven
  // rows and refreshTrainContentItem sends nothing more.
  if (!curItem) curItem = std::make_unique<MyTrainContentItem>();
  if (m_myTrainHandler) m_myTrainHandler->GetTrainContentItem(*curItem);
  if (tableviewlist) tableviewlist->reloadData();
  // Posted last, so observers that read item() or the handler find the new record in place.
  qx::NotificationCenter::Default().Post(kUpdateNotice);
}

float QXMyTrainContentViewController::getCellHeight(const std::string& text, int) {
  // The 20 is the 10 points above and 10 below the text that setCellInfo adds.
  return static_cast<float>(TextHeight(text) + 20);
}

int QXMyTrainContentViewController::numberOfSectionsInTableView(TableView&) { return 1; }

// No rows until the first answer, so the captions do not appear without a record.
int QXMyTrainContentViewController::numberOfRowsInSection(TableView&, int) { return curItem ? kRows : 0; }

double QXMyTrainContentViewController::heightForHeaderInSection(TableView&, int) { return 0; }

double QXMyTrainContentViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // A path outside the seven rows gets a plain 44 instead of a measurement.
  if (ip.section != 0 || ip.row < 0 || ip.row >= kRows) return 44;
  const MyTrainContentItem empty;
  return getCellHeight(QXMyTrainContentCell::MeasureText(curItem ? *curItem : empty, ip.row),
                       static_cast<int>(tool::screenWidth()));
}

TableViewCellPtr QXMyTrainContentViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<QXMyTrainContentCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = std::make_shared<QXMyTrainContentCell>(TableViewCellStyle::Default, kCellIdentifier);
  // A reused cell needs no reset, because setCellInfo sets the text and all the frames each time.
  cell->setCellInfo(curItem.get(), ip.row);
  return cell;
}

void QXMyTrainContentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, false);
}
