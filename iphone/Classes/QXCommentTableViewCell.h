// QXCommentTableViewCell: one comment row: head image, name, time, text, like and reply buttons
// with their counts, and a framed brief of the first two replies. GetCellHeight answers a row's
// height before any cell exists, by the same measures the layout takes. Main thread.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

struct TCommentItem;
class QXWebImage;

class QXCommentTableViewCell : public qx::ui::TableViewCell {
 public:
  static constexpr int kLikeTag = 8;
  static constexpr int kCommentTag = 9;
  static constexpr int kLikeCountTag = 10;
  static constexpr int kBriefTag = 11;
  static constexpr double kBriefWidth = 252;
  static constexpr double kBriefTextWidth = 230;

  QXCommentTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXCommentTableViewCell"; }

  /// Fills the cell from a copy the caller owns; the cell keeps nothing of it. The fetcher
  /// (borrowed) is asked for the head image and, when not cached yet, fetches it for its owner
  /// to redraw the rows.
  void setcellinfo(const TCommentItem* item, QXWebImage* webimage);
  /// The row height of a cell `width` points wide (the fetcher is not used).
  static float GetCellHeight(const TCommentItem* item, QXWebImage* webimage, int width);
  /// The reply brief's height; 0 for a comment without reply records.
  static float calculateReplyBriefViewHeight(const TCommentItem* item);
  /// A new brief for the record (the caller owns it), or null without reply records.
  static std::shared_ptr<qx::ui::ImageView> initReplyView(const TCommentItem* item);
  /// "%@: %@" of a reply: its full name and its text.
  static std::string ReplyText(const TCommentItem& reply);

  void layoutSubviews() override;
  /// Touches right of and below the like button's top-left corner never select the row.
  void touchesBegan(const qx::ui::Touch& t) override;

  std::shared_ptr<qx::ui::ImageView> LeftImageView;
  std::shared_ptr<qx::ui::Label> lblauthor;
  std::shared_ptr<qx::ui::Label> lblcomment;
  std::shared_ptr<qx::ui::Label> lblpv;
  std::shared_ptr<qx::ui::Label> lblreplycount;
  std::shared_ptr<qx::ui::Label> lbltime;
  std::shared_ptr<qx::ui::View> lblsepview;
  std::shared_ptr<qx::ui::Button> btnLike;
  std::shared_ptr<qx::ui::Button> btnComment;
  std::shared_ptr<qx::ui::ImageView> replyBriefView;
  std::shared_ptr<qx::ui::ImageView> sep;
};
