// Highlights are placed by position in texts the intake wrote from remote names, so a name is
// picked out only where the text really holds it: a renamed room or an odd name colours
// nothing rather than the wrong characters.
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageCell.h"

#include "iphone/Classes/Common/QXAttributedText.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/UIViewFrame.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/interact/Intake/QXIntakeReaders.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Shows one system message, with the room and sender names coloured and, for an open invitation or
// application, a button to agree. setItem fills the labels and chooses the cell type, setCellType
// shows the views that type needs, setSubViewsFrame places them for the height of the text, and
// getCellHeight reads the frames that result. They have to be called in that order, since each
// step uses what the one before left in the cell. A tap on the button climbs to its cell and goes
// on to the delegate.
Font TextFont() { return Font::systemFont(QXSysMessageCell::kFontSize); }

std::shared_ptr<QXLabel> MakeLabel(const Rect& frame, int lines, const Color& color) {
  auto label = View::make<QXLabel>(frame);
  label->setFont(TextFont());
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  label->setLineBreakMode(LineBreakMode::TruncateTail);
  label->setBackgroundColor(Color::clear());
  return label;
}

// The room name at the end of the text.
long RoomAtEnd(const std::string& text, const std::string& room) {
  // Counts characters, not UTF-8 bytes, to match the positions used for highlighting: a text of 10
  // characters and a room of 4 give 6. Both lengths are made signed first, so a room longer than
  // the text gives a negative position, which QXSysMessageHighlight turns away, and not a huge
  // one.
  return static_cast<long>(QXAttributedText(text).length()) -
         static_cast<long>(QXAttributedText(room).length());
}

}  // namespace

Color QXSysMessageCell::HighlightColor() { return Color::rgb255(8, 62, 115); }

void QXSysMessageHighlight(QXLabel& label, long location, const std::string& name) {
  const QXAttributedText* text = label.attriString();
  if (!text || name.empty() || location < 0) return;
  const std::u32string wanted = QXAttributedText(name).chars();
  const size_t at = static_cast<size_t>(location);
  // The length test has to come first, because compare throws when the position lies past the end.
  // A name of 4 characters at position 6 needs a text of at least 10.
  if (at + wanted.size() > text->length() || text->chars().compare(at, wanted.size(), wanted) != 0)
    return;
  label.setKeyWordRange({at, wanted.size()}, label.font(), QXSysMessageCell::HighlightColor());
}

// Expects the sender at the very start and the room at the very end. Each is checked by itself, so
// one that does not match leaves the other coloured.
void QXSysMessageHighlightRoomAndSender(QXLabel& label, const std::string& text,
                                        const std::string& room, const std::string& sender) {
  QXSysMessageHighlight(label, RoomAtEnd(text, room), room);
  QXSysMessageHighlight(label, 0, sender);
}

// An empty key is shown as "无", so the line never ends at the colon.
std::string QXSysMessageVerifyText(const std::string& key) {
  return qx::LocalizedFormat("verify_message", "验证信息：%@", {key.empty() ? "无" : key});
}

QXSysMessageCell::QXSysMessageCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  titleLabel = MakeLabel(Rect(10, 8, kTextWidth, 21), 0, Color::black());
  middleLabel = MakeLabel(Rect(10, 30, kTextWidth, 21), 0, Color::black());
  descrLabel = MakeLabel(Rect(10, 32, kTextWidth, 21), 1, Color::lightGray());
  // The button below takes this same frame, so the answer appears exactly where the button was.
  agreeLabel = MakeLabel(Rect(234, 25, 56, 30), 1, Color::lightGray());
  agreeLabel->setTextAlignment(TextAlignment::Center);

  agreeButton = View::make<Button>(agreeLabel->frame());
  agreeButton->setTitle("同意");
  agreeButton->setTitleColor(Color::whiteColor());
  agreeButton->titleLabel()->setFont(TextFont());
  agreeButton->setBackgroundImage(Image::named("interact_agree_btn_normal"));
  agreeButton->setBackgroundImage(Image::named("interact_agree_btn_highlight"), StateHighlighted);
  // Not yet owned by a shared pointer here, so the action finds its cell by walking up.
  agreeButton->addAction(TouchUpInside, [](Control& sender) {
    for (View* v = sender.superview(); v; v = v->superview())
      if (auto* cell = dynamic_cast<QXSysMessageCell*>(v)) {
        cell->agreeButtonPressed(static_cast<Button&>(sender));
        return;
      }
  });

  for (const ViewPtr& v : std::initializer_list<ViewPtr>{titleLabel, middleLabel, descrLabel,
                                                         agreeLabel, agreeButton})
    contentView()->addSubview(v);
}

QXSysMessageCell::~QXSysMessageCell() = default;

void QXSysMessageCell::setCellType(int type) {
  cellType_ = type;
  const bool middle = type == kNotice || type == kOpenInvite;
  const bool apply = type == kAnsweredApply || type == kOpenApply;
  const bool button = type == kOpenInvite || type == kOpenApply;
  middleLabel->setHidden(!middle);
  titleLabel->setHidden(!apply);
  descrLabel->setHidden(!apply);
  agreeButton->setHidden(!button);
  // Hidden for every type, so setItem has to show the label after this call; the other way round,
  // an answered message would lose its "已同意" or "已拒绝".
  agreeLabel->setHidden(true);
  if (type == kOpenApply) {
    setFrameY(*agreeButton, 15);
    setFrameY(*agreeLabel, 15);
  }
}

void QXSysMessageCell::setItem(const QXMessageItem& item) {
  const std::string text = item.content();
  const QXSysMessageItem* part = item.sysmessage();
  // Without a system part both names are empty and nothing is coloured, and an invitation or
  // application counts as open.
  const std::string room = part ? part->roomName() : "";
  const std::string sender = part ? part->rawSenderName() : "";
  const int type = item.type();

  if (type == qx::intake::kInvite || type == qx::intake::kApply) {
    const bool apply = type == qx::intake::kApply;
    QXLabel& label = apply ? *titleLabel : *middleLabel;
    label.setText(text);
    QXSysMessageHighlightRoomAndSender(label, text, room, sender);
    if (apply) descrLabel->setText(QXSysMessageVerifyText(part ? part->key() : ""));
    setSelectionStyle(TableViewCellSelectionStyle::Gray);
    // 1 is agreed and 2 refused; any other value keeps the button. An invitation in state 1
    // becomes kNotice with "已同意" beside it, an application in state 2 becomes kAnsweredApply with
    // "已拒绝".
    const int state = part ? part->state() : 0;
    if (state == 1 || state == 2) {
      agreeLabel->setText(state == 1 ? "已同意" : "已拒绝");
      setSelectionStyle(TableViewCellSelectionStyle::None);
      setCellType(apply ? kAnsweredApply : kNotice);
      agreeLabel->setHidden(false);
    } else {
      setCellType(apply ? kOpenApply : kOpenInvite);
    }
    return;
  }

  middleLabel->setText(text);
  switch (type) {
    case qx::intake::kCreated:
    case qx::intake::kDissolved:
      QXSysMessageHighlight(*middleLabel, 0, room);
      break;
    case qx::intake::kMadeAdmin:
      // The room name is expected after six characters of fixed wording here and after seven in
      // the next case. If the wording changes length, the name no longer matches and stays
      // uncoloured, so these numbers have to follow the text.
      QXSysMessageHighlight(*middleLabel, 6, room);
      break;
    case qx::intake::kAdminRemoved:
      QXSysMessageHighlight(*middleLabel, 7, room);
      break;
    case qx::intake::kMemberLeft:
      QXSysMessageHighlightRoomAndSender(*middleLabel, text, room, sender);
      break;
    default:  // accepted, refused, removed and codes not known here
      QXSysMessageHighlight(*middleLabel, RoomAtEnd(text, room), room);
      break;
  }
  setSelectionStyle(TableViewCellSelectionStyle::None);
  setCellType(kNotice);
}

void QXSysMessageCell::setSubViewsFrame(const std::string& text) {
  const double h =
      TextFont().sizeOf(text, Size(kTextWidth, kTextMaxHeight), LineBreakMode::WordWrap).height;
  switch (cellType_) {
    case kNotice:
    case kOpenInvite: {
      setFrameHeight(*middleLabel, h);
      setCenterY(*middleLabel, (h + 30) / 2);
      View& side = cellType_ == kNotice ? static_cast<View&>(*agreeLabel) : *agreeButton;
      setCenterY(side, (h + 30) / 2);
      break;
    }
    case kAnsweredApply:
    case kOpenApply: {
      setFrameYHeight(*titleLabel, 10, h);
      const Rect t = titleLabel->frame();
      setFrameY(*descrLabel, t.y() + t.height() + 10);
      const Rect d = descrLabel->frame();
      View& side = cellType_ == kAnsweredApply ? static_cast<View&>(*agreeLabel) : *agreeButton;
      setCenterY(side, (d.y() + d.height() + 10) / 2);
      break;
    }
    default:
      break;
  }
}

// Measures nothing itself: it reads the frames of the last setSubViewsFrame call, so without that
// call for this item it returns the height of an earlier one.
double QXSysMessageCell::getCellHeight(const QXMessageItem& item) const {
  if (item.type() == qx::intake::kApply) {
    const Rect d = descrLabel->frame();
    return d.y() + d.height() + 10;
  }
  return middleLabel->frame().height() + 30;
}

// The button's tag is passed on as the index, and with no live delegate the tap does nothing.
void QXSysMessageCell::agreeButtonPressed(Button& sender) {
  // Held for the call: the delegate may reload the table, which may let this cell go.
  std::shared_ptr<QXSysMessageCellDelegate> delegate = cellDelegate_.lock();
  if (!delegate) return;
  std::shared_ptr<View> keep = shared_from_this();
  delegate->QXSysMessageCell_didSelectedAtIndex(*this, sender.tag());
}
