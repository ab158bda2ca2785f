// The question detail list painted to PNG and compared with the checked-in picture: the
// question, the best answer with the other answers' header and two answers. Set
// QX_UPDATE_GOLDEN=1 to rewrite it after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXQuestionDetailView.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using namespace qx::ui;

// Takes the model's finish notices and hands them to the view. The detail needs its listener at
// construction, before the view exists, so `view` starts null and is filled in later.
struct Forward : IMUpdateDataListener {
  QXQuestionDetailView* view = nullptr;
  int pages = 0;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int result) override {
    ++pages;
    // A finish that arrives before the view is set is counted but goes no further.
    if (view) view->OnDetailFinish(result);
  }
};

class QaDetailGoldenTest : public liststest::ListsTest {};

TEST_F(QaDetailGoldenTest, BestAnswerAndTwoAnswers) {
  server_.SetVariant("930", "full");
  Forward forward;
  QXQuestionDetail detail(&forward, nullptr, nullptr);
  TQAItem q;
  q.id = "Q1";
  q.question = "请假需要提前几天申请？需要哪些人批准？";
  q.questioner_username = "bob";
  q.pubdate = "2026-12-01";
  q.pv = 7;
  q.answercount = 3;
  q.value = 20;
  auto view = View::make<QXQuestionDetailView>(Rect(0, 0, 320, 504));
  forward.view = view.get();
  host_->view()->addSubview(view);
  view->setQuestionid("Q1");
  view->SetQuestionItem(&q);
  view->setQuestionDetail(&detail);
  view->LoadData();
  // `pages` rises only in the finish callback, so this waits for an answer that came back,
  // whatever its result; the row count below tells whether it was usable.
  ASSERT_TRUE(Wait([&] { return forward.pages > 0 && !detail.IsRunning(); }));
  UITestDriver::advance(1);
  Settle();
  // One row for the question, one for the best answer, one for the header and two for the other
  // answers: 1 + 1 + 1 + 2 = 5.
  ASSERT_EQ(view->numberOfRowsInSection(*view->tableviewlist(), 0), 5);
  view->layoutIfNeeded();

  qx::test::TempDir dir;
  const std::string golden = qx::test::SourceDir() + "/tests/golden/qa_detail.png";
  // Only the exact value "1" rewrites the picture. The comparison below still runs, then against
  // the picture just written.
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(RenderViewToPng(*view, golden, 1));
  }
  ASSERT_TRUE(RenderViewToPng(*view, dir / "now.png", 1));
  PngDiff d = ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
  // The view was given the addresses of the locals `q` and `detail`, so it must not stay in
  // `host_` after they are gone.
  view->removeFromSuperview();
}

}  // namespace
