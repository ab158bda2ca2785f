// Chapter layout of floats: blocks, images and floated inline elements laid out in a flow of
// their own at one side, and the area the following text of the main flow wraps around.
//
// Design note. A float is laid out at once, from the main flow's position, in a flow whose
// extent is the main flow's; the main flow then keeps one pending float (its side, inner edge
// and bottom). Before each engine run the float area still beside the current y is handed to
// the content block provider, which reserves it before the run's first piece. A float that
// leaves less than a font size of text beside it, or whose width inside a narrower block falls
// below two default font sizes, is dropped: the flow moves below it, so text never runs through
// a float.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/EKLayoutState.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFloatEps = 0.0001;
constexpr int kFloatLeft = 7, kFloatRight = 8;
constexpr double kMinSideGap = 10;  // px a float keeps from the text beside it

int FloatSide(const __EKCSSSTYLE* s) {
  if (!s || !s->box) return 0;
  return s->box->floatKind == kFloatLeft || s->box->floatKind == kFloatRight ? s->box->floatKind
                                                                              : 0;
}

}  // namespace

void CEKLayoutProcessor::DropFloat(__EKPAGELAYOUTDATA& flow) {
  const __EKFLOATDATA* f = flow.pendingFloat.get();
  if (!f) return;
  if (f->page > flow.page) {
    flow.page = f->page;
    flow.y = f->bottom;
    flow.carriedMargin = 0;
    flow.pageHasContent = true;
  } else if (f->page == flow.page && f->bottom > flow.y) {
    flow.y = f->bottom;
    flow.carriedMargin = 0;
  }
  flow.pendingFloat.reset();
}

std::unique_ptr<__EKPAGELAYOUTDATA> CEKLayoutProcessor::CreateLayoutForFloatBlock(
    __EKPAGELAYOUTDATA& flow, bool rightSide) {
  if (flow.pendingFloat && flow.pendingFloat->rightSide != rightSide) {
    ProcessPiecesInBlock(flow, false);
    DropFloat(flow);
  }
  auto f = std::make_unique<__EKPAGELAYOUTDATA>();
  f->page = flow.page;
  f->y = flow.y;
  f->x0 = flow.x0;
  f->x1 = flow.x1;
  f->announcedPage = flow.announcedPage;
  f->recordFirst = true;
  if (const __EKFLOATDATA* p = flow.pendingFloat.get()) {
    // A second float on the same side stands beside the first.
    if (p->rightSide) {
      f->x0 = std::min(f->x0, p->edge);
      f->x1 = std::min(f->x1, p->edge);
    } else {
      f->x0 = std::max(f->x0, p->edge);
      f->x1 = std::max(f->x1, p->edge);
    }
  }
  return f;
}

void CEKLayoutProcessor::ProcessFloatData(__EKPAGELAYOUTDATA& flow,
                                          const __EKPAGELAYOUTDATA& floatFlow, double outerWidth,
                                          bool rightSide, const __EKCSSSTYLE* style) {
  if (!flow.pendingFloat) flow.pendingFloat = std::make_unique<__EKFLOATDATA>();
  __EKFLOATDATA& f = *flow.pendingFloat;
  f.rightSide = rightSide;
  if (floatFlow.page > f.page || (floatFlow.page == f.page && floatFlow.y >= f.bottom)) {
    f.page = floatFlow.page;
    f.bottom = floatFlow.y;
  }
  if (rightSide) {
    f.edge = flow.x1 - outerWidth;
    f.width = f.edge - flow.x0;
  } else {
    f.edge = flow.x0 + outerWidth;
    f.width = flow.x1 - f.edge;
  }
  if (f.width < GetCurFontSize(style)) {
    DropFloat(flow);
    return;
  }
  if (floatFlow.firstSet && floatFlow.firstPage > flow.page) {
    flow.page = floatFlow.firstPage;
    flow.y = floatFlow.firstY;
    flow.carriedMargin = 0;
    Normalise(flow, false);
  }
}

bool CEKLayoutProcessor::TryGetCurrentFloatBox(__EKPAGELAYOUTDATA& flow) {
  __EKFLOATDATA* f = flow.pendingFloat.get();
  if (!f) return false;
  const double inside = f->rightSide ? flow.x1 - f->edge : f->edge - flow.x0;
  if (f->page < flow.page || (f->page == flow.page && f->bottom <= flow.y + kFloatEps)) {
    flow.pendingFloat.reset();  // already passed
    return false;
  }
  if (inside < 2 * GetCurFontSize(nullptr)) {
    DropFloat(flow);
    return false;
  }
  f->width = inside;
  f->height = f->bottom - flow.y +
              static_cast<double>(f->page - flow.page) * m_pCurrentLayout->contentHeight;
  if (f->height < 1) f->height = 0;
  return f->height > 0;
}

long CEKLayoutProcessor::CheckAndSaveFloatBlock(const __EKHTMLBLOCKINFO* parent, long index,
                                                __EKPAGELAYOUTDATA& flow,
                                                const __EKHTMLPIECE* piece) {
  const __EKCSSSTYLE* s = piece ? piece->style : nullptr;
  const int side = FloatSide(s);
  if (!side) return index;
  const bool right = side == kFloatRight;
  const __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  double x0 = cl->marginLeft, x1 = (cl->pageBox.x1 - cl->pageBox.x0) - cl->marginRight;
  if (parent) {
    x0 = parent->box.x0;
    x1 = parent->box.x1;
    const double l = parent->padding[EK_SIDE_LEFT], r = parent->padding[EK_SIDE_RIGHT];
    if (x1 - x0 > kFloatEps && x1 - (x0 + l) > kFloatEps) x0 += l;
    if (x1 - x0 > kFloatEps && (x1 - r) - x0 > kFloatEps) x1 -= r;
  }
  const double avail = x1 - x0;
  double width = 0;
  const bool automatic = s->box->width.unit <= EK_UNIT_NOLENGTH;
  if (!automatic) {
    width = CSSValue2Piexl(s->box->width, avail, s);
    if (!(width >= 1) || width >= avail - kFloatEps) return index;
  }
  double gap = 0;
  if (s->margin) {
    const __EKCSSDVALUE& m = s->margin[right ? EK_SIDE_LEFT : EK_SIDE_RIGHT];
    gap = m.unit == EK_UNIT_PERCENT ? m.value * (flow.x1 - flow.x0) / 100.0
                                    : CSSValue2Piexl(m, flow.x1 - flow.x0, s);
  }
  if (!std::isfinite(gap)) gap = 0;

  // The block's pieces up to the end that closes it.
  const std::vector<__EKHTMLPIECE*>& pieces = cl->pieces;
  const long n = static_cast<long>(pieces.size());
  std::vector<__EKHTMLPIECE*> collected;
  long last = index, depth = 0;
  bool onlyImages = true;
  double widest = 0;
  for (long i = index; i < n; ++i) {
    __EKHTMLPIECE* p = pieces[static_cast<size_t>(i)];
    last = i;
    if (!p) continue;
    collected.push_back(p);
    if (p->type == EK_PIECE_BLOCK) {
      ++depth;
    } else if (p->type == EK_PIECE_BLOCKEND) {
      if (--depth <= 0) break;
    } else if (p->type == EK_PIECE_IMAGE) {
      const __EKHTMLCONTENT* c = p->Content();
      long iw = 0, ih = 0;
      bool natural = false;
      if (c && c->image) {
        GetImageSize(c->image.get(), p->style, iw, ih, natural, static_cast<long>(avail), 0);
      }
      widest = std::max(widest, static_cast<double>(iw));
    } else if (i != index) {
      onlyImages = false;
    }
  }
  if (automatic) {
    if (onlyImages) {
      if (widest >= avail) return index;
      width = widest;
    } else {
      width = avail;  // text: the float takes the width and the flow continues below it
    }
  }
  const double outer = width + std::max(gap, kMinSideGap);

  std::unique_ptr<__EKPAGELAYOUTDATA> floatFlow = CreateLayoutForFloatBlock(flow, right);
  if (parent) {
    floatFlow->blockStack.push_back(std::make_unique<__EKHTMLBLOCKINFO>(*parent));
    floatFlow->baseBlocks = 1;
  }
  long at = 0;
  CalcFixedLayoutInBox(collected, *floatFlow, at, false);
  flow.announcedPage = std::max(flow.announcedPage, floatFlow->announcedPage);
  ProcessFloatData(flow, *floatFlow, outer, right, s);
  return last;
}

bool CEKLayoutProcessor::CheckAndSaveFloatPicece(const __EKHTMLBLOCKINFO*,
                                                 __EKPAGELAYOUTDATA& flow, long& index) {
  const std::vector<__EKHTMLPIECE*>& pieces = m_pCurrentLayout->pieces;
  const long n = static_cast<long>(pieces.size());
  if (index < 0 || index >= n) return false;
  __EKHTMLPIECE* piece = pieces[static_cast<size_t>(index)];
  if (!piece || (piece->type != EK_PIECE_IMAGE && piece->type != EK_PIECE_FLOAT)) return false;
  const int side = FloatSide(piece->style);
  if (!side) return false;
  const bool right = side == kFloatRight;
  const __EKCSSSTYLE* s = piece->style;
  const double flowWidth = flow.x1 - flow.x0;

  // An inline element runs to the first end of a floated element.
  long last = index;
  if (piece->type == EK_PIECE_FLOAT) {
    for (last = index + 1; last < n; ++last) {
      const __EKHTMLPIECE* p = pieces[static_cast<size_t>(last)];
      if (p && p->type == EK_PIECE_FLOATEND) break;
    }
    if (last >= n) last = n - 1;
  }
  std::unique_ptr<__EKPAGELAYOUTDATA> floatFlow = CreateLayoutForFloatBlock(flow, right);
  long width = 0;
  if (piece->type == EK_PIECE_IMAGE) {
    const __EKHTMLCONTENT* c = piece->Content();
    long h = 0;
    AdjustImageSize(c ? c->image.get() : nullptr, s, width, h, static_cast<long>(flowWidth),
                    static_cast<long>(m_pCurrentLayout->contentHeight));
    floatFlow->pendingPieces.push_back(piece);
    if (right) floatFlow->x0 = std::max(floatFlow->x0, floatFlow->x1 - width);
    else floatFlow->x1 = std::min(floatFlow->x1, floatFlow->x0 + width);
    if (floatFlow->x1 - floatFlow->x0 < 1) floatFlow->x1 = floatFlow->x0 + 1;
    ProcessPiecesInBlock(*floatFlow, false);
  } else {
    // The element's own width: its text laid out in a flow a third of the width, at most.
    for (long i = index + 1; i <= last; ++i) {  // the end piece itself is no content
      __EKHTMLPIECE* p = pieces[static_cast<size_t>(i)];
      if (p && (p->type == EK_PIECE_TEXT || p->type == EK_PIECE_IMAGE ||
                p->type == EK_PIECE_GRAPH || p->type == EK_PIECE_BREAK)) {
        floatFlow->pendingPieces.push_back(p);
      }
    }
    double w = 0;
    for (const __EKHTMLPIECE* p : floatFlow->pendingPieces) {
      const __EKHTMLCONTENT* c = p->Content();
      if (p->type == EK_PIECE_TEXT && c) {
        const double chars = c->text.Length();
        const double fs = GetCurFontSize(p->style);
        w += chars <= 19 ? fs * (chars + 2) : fs * (20 + std::sqrt(chars - 20));
      }
    }
    width = static_cast<long>(std::min(w, flowWidth / 3));
    if (width < 1) width = 1;
    if (right) floatFlow->x0 = floatFlow->x1 - static_cast<double>(width);
    else floatFlow->x1 = floatFlow->x0 + static_cast<double>(width);
    __EKCROSSPAGEBOX box;
    box.x0 = floatFlow->x0;
    box.x1 = floatFlow->x1;
    box.startPage = floatFlow->page;
    box.top = m_pCurrentLayout->marginTop + floatFlow->y;
    ProcessPiecesInBlock(*floatFlow, false);
    box.endPage = floatFlow->page;
    box.bottom = m_pCurrentLayout->marginTop + floatFlow->y;
    PageAddBoxPath(box, s, true);
  }
  double margins = 0;
  if (s && s->margin) {
    for (int sideIndex : {EK_SIDE_LEFT, EK_SIDE_RIGHT}) {
      const __EKCSSDVALUE& m = s->margin[sideIndex];
      const double v = m.unit == EK_UNIT_PERCENT ? m.value * flowWidth / 100.0
                                                 : CSSValue2Piexl(m, flowWidth, s);
      if (std::isfinite(v)) margins += v;
    }
  }
  const double outer = static_cast<double>(width) + std::max(margins, kMinSideGap);
  flow.announcedPage = std::max(flow.announcedPage, floatFlow->announcedPage);
  ProcessFloatData(flow, *floatFlow, outer, right, s);
  index = last;
  return true;
}
