// Pictures come from peers, so they reach the head only through the shared image cache (its
// fetcher keeps to http and https, caps sizes and hashes file names); the head's slot keeps a
// reused cell from showing its previous row's picture when that download lands late.
#include "iphone/Interaction/interact/Manager/QXInteractCell.h"

#include <cstdio>

#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dateformat.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {
// Draws one row of the conversation list: head picture, title, last message or draft, time and
// unread badge. The constructor builds the subviews once and bindDialogueItem refills them for
// each item, so whatever one item changes has to be set again for the next. Binding chooses title
// and picture by the kind of conversation, then restores the two-line layout and updates the badge
// and time. A picture not yet cached arrives later through a callback, with a placeholder shown
// until then.
constexpr double kBadgeFont = 14;
const Rect kHeadFrame(10, 7.5, 50, 50);
}  // namespace

QXInteractCell::QXInteractCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  headButton = View::make<QXButton>(kHeadFrame);
  headButton->setClipsToBounds(true);
  headButton->setCornerRadius(2);
  // The head is a button used only for display; with interaction off, it does not take touches
  // meant for the row.
  headButton->setUserInteractionEnabled(false);
  addSubview(headButton);

  titleLabel = View::make<Label>(Rect(70, 12, 200, 20));
  titleLabel->setBackgroundColor(Color::clear());
  titleLabel->setTextColor(Color::rgb255(51, 51, 51));
  titleLabel->setFont(Font::systemFont(15));
  addSubview(titleLabel);

  DescLabel = View::make<QXLabel>(Rect(70, 35, 200, 20));
  DescLabel->setBackgroundColor(Color::clear());
  DescLabel->setTextColor(Color::lightGray());
  DescLabel->setFont(Font::systemFont(13));
  addSubview(DescLabel);

  badgeView = View::make<Button>(Rect(0, 0, 20, 20));
  badgeView->setBackgroundImage(QXImage::imageWithColor(Color::rgb255(255, 102, 0)));
  badgeView->setTitleColor(Color::whiteColor());
  badgeView->titleLabel()->setFont(Font::systemFont(kBadgeFont));
  badgeView->setClipsToBounds(true);
  // Added after the head, so it is drawn on top of the head's corner.
  addSubview(badgeView);

  timeLabel = View::make<Label>(Rect(270, 10, 40, 15));
  timeLabel->setBackgroundColor(Color::clear());
  timeLabel->setTextAlignment(TextAlignment::Right);
  timeLabel->setTextColor(Color::rgb255(193, 193, 193));
  timeLabel->setFont(Font::systemFont(11));
  addSubview(timeLabel);

  phoneLabel = View::make<Label>(Rect(200, 12, 110, 15));
  phoneLabel->setBackgroundColor(Color::clear());
  phoneLabel->setTextAlignment(TextAlignment::Right);
  phoneLabel->setTextColor(Color::rgb255(51, 51, 51));
  phoneLabel->setFont(Font::systemFont(13));
  addSubview(phoneLabel);

  // The icon is placed from the label's frame, at (70, 39), so DescLabel has to exist by now.
  const Rect d = DescLabel->frame();
  draftImgView = View::make<ImageView>(Rect(d.x(), d.y() + 4, 12, 12));
  draftImgView->setImage(Image::named("interact_lastmsg_draft"));
  draftImgView->setHidden(true);
  contentView()->addSubview(draftImgView);
}

QXInteractCell::~QXInteractCell() = default;

qx::DateFormatter& QXInteractCell::dateFormatter() {
  // Created on first use and shared by every cell, so scrolling does not build a formatter per
  // row.
  static qx::DateFormatter formatter;
  return formatter;
}

void QXInteractCell::loadHead(const std::string& url, const std::string& placeholder) {
  // Asked for once a session: the list redraws its rows on every change.
  ImagePtr cached = head_.Load(url, [this](ImagePtr image) { headButton->setImage(image); }, true);
  // Always sets some picture at once, which replaces the one left from the cell's previous row; a
  // download that finishes later swaps it through the callback.
  headButton->setImage(cached ? cached : Image::named(placeholder));
}

void QXInteractCell::bindDialogueItem(const QXDialogueItem& item) {
  // A reused cell may still show the icon from its last item; only the draft branch below turns it
  // on again.
  draftImgView->setHidden(true);
  const std::string manager = QXSettings::GetInstance()->GetXMPPManager();
  // The empty test matters: with no manager account set, an item without a sender JID would
  // otherwise match it.
  if (!manager.empty() && item.fromJID() == manager) {
    // This row uses a bundled picture, so a download still pending for the previous item must not
    // land on it.
    head_.Cancel();
    titleLabel->setText(item.fromName());
    headButton->setImage(Image::named("interact_message_warm.png"));
    DescLabel->setText(item.lastMessage());
  } else {
    if (item.flag() == 1) {
      titleLabel->setText(item.roomName());
      loadHead(item.icon(), "interact_group_default_head.png");
    } else {
      titleLabel->setText(item.fromName());
      loadHead(item.icon(), "headbig.png");
    }
    const std::string draft = item.draft();
    if (!draft.empty()) {
      // The leading blanks leave room for the draft icon, which lies over the label's left end.
      DescLabel->setText("     " + draft);
      draftImgView->setHidden(false);
    } else {
      DescLabel->setText(item.lastMessage());
    }
  }
  // Needed because the cell may last have been laid out by setSingleCell, which hides the
  // description and centres the title.
  setDoubleCell();
  setBadgeValue(item.unread());
  const std::optional<double> when = item.sendTime();
  // Without a time the label is emptied, or it would keep the previous item's.
  timeLabel->setText(when ? dateFormatter().displayText(*when) : std::string());
}

void QXInteractCell::setBadgeValue(int n) {
  if (n < 1) {
    badgeView->setHidden(true);
    return;
  }
  badgeView->setHidden(false);
  badgeValue = n;
  char text[16];
  // 99 is still written out; 100 and above become "99+", which keeps the badge narrow.
  if (n > 99)
    std::snprintf(text, sizeof text, "99+");
  else
    std::snprintf(text, sizeof text, "%d", n);
  badgeView->setTitle(text);
  // Nudged 2 points right; the platform insets the title's fitted rectangle, so the right
  // side gives back what the left takes or the count would be cut short.
  badgeView->setTitleEdgeInsets(EdgeInsets(0, 2, 0, -2));
  // Measured in the same font size as the badge's title, so the width fits: a text 16 wide gives a
  // badge of 26 by 18.
  const Size measured = Font::systemFont(kBadgeFont).sizeOf(text, Size(30, 18));
  badgeView->setFrame(Rect(30, 5, measured.width + 10, 18));
  const Rect head = headButton->frame();
  // Set after the frame, which therefore only decides the size. With the head at (10, 7.5) and 50
  // wide, the centre is (57, 10.5), on its top right corner.
  badgeView->setCenter(Point(head.x() + head.width() - 3, head.y() + 3));
  // Half the height, 9 here, rounds the ends fully.
  badgeView->setCornerRadius(badgeView->frame().height() / 2);
}

void QXInteractCell::setSingleCell() {
  DescLabel->setHidden(true);
  Rect f = titleLabel->frame();
  // Only the vertical position changes; with the description hidden, the title is centred in the
  // row's height.
  titleLabel->setFrame(Rect(f.x(), (kRowHeight - f.height()) / 2, f.width(), f.height()));
}

void QXInteractCell::setDoubleCell() {
  DescLabel->setHidden(false);
  Rect f = titleLabel->frame();
  // 12 is the title's position from the constructor, so this reverses setSingleCell.
  titleLabel->setFrame(Rect(f.x(), 12, f.width(), f.height()));
}
