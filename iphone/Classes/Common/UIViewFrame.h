// View frame helpers: change one or two components of a view's frame or centre in one call,
// and the indented one-line-per-view dump of a view tree used in logs.
#pragma once
#include <string>

namespace qx::ui { class View; }

void setFrameX(qx::ui::View& v, double x);
void setFrameY(qx::ui::View& v, double y);
void setFrameWidth(qx::ui::View& v, double w);
void setFrameHeight(qx::ui::View& v, double h);
void setFrameYHeight(qx::ui::View& v, double y, double h);
void setFrameYWidth(qx::ui::View& v, double y, double w);
void setFrameXWidth(qx::ui::View& v, double x, double w);
void setCenterX(qx::ui::View& v, double x);
void setCenterY(qx::ui::View& v, double y);

/// Appends the tree from `v` down: per view, "--" once per level, then "[%2d] <class>\n".
void dumpView(const qx::ui::View& v, int indent, std::string* into);
/// The dump of `v` from level 0.
std::string displayViews(const qx::ui::View& v);
/// Writes "The view tree:" and the dump to the console log.
void logViewTree(const qx::ui::View& v);
