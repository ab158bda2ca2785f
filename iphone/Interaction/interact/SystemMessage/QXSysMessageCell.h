// QXSysMessageCell: a row of the system message list: the notice's text with the room and the
// sender picked out, an applicant's verification words, and the agree button or the grey
// answer. It measures its own height. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui { class Button; }
class QXLabel;
class QXMessageItem;
class QXSysMessageCell;

/// Receives the agree presses of the cells it is set on.
class QXSysMessageCellDelegate {
 public:
  virtual ~QXSysMessageCellDelegate() = default;
  /// `index` is the agree button's tag; a list that moves rows resolves the cell instead.
  virtual void QXSysMessageCell_didSelectedAtIndex(QXSysMessageCell& cell, int index) {
    (void)cell;
    (void)index;
  }
};

class QXSysMessageCell : public qx::ui::TableViewCell {
 public:
  /// Layout kinds: which views show.
  enum CellType : int {
    kNotice = 0,           // the text alone (notices, answered invitations)
    kAnsweredApply = 1,    // text and verification line
    kOpenInvite = 2,       // text and the agree button
    kOpenApply = 3,        // text, verification line and the agree button
  };

  QXSysMessageCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  ~QXSysMessageCell() override;
  const char* className() const override { return "QXSysMessageCell"; }

  /// Texts, highlights, selection style, answer label and layout kind of the record; sets
  /// everything a previous record may have set. The agree button's enabled state is the list's.
  void setItem(const QXMessageItem& item);
  /// Sizes and places the views for the layout kind around `text` (the record's content),
  /// measured in 220 x 100 points.
  void setSubViewsFrame(const std::string& text);
  /// The row height left by setSubViewsFrame: h + 51 for an application, h + 30 otherwise.
  double getCellHeight(const QXMessageItem& item) const;
  void setCellType(int type);
  int cellType() const { return cellType_; }

  /// Borrowed: the cell never keeps its delegate alive (the list owns the table that owns the
  /// cell). An expired or unset delegate makes a press do nothing.
  void setCellDelegate(std::weak_ptr<QXSysMessageCellDelegate> delegate) {
    cellDelegate_ = std::move(delegate);
  }
  std::shared_ptr<QXSysMessageCellDelegate> cellDelegate() const { return cellDelegate_.lock(); }
  void agreeButtonPressed(qx::ui::Button& sender);

  std::shared_ptr<QXLabel> titleLabel;   // an application's text
  std::shared_ptr<QXLabel> middleLabel;  // every other text
  std::shared_ptr<QXLabel> descrLabel;   // an application's verification line
  std::shared_ptr<qx::ui::Button> agreeButton;
  std::shared_ptr<QXLabel> agreeLabel;   // "已同意" / "已拒绝"

  static constexpr double kTextWidth = 220;
  static constexpr double kTextMaxHeight = 100;  // taller texts are cut, rows stop growing
  static constexpr double kFontSize = 13;
  /// RGB (8, 62, 115): room and sender names.
  static qx::ui::Color HighlightColor();

 private:
  int cellType_ = kNotice;
  std::weak_ptr<QXSysMessageCellDelegate> cellDelegate_;
};

/// Picks out `name` at character `location` of the label's text when the text holds exactly
/// that name there; an empty name, or one that does not fit or does not match, picks out
/// nothing. Shared with the detail screen.
void QXSysMessageHighlight(QXLabel& label, long location, const std::string& name);
/// The room at the end and the sender at the start, as invitations and applications read.
void QXSysMessageHighlightRoomAndSender(QXLabel& label, const std::string& text,
                                        const std::string& room, const std::string& sender);
/// The verification line: "verify_message" filled with the key, or "无" for an empty key.
std::string QXSysMessageVerifyText(const std::string& key);
