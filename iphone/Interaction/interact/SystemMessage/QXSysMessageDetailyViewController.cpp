// The message row is built once per use and measured by its verification label, so the
// row's height always follows what the row shows.
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageDetailyViewController.h"

#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/UIViewFrame.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/interact/Intake/QXIntakeReaders.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageCell.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

constexpr double kTextFont = 13;
const Color kRed = Color::rgb255(200, 20, 46);

double BottomOf(const View& v) { return v.frame().y() + v.frame().height(); }

}  // namespace

QXSysMessageDetailyViewController::QXSysMessageDetailyViewController() = default;

QXSysMessageDetailyViewController::~QXSysMessageDetailyViewController() {
  OnScreen::Hide(this);
  if (theTableView) {
    theTableView->setDataSource(nullptr);
    theTableView->setDelegate(nullptr);
  }
}

qx::DateFormatter& QXSysMessageDetailyViewController::dateFormatter() {
  static qx::DateFormatter formatter;
  return formatter;
}

void QXSysMessageDetailyViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(qx::Bundle::Main().LocalizedString("system_message", ""));
  theTableView = View::make<TableView>(
      Rect(10, 0, tool::screenWidth() - 20, tool::screenHeight()), TableViewStyle::Plain);
  theTableView->setDelegate(this);
  theTableView->setDataSource(this);
  theTableView->setShowsVerticalScrollIndicator(false);
  theTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  theTableView->setBackgroundColor(Color::clear());
  view()->addSubview(theTableView);
  view()->setBackgroundColor(Color::rgb255(236, 238, 238));
}

// The list's register entry stays meaningful while the detail covers it.
void QXSysMessageDetailyViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  OnScreen::Show(this, QXSysMessageViewController::kOnScreenKind, "");
}

void QXSysMessageDetailyViewController::viewDidDisappear(bool animated) {
  OnScreen::Hide(this);
  QXViewController::viewDidDisappear(animated);
}

int QXSysMessageDetailyViewController::numberOfSectionsInTableView(TableView&) { return 3; }

int QXSysMessageDetailyViewController::numberOfRowsInSection(TableView&, int) { return 1; }

double QXSysMessageDetailyViewController::heightForHeaderInSection(TableView&, int section) {
  return section == 0 ? 10 : section == 1 ? 100 : 20;
}

ViewPtr QXSysMessageDetailyViewController::viewForHeaderInSection(TableView&, int) {
  return View::make<View>(Rect());
}

double QXSysMessageDetailyViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.section != 0) return 40;
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
  fillMessageRow(*cell);
  View* verify = cell->contentView()->viewWithTag(kVerifyTag);
  return verify ? BottomOf(*verify) + 10 : 60;
}

TableViewCellPtr QXSysMessageDetailyViewController::cellForRowAtIndexPath(TableView& tv,
                                                                         const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
  for (const ViewPtr& v : std::vector<ViewPtr>(cell->contentView()->subviews()))
    v->removeFromSuperview();
  cell->setBackgroundColor(Color::clear());
  if (ip.section == 0) {
    fillMessageRow(*cell);
    return cell;
  }
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  auto button = View::make<Button>(Rect(0, 0, 300, 40));
  if (ip.section == 1) {
    button->setTag(kAgreeTag);
    button->setTitle("同意");
    button->setTitleColor(Color::whiteColor());
    button->setBackgroundImage(QXImage::imageWithColor(kRed));
  } else {
    button->setTag(kRefuseTag);
    button->setTitle("拒绝");
    button->setTitleColor(kRed);
    button->setBackgroundImage(QXImage::imageWithColor(Color::whiteColor()));
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addAction(TouchUpInside, [weak](Control& sender) {
    if (auto self = std::static_pointer_cast<QXSysMessageDetailyViewController>(weak.lock()))
      self->buttonPressed(static_cast<Button&>(sender));
  });
  cell->contentView()->addSubview(button);
  return cell;
}

void QXSysMessageDetailyViewController::fillMessageRow(TableViewCell& cell) {
  const QXMessageItem* item = currMessageItem;
  const std::string text = item ? item->content() : "";
  const QXSysMessageItem* part = item ? item->sysmessage() : nullptr;
  const int type = item ? item->type() : 0;
  const Font font = Font::systemFont(kTextFont);

  auto label = View::make<QXLabel>(Rect(10, 10, 240, 20));
  label->setTextColor(Color::black());
  label->setFont(font);
  label->setNumberOfLines(0);
  label->setLineBreakMode(LineBreakMode::TruncateTail);
  label->setBackgroundColor(Color::clear());
  label->setText(text);
  setFrameHeight(*label, font.sizeOf(text, Size(240, 60), LineBreakMode::WordWrap).height);
  cell.contentView()->addSubview(label);

  auto verify = View::make<QXLabel>(Rect(10, 35, 280, 20));
  verify->setTag(kVerifyTag);
  verify->setTextColor(Color::lightGray());
  verify->setFont(font);
  verify->setNumberOfLines(0);
  verify->setLineBreakMode(LineBreakMode::TruncateTail);
  verify->setBackgroundColor(Color::clear());
  const std::string verifyText =
      type == qx::intake::kApply ? QXSysMessageVerifyText(part ? part->key() : "") : "";
  verify->setText(verifyText);
  setFrameYHeight(*verify, BottomOf(*label) + 10,
                  font.sizeOf(verifyText, Size(280, 100), LineBreakMode::WordWrap).height);
  cell.contentView()->addSubview(verify);

  auto time = View::make<Label>(Rect(250, 10, 40, 20));
  time->setTextColor(Color::lightGray());
  time->setFont(Font::systemFont(10));
  time->setBackgroundColor(Color::clear());
  time->setTextAlignment(TextAlignment::Right);
  const std::optional<double> when = item ? item->sendTime() : std::nullopt;
  time->setText(when ? dateFormatter().displayText(*when) : std::string());
  cell.contentView()->addSubview(time);

  cell.setSelectionStyle(TableViewCellSelectionStyle::None);
  if (type == qx::intake::kInvite || type == qx::intake::kApply) {
    QXSysMessageHighlightRoomAndSender(*label, text, part ? part->roomName() : "",
                                       part ? part->rawSenderName() : "");
    if (type == qx::intake::kApply && titleLabel) titleLabel->setText(text);
  }
  setRoundSection(cell, 1, 0, BottomOf(*verify) + 10);
}

void QXSysMessageDetailyViewController::buttonPressed(Button& sender) {
  if (!buttonListener) return;
  // Dropped before the call: the listener runs once even if it presses again.
  ButtonListener listener = std::move(buttonListener);
  buttonListener = nullptr;
  std::shared_ptr<ViewController> keep = shared_from_this();
  listener(sender);
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}
