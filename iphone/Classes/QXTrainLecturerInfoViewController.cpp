// Rows are laid out against the layout screen's width; the last row's height is the card its
// own cell lays out, so a long introduction makes the row taller.
#include "iphone/Classes/QXTrainLecturerInfoViewController.h"

#include <algorithm>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxtraincontent.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// ---- Listener

void QXTrainLecturerInfoUpdateDataListener::OnUpdateDataProgress(void*, int) {}

// The destructor clears the user data, so a null screen means there is nobody left to tell. The
// table is reloaded for failed answers too, before the error is shown, so the rows match whatever
// the record now holds. RESULT_EMPTY counts as a normal answer and raises no error.
void QXTrainLecturerInfoUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXTrainLecturerInfoViewController*>(userData);
  if (!screen) return;
  screen->getTrainLecturerInfoUpdate();
  if (result != RESULT_OK && result != RESULT_EMPTY) tool::ShowError(result);
}

// ---- Cell

QXTrainLecturerInfoCell::QXTrainLecturerInfoCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::clear());
  setSelectionStyle(TableViewCellSelectionStyle::None);
  contentBackgroundView = View::make<View>();
  contentBackgroundView->setBackgroundColor(Color::clear());
  iconView = View::make<ImageView>();
  // Without clipping, the corner radius set for row 0 would not cut the picture's corners.
  iconView->setClipsToBounds(true);
  captionLabel = View::make<Label>();
  captionLabel->setTextColor(Color::black());
  captionLabel->setFont(Font::systemFont(14));
  captionLabel->setBackgroundColor(Color::clear());
  valueLabel = View::make<Label>();
  valueLabel->setTextColor(Color::hex(0x828282));
  valueLabel->setFont(Font::systemFont(12));
  valueLabel->setBackgroundColor(Color::clear());
  bottomLine = View::make<ImageView>(Image::named("train_cell_sep"));
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{iconView, captionLabel, valueLabel, bottomLine})
    contentBackgroundView->addSubview(v);
  contentView()->addSubview(contentBackgroundView);
}

double QXTrainLecturerInfoCell::cardHeight() const { return contentBackgroundView->frame().height(); }

// One cell class serves all four rows and a reused cell may come from another row, so the texts,
// frames, line count and picture visibility are set again on every call. A null record is drawn as
// an empty one. Every index other than 0, 1 and 2 takes the introduction layout.
void QXTrainLecturerInfoCell::setCellInfo(const TrainLecturerItem* record, int index) {
  const TrainLecturerItem empty;
  const TrainLecturerItem& it = record ? *record : empty;
  const double s = tool::screenWidth();
  const auto value = [](const std::string& field) { return qx::FormatText(qx::LocalizedString("%@"), {field}); };
  iconView->setHidden(index != 0);
  // Zero lifts the line limit for the introduction; the other rows must go back to 1, or a cell
  // reused from row 3 would keep wrapping.
  valueLabel->setNumberOfLines(index == 3 ? 0 : 1);
  double card = 58;
  if (index == 0) {
    iconView->setFrame(Rect(20, 2, 85, 85));
    iconView->setCornerRadius(40);
    QXImageLoader::Shared().SetImage(iconView, it.icon, Image::named("user_img_big"));
    captionLabel->setText(it.name);
    valueLabel->setText(value(it.category));
    const Size c = captionLabel->font().sizeOf(captionLabel->text());
    const Size v = valueLabel->font().sizeOf(valueLabel->text());
    // Centres name and category as one block with a 10 point gap. With heights of 17 and 15 the
    // block is 42, so top is 22.5, the category starts at 49.5 and ends at 64.5, leaving 22.5
    // below.
    const double top = (87 - (c.height + 10 + v.height)) / 2;
    captionLabel->setFrame(Rect(115, top, c.width, c.height));
    valueLabel->setFrame(Rect(115, top + c.height + 10, v.width, v.height));
    card = 87;
  } else if (index == 1 || index == 2) {
    captionLabel->setText(qx::LocalizedString(index == 1 ? "所在单位" : "职   称"));
    valueLabel->setText(value(index == 1 ? it.corporation : it.rank));
    const Size c = captionLabel->font().sizeOf(captionLabel->text());
    const double vh = valueLabel->font().lineHeight();
    captionLabel->setFrame(Rect(16, (58 - c.height) / 2, c.width, c.height));
    // The value starts 13 points after the caption and ends 33 before the right edge. On a 320
    // wide screen with a 56 wide caption, vx is 85 and the width is 202, so it ends at 287.
    const double vx = 16 + c.width + 13;
    valueLabel->setFrame(Rect(vx, (58 - vh) / 2, s - 33 - vx, vh));
  } else {
    captionLabel->setText(qx::LocalizedString("简   介"));
    valueLabel->setText(value(it.description));
    const Size c = captionLabel->font().sizeOf(captionLabel->text());
    captionLabel->setFrame(Rect(16, 20, c.width, c.height));
    const double vx = 16 + c.width + 33;
    const double vw = s - 30 - vx;
    // The text is measured with the label's own font at the width it will be drawn in, so the
    // measured height fits the wrapped lines. A change to either has to reach both.
    const double vh = valueLabel->font().sizeOf(valueLabel->text(), Size(vw, 0), LineBreakMode::WordWrap).height;
    valueLabel->setFrame(Rect(vx, 20, vw, vh));
    // The taller of caption and text decides, so an empty introduction still leaves room for its
    // caption. A text 60 points high gives a card of 80.
    card = std::max(c.height, vh) + 20;
  }
  contentBackgroundView->setFrame(Rect(0, 0, s, card));
  bottomLine->setFrame(Rect(0, card - 1, s, 1));
}

// ---- Screen

QXTrainLecturerInfoViewController::QXTrainLecturerInfoViewController() = default;

// The request is silenced before anything is freed, and the record goes before the listener it
// points to. The table is shared with the view and may outlive this object, so its plain pointers
// back to the screen are cleared as well.
QXTrainLecturerInfoViewController::~QXTrainLecturerInfoViewController() {
  if (m_pItem) {
    m_pItem->Cancel();
    m_pItem->SetUserData(nullptr);
    m_pItem->SetListener(nullptr);
  }
  m_pItem.reset();
  m_pListener.reset();
  if (m_pTableView) {
    m_pTableView->setDataSource(nullptr);
    m_pTableView->setDelegate(nullptr);
  }
}

void QXTrainLecturerInfoViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  const double w = tool::screenWidth(), h = tool::screenHeight();
  // The table is 64 points shorter than the screen. It stays without rows until viewWillAppear
  // makes the record.
  m_pTableView = View::make<QXTableView>(Rect(0, 0, w, h - 64), TableViewStyle::Plain);
  m_pTableView->setDelegate(this);
  m_pTableView->setDataSource(this);
  m_pTableView->setBackgroundColor(Color::hex(0xE9E9E9));
  m_pTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  view()->addSubview(m_pTableView);
}

void QXTrainLecturerInfoViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (!m_pListener) m_pListener = std::make_unique<QXTrainLecturerInfoUpdateDataListener>();
  if (!m_pItem) m_pItem = std::make_unique<TrainLecturerItem>();
  // Listener and user data must be in place before the request goes out, since the answer finds
  // the screen only through them.
  m_pItem->SetListener(m_pListener.get());
  m_pItem->SetUserData(this);
  refreshTrainLecturerInfo();
  // Draws the rows from what the record holds now, without waiting for the answer, which reloads
  // them again.
  if (m_pTableView) m_pTableView->reloadData();
}

void QXTrainLecturerInfoViewController::refreshTrainLecturerInfo() {
  if (m_pItem && m_pListener) m_pItem->RequestInfo(lecturerID_.c_str());
}

void QXTrainLecturerInfoViewController::getTrainLecturerInfoUpdate() {
  if (m_pTableView) m_pTableView->reloadData();
}

int QXTrainLecturerInfoViewController::numberOfSectionsInTableView(TableView&) { return 1; }

// The count depends on the record's existence, not its content: a record still waiting for its
// answer already gives four rows with empty values.
int QXTrainLecturerInfoViewController::numberOfRowsInSection(TableView&, int) { return m_pItem ? 4 : 0; }

double QXTrainLecturerInfoViewController::heightForHeaderInSection(TableView&, int) { return 0; }

// The fixed heights repeat the card heights 87 and 58 in setCellInfo and must change together with
// them. The introduction row is laid out in full on a throwaway cell, so its height comes from the
// same code that draws it.
double QXTrainLecturerInfoViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.row == 0) return 87;
  if (ip.row == 1 || ip.row == 2) return 58;
  // A cell of its own: taking one from the table's queue would steal a row's cell.
  auto measure = std::make_shared<QXTrainLecturerInfoCell>(TableViewCellStyle::Default, "");
  measure->setCellInfo(m_pItem.get(), ip.row);
  return measure->cardHeight();
}

TableViewCellPtr QXTrainLecturerInfoViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<QXTrainLecturerInfoCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = std::make_shared<QXTrainLecturerInfoCell>(TableViewCellStyle::Default, kCellIdentifier);
  cell->setCellInfo(m_pItem.get(), ip.row);
  return cell;
}

void QXTrainLecturerInfoViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, false);
}
