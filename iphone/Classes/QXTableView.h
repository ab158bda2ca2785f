// QXTableView: the table of the list views; after it has handled an ended touch it hands the
// touch to its superview too, so a container sees the end of every touch on its table.
#pragma once
#include "platform/ui/controllers/tableview.h"

class QXTableView : public qx::ui::TableView {
 public:
  explicit QXTableView(const qx::ui::Rect& frame = qx::ui::Rect(),
                       qx::ui::TableViewStyle style = qx::ui::TableViewStyle::Plain)
      : TableView(frame, style) {}
  const char* className() const override { return "QXTableView"; }

  /// Began, moved and cancelled touches stay with the table.
  void touchesBegan(const qx::ui::Touch& t) override { (void)t; }
  void touchesMoved(const qx::ui::Touch& t) override { (void)t; }
  void touchesCancelled(const qx::ui::Touch& t) override { (void)t; }
  void touchesEnded(const qx::ui::Touch& t) override {
    if (superview()) superview()->touchesEnded(t);
  }
};
