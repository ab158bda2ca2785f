// Cell backgrounds: each setter installs a white background and a light-grey selected
// background built over the same rectangles.
#include "iphone/Classes/Common/UITableViewCellHelpper.h"

#include "platform/ui/controllers/tableview.h"

using namespace qx::ui;

namespace {

// Gives rows their grey lines with no drawing code: a clipping view holds a bordered view, and the
// rectangles are chosen so that unwanted edges fall outside the clip. The section functions pick a
// setter by the row's place, and each setter hands its two rectangles to Install, which puts the
// finished backgrounds on the cell.
const Color kLine = Color::rgb255(222, 222, 222, 1.0);

void Install(TableViewCell& cell, const Rect& frame, const Rect& border, bool isRadius,
             bool separator = false) {
  auto back = backViewFrame(frame, border, Color::whiteColor(), isRadius);
  if (separator) back = addSeparator(cell, back);
  // The separator goes on the normal background only; the selected one is a second view of the
  // same geometry, because a view can have just one parent.
  cell.setBackgroundView(back);
  cell.setSelectedBackgroundView(backViewFrame(frame, border, Color::white(0.8, 0.8), isRadius));
  cell.setBackgroundColor(Color::clear());
}

// The single test comes before the index tests, so a lone row gets both its lines. With count 3,
// index 0 is top, 1 middle and 2 bottom; an index outside the section, such as 5, falls through to
// middle.
template <class Single, class Top, class Middle, class Bottom>
void ByPlace(TableViewCell& cell, int count, int index, double h, Single single, Top top,
             Middle middle, Bottom bottom) {
  if (count < 1) return;
  if (count == 1) single(cell, h);
  else if (index == 0) top(cell, h);
  else if (index == count - 1) bottom(cell, h);
  else middle(cell, h);
}

}  // namespace

std::shared_ptr<View> backViewFrame(const Rect& frame, const Rect& borderRect, const Color& fill,
                                    bool isRadius) {
  auto outer = View::make<View>(frame);
  outer->setBackgroundColor(fill);
  outer->setClipsToBounds(true);
  auto inner = View::make<View>(borderRect);
  inner->setBackgroundColor(Color::clear());
  inner->setBorderWidth(0.7);
  inner->setBorderColor(kLine);
  inner->setAutoresizingMask(AutoresizingNone);  // stays where it was put when the outer resizes
  if (isRadius) {
    inner->setCornerRadius(0);
    inner->setClipsToBounds(true);
  }
  outer->addSubview(inner);
  return outer;
}

std::shared_ptr<View> addSeparator(TableViewCell& cell, std::shared_ptr<View> view) {
  // The width is the cell's at the time of the call, so the cell should have its final width by
  // then.
  auto line = View::make<View>(Rect(0, 0, cell.frame().width(), 0.7));
  line->setBackgroundColor(kLine);
  view->addSubview(line);
  return view;
}

// The border spans x -10 to 330 and ends 10 points below the row, so the 320-point clip leaves
// just the top line: at h 44 its lower edge lies at 54.
void setTop(TableViewCell& c, double h) { Install(c, Rect(0, 0, 320, h), Rect(-10, 0, 340, h + 10), false); }
void setMiddle(TableViewCell& c, double h) { Install(c, Rect(0, 0, 320, h), Rect(-10, 0, 340, h + 10), false); }
// Here the border ends at h, so the lower line shows as well and closes the section.
void setButtom(TableViewCell& c, double h) { Install(c, Rect(0, 0, 320, h), Rect(-10, 0, 340, h), false); }
void setSingle(TableViewCell& c, double h) { Install(c, Rect(-10, 0, 340, h), Rect(-10, 0, 340, h), false); }
// The border is as wide as the clip, so the side lines show; the lower one is still cut off.
void setTopRound(TableViewCell& c, double h) { Install(c, Rect(0, 0, 300, h), Rect(0, 0, 300, h + 10), true); }
void setMiddleRound(TableViewCell& c, double h) { Install(c, Rect(0, 0, 300, h), Rect(0, 0, 300, h + 10), false); }
void setButtomRound(TableViewCell& c, double h) {
  // The border runs from -10 to h, which hides its top edge; the separator supplies that line
  // instead.
  Install(c, Rect(0, 0, 300, h), Rect(0, -10, 300, h + 10), true, true);
}
void setSingleRound(TableViewCell& c, double h) { Install(c, Rect(0, 0, 300, h), Rect(0, 0, 300, h), true); }

void setSection(TableViewCell& cell, int count, int index, double height) {
  ByPlace(cell, count, index, height, setSingle, setTop, setMiddle, setButtom);
}

void setRoundSection(TableViewCell& cell, int count, int index, double height) {
  ByPlace(cell, count, index, height, setSingleRound, setTopRound, setMiddleRound, setButtomRound);
}
