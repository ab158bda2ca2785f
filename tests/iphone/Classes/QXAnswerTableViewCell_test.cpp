// The answer card's layout, the like button's liked state, the title strip and the
// expandable button whose arrow shows what its delegate left.
#include "iphone/Classes/QXAnswerTableViewCell.h"

#include <cmath>

#include "platform/ui/font.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::Rect;
using qx::ui::Size;

class AnswerCellTest : public liststest::ListsTest {};

TEST_F(AnswerCellTest, SetBestSitsBelowTextAndPicture) {
  const std::string text = "Ask your manager first, then file the form in the system before Friday.";
  // Height of the answer wrapped at 250 points in the 15 point font. The expected positions are
  // built on it, so this font and width must match what the cell uses.
  const double H = qx::ui::Font::systemFont(15).sizeOf(text, Size(250, 0), qx::ui::LineBreakMode::WordWrap).height;
  struct Case {
    const char* name;
    Size picture;  // 0 x 0: none
    double y;
    Size laid;
  };
  // The button starts at 55 plus the text height, and a picture adds 75. Width is capped at 220,
  // so 440 x 100 is laid out as 220 x 75, while 30 x 30 keeps its width and still takes the full
  // 75 in height.
  const Case kCases[] = {
      {"no picture", Size(), 55 + H, Size()},
      {"wide picture", Size(440, 100), 55 + H + 75, Size(220, 75)},
      {"small picture", Size(30, 30), 55 + H + 75, Size(30, 75)},
  };
  for (const Case& c : kCases) {
    auto cell = std::make_shared<QXAnswerTableViewCell>();
    cell->lbanswer->setText(text);
    if (c.picture.width > 0)
      cell->showImageView->setImage(qx::ui::Image::withColor(qx::ui::Color::red(), c.picture), qx::ui::StateNormal);
    cell->setFrame(Rect(0, 0, 320, 200));
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->btnSetBest->frame().y(), c.y) << c.name;
    EXPECT_EQ(cell->showImageView->frame().size, c.laid) << c.name;
    EXPECT_DOUBLE_EQ(cell->btnLike->frame().x(), 320 - 90) << c.name;
    // The background leaves 10 points on both sides: 320 - 2 * 10 = 300.
    EXPECT_EQ(cell->bg->frame(), Rect(10, 0, 300, cell->contentView()->bounds().height())) << c.name;
  }
}

TEST_F(AnswerCellTest, LikedButtonIgnoresTaps) {
  auto cell = std::make_shared<QXAnswerTableViewCell>();
  cell->setFrame(Rect(0, 0, 320, 120));
  // The tap is delivered through the window, so the cell has to be in the host's view first.
  host_->view()->addSubview(cell);
  int likes = 0;
  cell->btnLike->addAction(qx::ui::TouchUpInside, [&](qx::ui::Control&) { ++likes; });
  struct Case {
    const char* name;
    bool liked;
    int taps;
  };
  // One cell serves both cases, liked first, so the second also shows that clearing the liked
  // state enables the button again.
  for (const Case& c : {Case{"liked", true, 0}, Case{"not liked", false, 1}}) {
    likes = 0;
    cell->setBtnLikeHighlighted(c.liked);
    qx::ui::UITestDriver::tap(cell->btnLike.get());
    EXPECT_EQ(likes, c.taps) << c.name;
    EXPECT_EQ(cell->btnLike->isEnabled(), !c.liked) << c.name;
  }
  cell->removeFromSuperview();
}

TEST_F(AnswerCellTest, TitleCellUsesItsOwnIcon) {
  auto cell = std::make_shared<CellAnswerTitleCell>(qx::ui::TableViewCellStyle::Subtitle, "Cell_title");
  ASSERT_NE(cell->imageView(), nullptr);
  EXPECT_EQ(cell->imageView()->frame(), Rect(10, 6, 21, 21));
  EXPECT_EQ(cell->label()->frame(), Rect(41, 0, 120, 33));
}

struct Flipper : AKButtonDelegate {
  int calls = 0;
  void didSelectButtonControl(AKButton& b, const qx::ui::Touch&) override {
    ++calls;
    b.setIsOpen(!b.isOpen());
  }
};

// Declares that it does not want the callback, so the button has a delegate but nobody who changes
// its flag.
struct Silent : AKButtonDelegate {
  bool respondsToDidSelectButtonControl() const override { return false; }
};

TEST_F(AnswerCellTest, ArrowShowsWhatTheDelegateLeft) {
  auto button = std::make_shared<AKButton>(Rect(10, 200, 95, 30));
  host_->view()->addSubview(button);
  Flipper flip;
  button->setDelegate(&flip);
  struct Case {
    const char* name;
    int taps;
    bool open;
  };
  // The two taps follow each other with no time passing between them, so the second arrives while
  // the arrow is still turning; the arrow must end at the final flag, closed.
  const Case kCases[] = {{"one tap opens", 1, true}, {"two quick taps end closed", 2, false}};
  for (const Case& c : kCases) {
    button->setAKButtonStatus(false);
    flip.calls = 0;
    for (int i = 0; i < c.taps; ++i) {
      qx::ui::View* hit = qx::ui::UITestDriver::tap(button.get());
      EXPECT_EQ(hit, button.get()) << c.name << ": " << (hit ? hit->className() : "nothing");
    }
    // The transform is read after the full turn, when the animation has reached its end value.
    qx::ui::UITestDriver::advance(AKButton::kTurnDuration);
    EXPECT_EQ(flip.calls, c.taps) << c.name;
    EXPECT_EQ(button->isOpen(), c.open) << c.name;
    EXPECT_EQ(button->arrows()->transform().isIdentity(), !c.open) << c.name;
  }
  Silent silent;
  button->setDelegate(&silent);
  button->setAKButtonStatus(true);
  qx::ui::UITestDriver::tap(button.get());
  EXPECT_TRUE(button->isOpen()) << "the button never changes the flag itself";
  EXPECT_FALSE(button->arrows()->transform().isIdentity());
  // Both delegates are locals declared after the button and are destroyed before it, so the
  // pointer is cleared while they still exist.
  button->setDelegate(nullptr);
  button->removeFromSuperview();
}

}  // namespace
