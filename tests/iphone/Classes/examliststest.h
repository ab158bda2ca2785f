// Shared fixture of the exam-area list tests: the answering screens' fixture with a host
// screen pushed over the introduction page, on which a test places the list view it checks.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXExamAreaList.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "tests/iphone/Classes/examtest.h"
#include "tests/iphone/Classes/highlightruns.h"

namespace exam_test {

class ExamListTest : public ExamScreenTest {
 protected:
  void SetUp() override {
    ExamScreenTest::SetUp();
    host_ = qx::ui::ViewController::make<QXViewController>();
    host_->setTitle("培训班");
    nav_->pushViewController(host_, false);
    qx::ui::UITestDriver::settle();
  }
  void TearDown() override {
    host_.reset();
    ExamScreenTest::TearDown();
  }

  /// A list placed on the host screen, as a training class's screen places it.
  template <typename List>
  std::shared_ptr<List> Place() {
    auto list = qx::ui::View::make<List>(qx::ui::Rect(0, 0, 320, 416));
    host_->view()->addSubview(list);
    return list;
  }
  /// Runs until the list's refresh has ended (result and the 0.5 s after it).
  static bool Settled(QXExamAreaList& list) {
    const bool ok = qx::RunLoop::Main().RunUntil([&] { return !list.reloading(); }, 10);
    qx::ui::UITestDriver::advance(1);
    return ok;
  }
  /// Runs until the list's result is in and its refresh ended, with the notice still up.
  static bool Answered(QXExamAreaList& list) {
    return qx::RunLoop::Main().RunUntil([&] { return !list.reloading(); }, 10);
  }
  /// A row's cell, kept alive by the caller.
  static qx::ui::TableViewCellPtr Row(QXExamAreaList& list, int row) {
    return list.cellForRowAtIndexPath(*list.table(), qx::ui::IndexPath(0, row));
  }
  static std::string Text(QXExamAreaList& list, int row, int tag) {
    auto cell = Row(list, row);
    qx::ui::View* v = cell ? cell->contentView()->viewWithTag(tag) : nullptr;
    return v ? v->displayText() : "";
  }
  /// The orange runs of a row's status line.
  static std::vector<QXTextRange> Highlighted(QXExamAreaList& list, int row) {
    auto cell = Row(list, row);
    auto* line = cell ? dynamic_cast<QXLabel*>(
                            cell->contentView()->viewWithTag(QXExamAreaList::kStatusTag))
                      : nullptr;
    return line ? ColourRuns(line->attriString(), qx::ui::Color::rgb255(254, 136, 63))
                : std::vector<QXTextRange>{};
  }
  static std::string Notice() {
    qx::ui::View* n = tool::currentNotice();
    return n ? n->displayText() : "";
  }
  int Requests(const std::string& no) const {
    int n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }

  std::shared_ptr<QXViewController> host_;
};

}  // namespace exam_test
