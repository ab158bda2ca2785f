// View frame helpers and the view-tree dump.
#include "iphone/Classes/Common/UIViewFrame.h"

#include <cstdio>

#include "libs/tools/qxlogger.h"
#include "platform/ui/view.h"

using qx::ui::Point;
using qx::ui::Rect;
using qx::ui::View;

namespace {
// Changes a view's frame by reading it whole, editing the named parts and writing it back once, so
// the other parts keep their values and a two-part change reaches setFrame a single time. The tree
// dump is separate: it walks the subviews depth first, parent before children, into one string
// that can be returned or logged.
template <class F>
void EditFrame(View& v, F change) {
  Rect f = v.frame();
  change(f);
  v.setFrame(f);
}
}  // namespace

void setFrameX(View& v, double x) { EditFrame(v, [&](Rect& f) { f.origin.x = x; }); }
void setFrameY(View& v, double y) { EditFrame(v, [&](Rect& f) { f.origin.y = y; }); }
void setFrameWidth(View& v, double w) { EditFrame(v, [&](Rect& f) { f.size.width = w; }); }
void setFrameHeight(View& v, double h) { EditFrame(v, [&](Rect& f) { f.size.height = h; }); }
void setFrameYHeight(View& v, double y, double h) {
  EditFrame(v, [&](Rect& f) { f.origin.y = y; f.size.height = h; });
}
void setFrameYWidth(View& v, double y, double w) {
  EditFrame(v, [&](Rect& f) { f.origin.y = y; f.size.width = w; });
}
void setFrameXWidth(View& v, double x, double w) {
  EditFrame(v, [&](Rect& f) { f.origin.x = x; f.size.width = w; });
}
// Moves the view without resizing it; the other coordinate is read back from the current centre.
void setCenterX(View& v, double x) { v.setCenter(Point(x, v.center().y)); }
void setCenterY(View& v, double y) { v.setCenter(Point(v.center().x, y)); }

void dumpView(const View& v, int indent, std::string* into) {
  // At indent 2 the line begins "----[ 2] ", followed by the class name.
  for (int i = 0; i < indent; ++i) into->append("--");
  // Sixteen bytes hold the brackets, the space and the longest int.
  char level[16];
  std::snprintf(level, sizeof level, "[%2d] ", indent);
  into->append(level).append(v.className()).append("\n");
  // Appends to the same string, which is not cleared first and must not be null.
  for (const auto& sub : v.subviews()) dumpView(*sub, indent + 1, into);
}

std::string displayViews(const View& v) {
  std::string out;
  dumpView(v, 0, &out);
  return out;
}

void logViewTree(const View& v) { IPHLog("The view tree:%s", displayViews(v).c_str()); }
