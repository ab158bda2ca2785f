// Flat grouped look for any table cell (the IM screens): a white background with thin grey
// lines drawn by the row's place in its section (single, top, middle, bottom), full width or
// inset. The lines come from a bordered rectangle clipped by the background's bounds.
#pragma once
#include <memory>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace qx::ui { class TableViewCell; class View; }

/// Full-width backgrounds by place: count < 1 does nothing, 1 single, else top/middle/bottom.
void setSection(qx::ui::TableViewCell& cell, int count, int index, double height);
/// The inset (300-point) variants by place.
void setRoundSection(qx::ui::TableViewCell& cell, int count, int index, double height);
void setTop(qx::ui::TableViewCell& cell, double height);
void setMiddle(qx::ui::TableViewCell& cell, double height);
void setButtom(qx::ui::TableViewCell& cell, double height);
void setSingle(qx::ui::TableViewCell& cell, double height);
void setTopRound(qx::ui::TableViewCell& cell, double height);
void setMiddleRound(qx::ui::TableViewCell& cell, double height);
void setButtomRound(qx::ui::TableViewCell& cell, double height);
void setSingleRound(qx::ui::TableViewCell& cell, double height);
/// A clipping view of `frame` filled with `fill`, holding a clear view at `borderRect` whose
/// 0.7-point border is (222, 222, 222); `isRadius` gives the inner view corner radius 0 and
/// masking.
std::shared_ptr<qx::ui::View> backViewFrame(const qx::ui::Rect& frame, const qx::ui::Rect& borderRect,
                                            const qx::ui::Color& fill, bool isRadius);
/// Adds a 0.7-point grey line across the top of `view` (as wide as the cell); answers `view`.
std::shared_ptr<qx::ui::View> addSeparator(qx::ui::TableViewCell& cell, std::shared_ptr<qx::ui::View> view);
