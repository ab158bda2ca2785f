// The emoji board the alert view's input uses: keys append their code, the delete key takes a
// whole trailing code or one character, the delegate hears only of text-view edits; and the
// page dots it and the banner show. Kept with its users' tests: the chat folder's own tests
// are another target.
#include "iphone/Interaction/interact/SingleChat/FaceView/FaceBoard.h"

#include "iphone/Interaction/interact/SingleChat/FaceView/GrayPageControl.h"
#include "platform/ui/controllers/textfield.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

class FaceBoardTest : public qx::ui::test::UITest {};

TEST_F(FaceBoardTest, DeleteTakesAWholeCodeOrOneCharacter) {
  struct Case { const char* name; const char* text; const char* after; };
  const Case kCases[] = {
      {"trailing code", "好[微笑]", "好"},
      {"only a code", "[撇嘴]", ""},
      {"two codes, the last goes", "[色][睡]", "[色]"},
      {"unknown bracketed text loses one character", "[未知]", "[未知"},
      {"bracket without an opening one", "abc]", "abc"},
      {"one Chinese character, all its bytes", "a好", "a"},
      {"ASCII", "ab", "a"},
      {"empty stays empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.after, FaceBoard::DeleteLast(c.text));
  }
}

TEST_F(FaceBoardTest, KeysEditTheFieldOrTheTextView) {
  struct Heard : TextViewDelegate {
    int changes = 0;
    void textViewDidChange(TextView&) override { ++changes; }
  } heard;
  auto field = View::make<TextField>(Rect(0, 0, 200, 30));
  auto textView = View::make<TextView>(Rect(0, 0, 200, 60));
  auto board = View::make<FaceBoard>(Rect(0, 0, 320, 216));
  board->setDelegate(&heard);

  board->insertFace("[微笑]");  // serves nothing yet: harmless
  board->setInputTextField(field.get());
  field->setText("好");
  board->insertFace("[微笑]");
  EXPECT_EQ("好[微笑]", field->text());
  board->deleteBackward();
  board->deleteBackward();
  board->deleteBackward();
  EXPECT_EQ("", field->text());
  EXPECT_EQ(0, heard.changes) << "a text field's edits are not reported";

  board->setInputTextField(nullptr);
  board->setInputTextView(textView.get());
  board->insertFace("[酷]");
  board->deleteBackward();
  EXPECT_EQ("", textView->text());
  EXPECT_EQ(2, heard.changes);
}

TEST_F(FaceBoardTest, PageDotsStartAtPageOneAndStayInRange) {
  GrayPageControl dots;
  EXPECT_EQ(1, dots.currentPage());
  const int kKeep = -100;  // the step only sets the count
  struct Step { const char* name; int pages; int select; int expect; };
  const Step kSteps[] = {
      {"a smaller count pulls the page inside it", 1, kKeep, 0},
      {"selected", 4, 3, 3},
      {"past the end clamps", 4, 9, 3},
      {"negative clamps", 4, -2, 0},
      {"no pages", 0, 2, 0},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    dots.setNumberOfPages(s.pages);
    if (s.select != kKeep) dots.setCurrentPage(s.select);
    EXPECT_EQ(s.expect, dots.currentPage());
  }
}

}  // namespace
