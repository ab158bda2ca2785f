// Chapter layout: sizes of images and drawings, the view-box transform that fits a drawing into
// its box, and the borders, fills and text lines collected per page for the page builder.
//
// Pixel sizes come from the headers of downloaded images, so they are capped (a setting, 16,384
// px a side by default) and multiplied in 64 bits: an image that claims more is laid out at the
// cap, never at its claimed size.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/EKCrossPageGraphs.h"
#include "engine/epub/EKLayoutState.h"

#include <algorithm>
#include <cmath>

namespace {

// Smallest drawing side that CalculateGraphTransForm divides by; anything below it counts as
// empty.
constexpr double kSizeEps = 0.0001;

// Converts a pixel length to whole pixels by dropping the fraction. Zero, negative, NaN and
// infinite input all give 0, which the callers treat as "no size"; finite values stop at 1e15, so
// the cast stays within 64 bits.
long ClampLong(double v) {
  if (!std::isfinite(v) || v <= 0) return 0;
  return v >= 1e15 ? static_cast<long>(1e15) : static_cast<long>(v);
}

}  // namespace

// Takes each side from the style or the image's own attributes and fills a missing one from the
// pixel size. `natural` tells the caller that at least one side was not given, so the ratio should
// be kept when shrinking. False means that no side was given and no pixel size was available.
bool CEKLayoutProcessor::GetImageSize(const __EKHTMLPIECEIMAGEINFO* image,
                                      const __EKCSSSTYLE* style, long& width, long& height,
                                      bool& natural, long availWidth, long availHeight) {
  width = height = 0;
  natural = false;
  if (!image) return false;
  bool result = false;
  // The two axes are chosen separately: a style width beats the image's own width, and the height
  // may still come from the other source.
  const __EKCSSDVALUE* cw = style && style->box && style->box->width.unit > EK_UNIT_NOLENGTH
                                ? &style->box->width
                                : (image->width.unit > EK_UNIT_NOLENGTH ? &image->width : nullptr);
  const __EKCSSDVALUE* ch = style && style->box && style->box->height.unit > EK_UNIT_NOLENGTH
                                ? &style->box->height
                                : (image->height.unit > EK_UNIT_NOLENGTH ? &image->height
                                                                        : nullptr);
  if (cw) width = ClampLong(CSSValue2Piexl(*cw, static_cast<double>(availWidth), style));
  if (ch) height = ClampLong(CSSValue2Piexl(*ch, static_cast<double>(availHeight), style));
  // Stays true even when the length resolves to 0; such a side is then filled from the pixels like
  // a missing one.
  if (cw || ch) result = true;
  if (width > 0 && height > 0) return true;
  natural = true;
  long nw = 0, nh = 0;
  // Without pixel data a single given side is returned as it is and the other stays 0;
  // AdjustImageSize turns that into a 1 x 1 box.
  if (!m_pParams->callback->GetImagePixel(image->imageId, nw, nh) || nw < 1 || nh < 1) {
    return result;
  }
  long long pw = nw, ph = nh;
  const long long cap = std::max(1L, m_pParams->param.maxImagePixels);
  if (pw > cap || ph > cap) {
    // The longer side at the cap, the other in proportion.
    if (pw >= ph) {
      // The shorter side must be computed before the longer one is overwritten. With a cap of
      // 16384, 32768 x 8192 becomes 16384 x 4096. The floor of 1 keeps a very thin image from
      // vanishing.
      ph = std::max(1LL, ph * cap / pw);
      pw = cap;
    } else {
      pw = std::max(1LL, pw * cap / ph);
      ph = cap;
    }
  }
  const double zoom = m_pParams->param.zoom > 0 ? m_pParams->param.zoom : 1.0;
  // A small zoom could truncate a side to 0, and both sides serve as divisors below, hence the
  // floor of 1.
  pw = std::max(1L, ClampLong(static_cast<double>(pw) * zoom));
  ph = std::max(1L, ClampLong(static_cast<double>(ph) * zoom));
  if (width <= 0 && height <= 0) {
    width = static_cast<long>(pw);
    height = static_cast<long>(ph);
  } else if (width <= 0) {
    // A style side may be up to 1e15 px: its product with the pixels overflows 64 bits.
    width = ClampLong(static_cast<double>(pw) * static_cast<double>(height) /
                      static_cast<double>(ph));
  } else {
    // Given a width of 300 and an image of 600 x 400, the height becomes 400 * 300 / 600 = 200.
    height = ClampLong(static_cast<double>(ph) * static_cast<double>(width) /
                       static_cast<double>(pw));
  }
  return true;
}

// Registers the image with the chapter, then fits its size into the available area. For a non-null
// image the result is at least 1 x 1, and neither side exceeds an available side of 1 or more; a
// null image gives 0 x 0 and registers nothing.
void CEKLayoutProcessor::AdjustImageSize(const __EKHTMLPIECEIMAGEINFO* image,
                                         const __EKCSSSTYLE* style, long& width, long& height,
                                         long availWidth, long availHeight) {
  width = height = 0;
  if (!image) return;
  m_pParams->callback->AddImage(m_lCurrentChapter, image->path.GetBufferOrNull(), image->imageId);
  bool natural = false;
  GetImageSize(image, style, width, height, natural, availWidth, availHeight);
  if (width < 1 || height < 1 || availWidth < 1 || availHeight < 1) {
    width = height = 1;
    return;
  }
  if (width <= availWidth && height <= availHeight) return;
  // In doubles: sides reach 1e15 px, pages need not be small, and the products would wrap.
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  const double aw = static_cast<double>(availWidth), ah = static_cast<double>(availHeight);
  // Both sides were given explicitly, so each is cut on its own and the ratio may change: 800 x
  // 300 in 400 x 600 becomes 400 x 300.
  if (!natural) {
    width = std::min(width, availWidth);
    height = std::min(height, availHeight);
  } else if (ah < h && (aw >= w || aw * h >= ah * w)) {
    width = std::max(1L, ClampLong(ah * w / h));
    height = availHeight;
  } else {
    width = availWidth;
    height = std::max(1L, ClampLong(aw * h / w));
  }
}

// Resolves the drawing's size from its own lengths, fills missing sides from the view box's ratio,
// and fits the result into the available area. It also stores the draw box that
// CalculateGraphTransForm reads, so it has to run first for a graph.
void CEKLayoutProcessor::AdjustGraphSize(const __EKGRAPHCONTENT* graph, long& width,
                                         long& height, long availWidth, long availHeight,
                                         const __EKCSSSTYLE* style) {
  width = height = 0;
  if (!graph) return;
  const double fs = GetCurFontSize(style);
  // Returns 0 for an absent length and for anything under 1 px, so both are treated as missing
  // below. Relative units are resolved here: em and ex against the font size, % against the given
  // base, and other units as plain pixels.
  auto length = [&](const __EKCSSDVALUE& v, long base) -> long {
    if (v.unit <= EK_UNIT_NOLENGTH) return 0;
    double px = 0;
    if (!CSSValue2PiexlBasic(v, px)) {
      if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) px = v.value * fs;
      else if (v.unit == EK_UNIT_PERCENT) px = v.value * static_cast<double>(base) / 100.0;
      else px = v.value;
    }
    return px < 1 ? 0 : ClampLong(px);
  };
  long w = length(graph->width, availWidth);
  long h = length(graph->height, availHeight);
  // The drawing box is the layout's record of the graph: set here, read by the page builder.
  __DK_BOX& drawBox = const_cast<__EKGRAPHCONTENT*>(graph)->drawBox;
  // Without a view box the drawing's coordinates span the available area, which then also supplies
  // the default size.
  drawBox = graph->viewBox ? graph->viewBox->box
                           : __DK_BOX{0, 0, static_cast<double>(availWidth),
                                      static_cast<double>(availHeight)};
  // The absolute difference accepts a box whose corners are swapped.
  const long long dw = ClampLong(std::fabs(drawBox.x1 - drawBox.x0));
  const long long dh = ClampLong(std::fabs(drawBox.y1 - drawBox.y0));
  // Must be noted before the missing sides are filled in: a derived side means the ratio is kept
  // when the drawing is shrunk.
  const bool proportional = w < 1 || h < 1;
  if (w < 1 && h < 1) {
    w = static_cast<long>(dw);
    h = static_cast<long>(dh);
  } else if (w < 1) {
    // A height of 50 with a 200 x 100 view box gives a width of 50 * 200 / 100 = 100. An empty
    // view box side gives 0 and ends in the 1 x 1 fallback.
    w = dh > 0 ? static_cast<long>(h * dw / dh) : 0;
  } else if (h < 1) {
    h = dw > 0 ? static_cast<long>(w * dh / dw) : 0;
  }
  if (w < 1 || h < 1 || availWidth < 1 || availHeight < 1) {
    w = h = 1;
  } else if (w > availWidth || h > availHeight) {
    const long long ww = w, hh = h, aw = availWidth, ah = availHeight;
    if (!proportional) {
      w = std::min(w, availWidth);
      h = std::min(h, availHeight);
    } else if (ah >= hh || (aw < ww && aw * hh < ah * ww)) {
      h = static_cast<long>(std::max(1LL, aw * hh / ww));
      w = availWidth;
    } else {
      w = static_cast<long>(std::max(1LL, ah * ww / hh));
      h = availHeight;
    }
  }
  width = w;
  height = h;
  // The sizes computed here are dropped; the call matters because it registers each embedded image
  // with the chapter.
  for (const std::unique_ptr<__EKHTMLPIECEIMAGEINFO>& image : graph->images) {
    long iw = 0, ih = 0;
    AdjustImageSize(image.get(), nullptr, iw, ih, width, height);
  }
}

// Finds the scale and offset that place the draw box in `box`, a point p landing at scale * p +
// offset. dx and dy are written only when there is a view box and the draw box is not empty, so
// the caller must set them beforehand.
void CEKLayoutProcessor::CalculateGraphTransForm(const __EKGRAPHCONTENT* graph,
                                                 const __DK_BOX& box, double& scale, double& dx,
                                                 double& dy) {
  scale = 1;
  if (!graph) return;
  const __DK_BOX& db = graph->drawBox;
  const double bw = std::fabs(box.x1 - box.x0), bh = std::fabs(box.y1 - box.y0);
  const double vw = std::fabs(db.x1 - db.x0), vh = std::fabs(db.y1 - db.y0);
  if (vw < kSizeEps || vh < kSizeEps) return;
  const __EKGRAPHVIEWBOX* vb = graph->viewBox.get();
  // Slice takes the larger ratio and covers the box, overflowing on one axis; otherwise the whole
  // drawing fits inside. A 100 x 100 drawing in a 200 x 100 box scales by 2 or by 1.
  scale = vb && vb->slice ? std::max(bw / vw, bh / vh) : std::min(bw / vw, bh / vh);
  if (!vb) return;
  // Alignment 1 joins the start edges, 3 the end edges, and other values centre. With box 0..200,
  // drawing 0..100 and scale 1, the offsets are 0, 100 and 50.
  auto offset = [&](long align, double b0, double b1, double d0, double d1) {
    if (align == 1) return b0 - scale * d0;
    if (align == 3) return b1 - scale * d1;
    return (b0 + b1 - scale * (d0 + d1)) / 2;
  };
  dx = offset(vb->alignX, box.x0, box.x1, db.x0, db.x1);
  dy = offset(vb->alignY, box.y0, box.y1, db.y0, db.y1);
}

// Translates a border's style keyword and width into a line style number and a width. Keywords 7
// to 10 are drawn like 5 (solid), and those without a case give 0.
void CEKLayoutProcessor::GetBorderLineInfo(const __EKCSSBORDERINFO& border, int& lineStyle,
                                           double& width) {
  switch (border.lineStyle) {
    case 3: lineStyle = 2; break;
    case 4: lineStyle = 3; break;
    case 6: lineStyle = 4; break;
    case 5:
    case 7:
    case 8:
    case 9:
    case 10: lineStyle = 1; break;
    default: lineStyle = 0; break;
  }
  width = 0;
  switch (border.widthKind) {
    case 1: {
      const __EKCSSDVALUE& v = border.width;
      double px = 0;
      if (CSSValue2PiexlBasic(v, px)) {
        width = px;
      } else if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) {
        // No element style is passed in, so em and ex are not measured against the bordered
        // element's own font size.
        width = v.value * GetCurFontSize(nullptr);
      } else if (v.unit == EK_UNIT_PERCENT) {
        width = v.value / 100.0;
      } else {
        width = v.value;
      }
      break;
    }
    case 2: width = 1.0; break;
    case 3: width = 1.5; break;
    case 4: width = 2.0; break;
    default: break;
  }
}

// --- Borders, fills and decorations -----------------------------------------------------------

__EKCROSSPAGEGRAPHS& CEKLayoutProcessor::CrossPageGraphs() {
  // The callback's store for the current chapter takes precedence; the processor's own one is
  // created on first need and then reused.
  if (__EKCROSSPAGEGRAPHS* g = m_pParams->callback->GetCrossPageGraphs(m_lCurrentChapter)) {
    return *g;
  }
  if (!m_ownGraphs) m_ownGraphs = std::make_unique<__EKCROSSPAGEGRAPHS>();
  return *m_ownGraphs;
}

void CEKLayoutProcessor::ClearCrossPageGraphs(__EKCROSSPAGEGRAPHS& graphs) {
  for (int layer = 0; layer < 2; ++layer) {
    graphs.borders[layer].clear();
    graphs.fills[layer].clear();
  }
}

// Records a box's borders and background for each page it touches, on the block or inline layer. A
// box on pages 3 to 5 runs from its top to the content bottom on page 3, over the full content
// height on page 4, and from the top margin to its bottom on page 5.
void CEKLayoutProcessor::PageAddBoxPath(const __EKCROSSPAGEBOX& box, const __EKCSSSTYLE* style,
                                        bool inlineLayer) {
  // Pages count from 1, and a measuring pass must leave no graphics behind.
  if (box.startPage < 1 || box.endPage < box.startPage || !style || m_bMeasureOnly ||
      !m_pCurrentLayout) {
    return;
  }
  const __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  const int layer = inlineLayer ? __EKCROSSPAGEGRAPHS::kInlineLayer
                                : __EKCROSSPAGEGRAPHS::kBlockLayer;
  const bool fill = style->background && style->background->color.kind != EK_COLOR_NONE &&
                    style->background->color.kind != EK_COLOR_TRANSPARENT;
  bool drawn[4] = {false, false, false, false};
  bool any = false;
  for (int i = 0; i < 4 && style->border; ++i) {
    // Line styles below 3 draw nothing; 3 is also the lowest that GetBorderLineInfo maps to a
    // line.
    drawn[i] = style->border[i].lineStyle >= 3;
    any = any || drawn[i];
  }
  if (!any && !fill) return;
  __EKCROSSPAGEGRAPHS& graphs = CrossPageGraphs();
  const EKBorderInfoLess less;
  for (long page = box.startPage; page <= box.endPage; ++page) {
    __EKBORDERLINE extent;
    extent.x0 = box.x0;
    extent.x1 = box.x1;
    extent.top = page == box.startPage ? box.top : cl->marginTop;
    extent.bottom = page == box.endPage ? box.bottom : cl->marginTop + cl->contentHeight;
    // Sides of one look share one outline per page.
    const __EKCSSBORDERINFO* looks[4] = {nullptr, nullptr, nullptr, nullptr};
    __EKBORDERLINE lines[4];
    int count = 0;
    for (int side = 0; side < 4; ++side) {
      if (!drawn[side]) continue;
      // A box split over pages stays open at the break: its top is drawn only on the first page
      // and its bottom only on the last, while left and right appear on each.
      if (side == EK_SIDE_TOP && page != box.startPage) continue;
      if (side == EK_SIDE_BOTTOM && page != box.endPage) continue;
      const __EKCSSBORDERINFO& look = style->border[side];
      // Two looks are equal when neither sorts before the other. Four identical sides thus end as
      // one outline with four flags, while a differing left side makes two outlines.
      int at = 0;
      while (at < count && (less(*looks[at], look) || less(look, *looks[at]))) ++at;
      if (at == count) {
        looks[count] = &look;
        lines[count++] = extent;
      }
      __EKBORDERLINE& l = lines[at];
      if (side == EK_SIDE_LEFT) l.left = 1;
      if (side == EK_SIDE_TOP) l.topSide = 1;
      if (side == EK_SIDE_RIGHT) l.right = 1;
      if (side == EK_SIDE_BOTTOM) l.bottomSide = 1;
    }
    for (int i = 0; i < count; ++i) {
      graphs.borders[layer][*looks[i]][static_cast<unsigned>(page)].push_back(lines[i]);
    }
    if (fill) {
      const __EKCOLORINFO& c = style->background->color;
      EKBGFILL f;
      f.x0 = extent.x0;
      f.top = extent.top;
      f.x1 = extent.x1;
      f.bottom = extent.bottom;
      // The fill's colour array is ordered kind, alpha, red, green, blue.
      const int color[5] = {c.kind, c.alpha, c.red, c.green, c.blue};
      std::copy(color, color + 5, f.color);
      graphs.fills[layer][static_cast<unsigned>(page)].push_back(f);
    }
  }
}

// Records what is drawn around one run on a single page: flag 4 asks for text lines, flags 1 and 2
// for the run's border and background.
void CEKLayoutProcessor::AddDecoration(const __EKCSSSTYLE* style, int flags, const __DK_BOX& run,
                                       double flowWidth, long page) {
  if (!style || m_bMeasureOnly || page < 1) return;
  if ((flags & 4) && style->text) {
    const int d = style->text->decoration;
    // Text lines are stored as borders of a made-up thin solid look, so they share the border
    // maps. The colour is the font's when it is set.
    __EKCSSBORDERINFO look;
    look.widthKind = 2;  // thin
    look.lineStyle = 5;  // solid
    look.color.kind = EK_COLOR_NONE;
    if (style->font && style->font->color.IsSet()) look.color = style->font->color;
    __EKBORDERLINE line;
    line.x0 = run.x0;
    line.top = run.y0;
    line.x1 = run.x1;
    line.bottom = run.y1;
    // Decoration bit 1 becomes a line at the bottom of the run, bit 4 one at the top and bit 8 one
    // through the middle; they can be combined.
    line.bottomSide = (d & 1) ? 1 : 0;
    line.topSide = (d & 4) ? 1 : 0;
    line.middle = (d & 8) ? 1 : 0;
    if (line.bottomSide || line.topSide || line.middle) {
      CrossPageGraphs()
          .borders[__EKCROSSPAGEGRAPHS::kInlineLayer][look][static_cast<unsigned>(page)]
          .push_back(line);
    }
  }
  if (flags & 3) {
    // A copy, so the margins move only the box and not the run passed in.
    __DK_BOX b = run;
    if (style->margin) {
      const double fs = GetCurFontSize(style);
      double m[4];
      for (int i = 0; i < 4; ++i) {
        const __EKCSSDVALUE& v = style->margin[i];
        // Percentages refer to the flow width on all four sides, top and bottom included.
        if (v.unit == EK_UNIT_PERCENT) m[i] = v.value * flowWidth / 100.0;
        else if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) m[i] = v.value * fs;
        else m[i] = CSSValue2Piexl(v, flowWidth, style);
      }
      // Negative margins pull the box outwards over its neighbours.
      if (m[EK_SIDE_LEFT] < 0) b.x0 += m[EK_SIDE_LEFT];
      // Subtracting a negative margin widens the box: -5 moves a right edge from 200 to 205.
      // Positive margins leave the box as it is.
      if (m[EK_SIDE_RIGHT] < 0) b.x1 -= m[EK_SIDE_RIGHT];
      if (m[EK_SIDE_TOP] < 0) b.y0 += m[EK_SIDE_TOP];
      if (m[EK_SIDE_BOTTOM] < 0) b.y1 -= m[EK_SIDE_BOTTOM];
    }
    __EKCROSSPAGEBOX box;
    box.x0 = b.x0;
    box.x1 = b.x1;
    // Starting and ending on the same page lets PageAddBoxPath draw both the top and the bottom
    // side.
    box.startPage = box.endPage = page;
    box.top = b.y0;
    box.bottom = b.y1;
    PageAddBoxPath(box, style, true);
  }
}
