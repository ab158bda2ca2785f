// QXReplyTableViewCell: one reply row of a comment's replies: head image, "name: text" and the
// time (or the state of a reply still being sent). Its height is known from the text alone.
// Main thread.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

struct TRepalymentItem;

class QXReplyTableViewCell : public qx::ui::TableViewCell {
 public:
  static constexpr double kTextWidth = 230;
  enum SendState { kSent = 0, kSending = 1, kSendFailed = 2 };

  QXReplyTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXReplyTableViewCell"; }

  /// Fills the cell from a copy the caller owns. A reply still on its way shows "sending", a
  /// refused one "sendfail" in place of its time.
  void setcellinfo(const TRepalymentItem* item, int sendState = kSent);
  /// "%@: %@": the reply's full name and its text.
  static std::string ReplyText(const TRepalymentItem& item);
  /// The row height for a reply's shown text.
  static float calculateCellHeight(const std::string& text);

  void layoutSubviews() override;

  std::shared_ptr<qx::ui::ImageView> LeftImageView;
  std::shared_ptr<qx::ui::Label> lblcomment;
  std::shared_ptr<qx::ui::Label> lbltime;
};
