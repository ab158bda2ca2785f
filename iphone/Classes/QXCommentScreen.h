// What the comment list and the replies screen share beyond their input bar: a list whose
// rows the screen answers, the bar following the keyboard, and how the answer to a send or
// a like is told.
#pragma once
#include <functional>
#include <string>

#include "iphone/Classes/QXRefreshMoreView.h"

namespace qx::ui {
class TextField;
class View;
}  // namespace qx::ui

/// A comment screen's paged list. Owner answers RowCount, CellAt (null for a row it has no
/// cell for: the base's load-more row) and HeightAt. The owner detaches it before it goes.
template <class Owner>
class QXCommentListView : public QXRefreshMoreView {
 public:
  QXCommentListView(const qx::ui::Rect& frame, bool refresh, Owner* owner)
      : QXRefreshMoreView(frame, refresh), owner_(owner) {}

  int numberOfRowsInSection(qx::ui::TableView&, int) override { return owner_ ? owner_->RowCount() : 0; }
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override {
    if (owner_) {
      if (qx::ui::TableViewCellPtr cell = owner_->CellAt(tv, ip.row)) return cell;
    }
    return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
  }
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath& ip) override {
    return owner_ ? owner_->HeightAt(ip.row) : 0;
  }
  void Detach() { owner_ = nullptr; }

 protected:
  Owner* owner_;
};

/// Fills the first "%d" or "%@" of a localized format.
std::string FillCommentFormat(const std::string& format, const std::string& value);

/// Calls onShow with the keyboard's height each time it is about to show, until
/// RemoveObserver(owner); a second call replaces the first.
void FollowKeyboard(const void* owner, std::function<void(double)> onShow);
/// The bar of barHeight rises over a keyboard of keyboardHeight, and `cover` (the clear
/// button over the list that lowers it again) shows.
void RaiseCommentBar(qx::ui::View* bar, qx::ui::View* cover, double barHeight, double keyboardHeight);
/// The bar back at the screen's foot, the cover hidden, the keyboard gone.
void LowerCommentBar(qx::ui::View* bar, qx::ui::View* cover, qx::ui::TextField* field, double barHeight);
/// The bar's resting y: the screen's foot, under the status and navigation bars.
double CommentBarRestY(double barHeight);

/// A send's answer: true on success, with the field emptied; otherwise an alert says the
/// `what` (a strings key) did not go: "notsupportoffline" offline (8), "commitfailed" else.
bool CommentSendAnswered(int result, qx::ui::TextField* field, const char* what);
/// A like the server refused: "onlyloveonce" when it is liked already, the error otherwise.
void ShowLikeRefused(int result);
