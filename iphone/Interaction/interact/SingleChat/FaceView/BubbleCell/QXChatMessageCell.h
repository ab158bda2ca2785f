// QXChatMessageCell: one stored chat message (one-to-one or room) as a bubble: own messages on
// the right with their sending state, others' on the left with the sender's name in rooms; text
// with emoji, a picture, or a shared course, news or question card. The cell is built for one
// message (its kind, side and state decide which views exist) and measures its own height.
#pragma once
#include <memory>
#include <string>

#include "platform/objectstore/objectstore.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
}
class MessageView;
class QXMsgManager;
class QXChatMessageCell;

/// Both optional; `pressedState` tells a tap (0) from a long press (1).
class QXChatMessageCellDelegate {
 public:
  virtual ~QXChatMessageCellDelegate() = default;
  virtual void didSelectedAtIndex(QXChatMessageCell& cell, int index) { (void)cell; (void)index; }
  virtual void didSelectedIconAtIndex(QXChatMessageCell& cell, int index) { (void)cell; (void)index; }
};

class QXChatMessageCell : public qx::ui::TableViewCell {
 public:
  using Msg = const qx::store::Object*;
  /// Creates the views this message's kind and side need; fill them with setMessageItem.
  QXChatMessageCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier, Msg item);
  ~QXChatMessageCell() override;
  const char* className() const override { return "QXChatMessageCell"; }

  /// Fills and lays out the views; `item` is of the kind, side and state the cell was made for.
  void setMessageItem(Msg item);
  /// The row height; valid after setMessageItem with the same message.
  double getCellHeight(Msg item) const;
  /// The message has a thumbnail address whose picture the image cache holds.
  static bool hasCache(Msg item);
  bool singleTap() const { return false; }

  int pressedState() const { return pressedState_; }
  void setPressedState(int s) { pressedState_ = s; }
  /// Borrowed.
  void setCellDelegate(QXChatMessageCellDelegate* d) { delegate_ = d; }
  const std::string& icon() const { return icon_; }
  void setIcon(const std::string& icon) { icon_ = icon; }
  qx::ui::Size bubbleSize() const { return bubbleSize_; }

  // The views; null when the message does not need one.
  MessageView* messageLbl() const { return messageLbl_.get(); }
  qx::ui::Button* messageBtn() const { return messageBtn_.get(); }
  qx::ui::Button* iconImgView() const { return iconImgView_.get(); }
  qx::ui::Button* timeLabel() const { return timeLabel_.get(); }
  qx::ui::Label* titleLabel() const { return titleLabel_.get(); }
  qx::ui::Label* descLabel() const { return descLabel_.get(); }
  qx::ui::ImageView* imageview() const { return imageview_.get(); }
  qx::ui::View* shareView() const { return shareView_.get(); }
  qx::ui::ActivityIndicatorView* indicatorView() const { return indicatorView_.get(); }
  qx::ui::Button* afreshButton() const { return afreshButton_.get(); }
  qx::ui::Label* groupTitleLabel() const { return groupTitleLabel_.get(); }
  qx::ui::ImageView* pImageView() const { return pImageView_.get(); }
  qx::ui::ImageView* shadowView() const { return shadowView_.get(); }

  /// 1024 on a tablet, 320 on a phone.
  static double ScreenWidth();
  static constexpr double kLongPressSeconds = 2.0;
  static constexpr int kTypeShare = 10;
  static constexpr int kTypePicture = 11;
  static constexpr int kTypeQuestion = 12;

  /// The gesture and button handlers.
  void longGestureRecognizerPressed(bool began);
  void singleTapGestureRecognizerPressed();
  void iconButtonPreesd();

 private:
  void layoutText(Msg item, double y0, bool own);
  void layoutPicture(Msg item, double y0, bool own);
  void layoutCard(Msg item, double y0, bool own, int type);

  int pressedState_ = 0;
  QXChatMessageCellDelegate* delegate_ = nullptr;
  std::string icon_;
  qx::ui::Size bubbleSize_;
  std::shared_ptr<MessageView> messageLbl_;
  std::shared_ptr<qx::ui::Button> messageBtn_;
  std::shared_ptr<qx::ui::Button> iconImgView_;
  std::shared_ptr<qx::ui::Button> timeLabel_;
  std::shared_ptr<qx::ui::Label> titleLabel_;
  std::shared_ptr<qx::ui::Label> descLabel_;
  std::shared_ptr<qx::ui::ImageView> imageview_;
  std::shared_ptr<qx::ui::View> shareView_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> indicatorView_;
  std::shared_ptr<qx::ui::Button> afreshButton_;
  std::shared_ptr<qx::ui::Label> groupTitleLabel_;
  std::shared_ptr<qx::ui::ImageView> pImageView_;
  std::shared_ptr<qx::ui::ImageView> shadowView_;
  std::shared_ptr<QXMsgManager> manager_;  // keeps picture fetches answered while we live
};
