// Chapter pagination: running a block's inline pieces through the layout engine, placing the
// laid-out lines on pages as data nodes, the pagination map and the position queries, and the
// unit conversions the content block provider shares.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKMercManager.h"
#include "engine/epub/EKLayoutState.h"
#include "engine/epub/EKVocabulary.h"
#include "engine/layout/stream/CHTMLBlockLayoutEnumerator.h"
#include "engine/layout/stream/CHTMLBlockProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace {

// Tolerance in pixels for page-fit and line comparisons, so rounding in double sums does not turn
// a page for a line that exactly fills it. GetCurFontSize also takes it as the smallest usable
// font size.
constexpr double kPlaceEps = 0.0001;
constexpr int kCJKEnvironment = 13;

// Puts the piece in the high 32 bits and the offset in the low 32, so keys sort by piece first and
// offset second, as the upper_bound in GetFixedPosition needs. Piece 2, offset 5 gives 2 * 2^32 +
// 5. The offset must not be negative, since its sign bits could spill into the piece half; callers
// clamp it to 0 first.
long long PosKey(long piece, long offset) {
  return (static_cast<long long>(piece) << 32) | static_cast<unsigned long>(offset);
}

}  // namespace

// --- Units ------------------------------------------------------------------------------------

double CEKLayoutProcessor::Pound2Pixel(double points) const {
  // Applies the dpi but not the zoom: 12 points at 96 dpi give 16. Callers that want the size on
  // the page multiply by the zoom themselves.
  return points / 72.0 * m_pParams->param.dpi;
}

double CEKLayoutProcessor::Pixel2MM(double pixels) const {
  // A dpi of 0 counts as 96, which keeps the division below defined.
  const unsigned dpi = m_pParams->param.dpi ? m_pParams->param.dpi : 96;
  return pixels * 25.4 / dpi;
}

// Resolves units that need neither a font size nor a base length. False means unset or relative
// (em, ex, percent) and leaves out untouched, so callers can go on to the relative rules.
bool CEKLayoutProcessor::CSSValue2PiexlBasic(const __EKCSSDVALUE& v, double& out) {
  if (!v.IsSet()) return false;
  const __EKLAYOUTPARAM& p = m_pParams->param;
  // A unit outside the known range counts as resolved with length 0, so callers do not go on to
  // treat it as relative.
  if (v.unit < EK_UNIT_NUMBER || v.unit > EK_UNIT_FONTFACTOR) {
    out = 0;
    return true;
  }
  double inches = 0;
  switch (v.unit) {
    case EK_UNIT_NUMBER:
    // Pixels and bare numbers scale with the zoom alone. The physical units below go through
    // inches and take the dpi as well: 2.54 cm at 96 dpi and zoom 1 is 1 inch, so 96.
    case EK_UNIT_PX: out = v.value * p.zoom; return true;
    case EK_UNIT_PT: inches = v.value / 72.0; break;
    case EK_UNIT_IN: inches = v.value; break;
    case EK_UNIT_CM: inches = v.value / 2.54; break;
    case EK_UNIT_MM: inches = v.value / 25.4; break;
    case EK_UNIT_PC: inches = v.value * 12.0 / 72.0; break;
    case EK_UNIT_FONTFACTOR: out = v.value * Pound2Pixel(p.defaultFontSize) * p.zoom; return true;
    default: return false;  // em, ex, %: relative
  }
  out = inches * p.zoom * p.dpi;
  return true;
}

// Gives the factor of a relative value without applying it to a length: 1.5em and 150% both give
// 1.5. Other units return false and leave out as it was.
bool CEKLayoutProcessor::CSSValue2PiexlMultiple(const __EKCSSDVALUE& v, double& out) {
  if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) {
    out = v.value;
    return true;
  }
  if (v.unit == EK_UNIT_PERCENT) {
    out = v.value / 100.0;
    return true;
  }
  return false;
}

// Tries absolute units first, then em and ex against the style's font size, then percent against
// base: 50% of a base of 400 is 200. A value that fits none of these comes back as its raw number,
// with no zoom applied.
double CEKLayoutProcessor::CSSValue2Piexl(const __EKCSSDVALUE& v, double base,
                                          const __EKCSSSTYLE* style) {
  double px = 0;
  if (CSSValue2PiexlBasic(v, px)) return px;
  if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) return v.value * GetCurFontSize(style);
  if (v.unit == EK_UNIT_PERCENT) return v.value * base / 100.0;
  return v.value;
}

// Relative font sizes are taken from the default size, not from an enclosing element: with a 12
// point default at 96 dpi and zoom 1, 1.5em gives 24. Calling CSSValue2PiexlBasic here rather than
// CSSValue2Piexl also avoids endless recursion, since the latter comes back here for em.
double CEKLayoutProcessor::GetCurFontSize(const __EKCSSSTYLE* style) {
  const __EKLAYOUTPARAM& p = m_pParams->param;
  const double def = Pound2Pixel(p.defaultFontSize) * p.zoom;
  double size = 0;
  if (style && style->font && style->font->size.IsSet()) {
    const __EKCSSDVALUE& v = style->font->size;
    if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) {
      size = v.value * def;
    } else if (v.unit == EK_UNIT_PERCENT) {
      size = v.value / 100.0 * def;
    } else if (!CSSValue2PiexlBasic(v, size)) {
      size = 0;
    }
  }
  // Written as a negated comparison so that NaN fails it too. Zero, negative, tiny and infinite
  // sizes all fall back to the default.
  if (!(size >= kPlaceEps) || !std::isfinite(size)) size = def;
  // The cap holds for the default size as well; a maximum of zero or less means no cap.
  if (p.maxFontSize > kPlaceEps) size = std::min(size, Pound2Pixel(p.maxFontSize) * p.zoom);
  return size;
}

void CEKLayoutProcessor::SetHrefInfo(const __EKHTMLHREFINFO* link, __EKMERCATOMINFO& record) {
  if (!link || m_bMeasureOnly) return;
  // A link into the spine gets a destination of chapter and anchor; any other, including a spine
  // index of 0 or less, keeps its href text. The record holds a bare pointer to the destination,
  // taken before ownership moves to the callback, so the callback has to keep it alive as long as
  // records and nodes refer to it.
  if (link->manifest && link->manifest->spineIndex > 0) {
    auto dest = std::make_unique<__EKOUTLINEDEST>();
    dest->chapterNum = link->manifest->spineIndex;
    dest->anchor = link->anchor.GetBufferOrNull();
    record.linkTarget = dest.get();
    m_pParams->callback->CachOutDst(link, std::move(dest), m_lCurrentChapter);
  } else {
    record.linkUrl = link->href.GetBufferOrNull();
  }
}

// --- Running and placing a block's inline pieces ----------------------------------------------

bool CEKLayoutProcessor::MercProcessInBlock(__EKPAGELAYOUTDATA& layout, long& lines,
                                            double& height) {
  // Both results are zeroed first, so a caller that ignores the return value sees no lines and no
  // height when the run fails or cannot start.
  lines = 0;
  height = 0;
  const double width = layout.x1 - layout.x0;
  if (width <= 1 || layout.pendingPieces.empty() || !m_pMercItem ||
      !m_pMercItem->processor || !m_pMercItem->provider) {
    return false;
  }
  IHTMLBlockProcessor* proc = m_pMercItem->processor;
  // Only measuring, the main flow's atoms are read for where lines and objects fall: a
  // line's characters after its first need no record. A marker's flow is measured by its
  // characters' places, so it keeps them all.
  if (auto* html = dynamic_cast<CHTMLBlockProcessor*>(proc))
    html->SetSparseAtoms(m_bMeasureOnly && !layout.markerFlow);
  const int lang = m_pParams->param.hyphenation;
  // This call comes before the pieces are handed over because it may drop the float and move
  // layout.y below it. The area it leaves is borrowed from layout.pendingFloat, which must stay in
  // place during the run.
  const __EKFLOATDATA* area = TryGetCurrentFloatBox(layout) ? layout.pendingFloat.get() : nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The engine gets no height limit: it lays the block out as one long column, and PlaceAtoms
    // cuts that column into pages afterwards.
    proc->SetBoundingBox(__MP_BOX{0, 0, width, std::numeric_limits<double>::max()});
    proc->SetCJKLayoutEnvironment(kCJKEnvironment);
    proc->SetHyphenationLanguage(lang >= 1 && lang <= 4 ? lang : 0);
    // The second attempt differs from the first just in the flag that is true on attempt 0. Box,
    // language and pieces are set again so that the retry does not depend on what the failed run
    // left.
    m_pMercItem->provider->SetBlockPieces(&layout.pendingPieces,
                                          __DK_BOX{0, 0, width, m_pCurrentLayout->contentHeight},
                                          attempt == 0, area, layout.markerFlow);
    const int rc = proc->ProcessContent();
    auto* e = dynamic_cast<IHTMLBlockLayoutEnumerator*>(proc->GetLayoutEnumerator());
    if ((rc == 1 || rc == 2) && e) {
      lines = e->GetLineCount();
      height = e->GetLayoutHeight();
      return true;
    }
  }
  return false;
}

void CEKLayoutProcessor::ProcessPiecesInBlock(__EKPAGELAYOUTDATA& layout, bool measuring) {
  if (layout.pendingPieces.empty()) return;
  long lines = 0;
  double height = 0;
  MercProcessInBlock(layout, lines, height);
  if (measuring) {
    // Measuring adds the height as one column and turns no page.
    layout.y += height;
  } else {
    Normalise(layout, measuring);
    // Markers waiting for this line run the engine themselves: the block then runs again.
    if (lines > 0 && PlaceListMarkers(layout)) MercProcessInBlock(layout, lines, height);
    // PlaceAtoms reads the lines from the shared m_pMercItem, so no other engine run may come
    // between the last run and this call. If the repeated run failed, lines is 0 again and nothing
    // is placed.
    if (lines > 0) PlaceAtoms(layout, measuring);
  }
  // Cleared even when the engine failed, so these pieces do not run again with the next block's.
  layout.pendingPieces.clear();
}

namespace {

// A text node continues while the atoms follow its text, in one run, on one page.
struct NodeCursor {
  // Borrowed: the page owns the node once AddNodeToPage has taken it, so the cursor is set only
  // after that call reports success.
  __EKTEXTNODEDATA* text = nullptr;
  const __EKMERCATOMINFO* record = nullptr;
  long page = 0;
  int limit = 0;  // the node's text has no more characters than this
};

// A node starts with room for a line or so and doubles while its page takes more.
constexpr int kFirstPositions = 64;

// Doubles the room up to the limit: from 64 with a limit of 200 it goes to 128, then 200. At the
// limit, or when memory runs out, it returns false and leaves the node as it was.
bool GrowPositions(__EKTEXTNODEDATA& t, int limit) {
  const long wanted = std::min<long>(limit, std::max(2L * t.capacity, 1L));
  if (wanted <= t.capacity) return false;
  std::unique_ptr<__DK_POS[]> grown(new (std::nothrow) __DK_POS[static_cast<size_t>(wanted)]);
  if (!grown) return false;
  std::copy(t.positions.get(), t.positions.get() + t.count, grown.get());
  t.positions = std::move(grown);
  t.capacity = static_cast<int>(wanted);
  return true;
}

// What a run of one piece's characters on one line draws: 1 a background, 2 a border, 4 text
// lines.
int DecorationFlags(const __EKCSSSTYLE* s) {
  if (!s) return 0;
  // The flags add up: a background with one bordered side gives 3. Decoration bit 16 switches the
  // text lines off even when 1, 4 or 8 is set.
  int flags = 0;
  if (s->background && s->background->color.kind == EK_COLOR_RGB) flags |= 1;
  if (s->border) {
    for (int i = 0; i < 4; ++i) {
      if (s->border[i].lineStyle >= 2) flags |= 2;
    }
  }
  if (s->text && !(s->text->decoration & 16) && (s->text->decoration & (1 | 4 | 8))) flags |= 4;
  return flags;
}

// Neighbouring characters of one piece on the same line and page share one box, so their
// background or border is drawn once and not per character. A null piece means no run is open.
struct DecorationRun {
  const __EKHTMLPIECE* piece = nullptr;
  long page = 0;
  __DK_BOX box{0, 0, 0, 0};
};

}  // namespace

// Engine coordinates run down one column, while layout.y is the offset on the current page. The
// band from lineTop to lineBottom covers the lines taken since the last page turn, and its top
// stands at layout.y. With layout.y 100 and lineTop 40, a line at 60 lands 120 below the top
// margin. layout.y moves on when the page turns or the loop ends, not line by line.
void CEKLayoutProcessor::PlaceAtoms(__EKPAGELAYOUTDATA& layout, bool measuring) {
  auto* e = dynamic_cast<CHTMLBlockLayoutEnumerator*>(m_pMercItem->processor->GetLayoutEnumerator());
  if (!e) return;
  __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  __EKPIECEPAGEMAPDATA* map = Map(m_lCurrentChapter);
  CE2XBookCallBack* cb = m_pParams->callback;
  // Without delivery the walk still turns pages and moves layout.y, so measured page breaks follow
  // the same test as placed ones.
  const bool deliver = !measuring && !m_bMeasureOnly;
  const std::vector<__MP_PIECEATOMINFO>& atoms = e->Atoms();
  const std::vector<__MP_PIECELINEINFO>& lines = e->PieceLines();
  const CEKContentBlockProvider& provider = *m_pMercItem->provider;
  layout.hasLines = false;
  NodeCursor cursor;
  DecorationRun run;
  const double flowWidth = layout.x1 - layout.x0;
  // Safe to call with no run open, as the null piece makes it do nothing. It has to run before run
  // is refilled, or the finished run's decoration would be lost.
  auto endRun = [&]() {
    if (run.piece) {
      if (const int flags = DecorationFlags(run.piece->style)) {
        AddDecoration(run.piece->style, flags, run.box, flowWidth, run.page);
      }
    }
    run.piece = nullptr;
  };
  long lastPiece = -1;
  size_t next = 0;
  const double startY = layout.y;
  bool placedAny = false;
  for (const __MP_PIECELINEINFO& line : lines) {
    // Lines own consecutive stretches of the atom list, so next carries over from line to line. A
    // negative count is taken as 0 and a count past the list's end is cut there.
    const size_t end = std::min(atoms.size(), next + static_cast<size_t>(std::max(0, line.nAtomCount)));
    // Measuring, a text atom right after another of the same line changes nothing: both take
    // the line's top and bottom, and the first already decided the page.
    bool settled = false;
    for (; next < end; ++next) {
      const __MP_PIECEATOMINFO& atom = atoms[next];
      // Atoms of types 3 and 4 bring their own rectangle, which may differ from the line's height;
      // the others take the line's top and bottom.
      const bool box = atom.nAtomType == 3 || atom.nAtomType == 4;
      if (settled && !box) continue;
      const double top = box ? atom.rcBox.dY0 : line.dTop;
      const double bottom = box ? atom.rcBox.dY1 : line.dBottom;
      if (!layout.hasLines) {
        layout.lineTop = top;
        layout.lineBottom = bottom;
        layout.hasLines = true;
      } else {
        // The band grows before the fit test below. With a content height of 500, layout.y 100 and
        // lineTop 0, a bottom of 400 just fits, while 420 would reach 520 and turns the page.
        layout.lineBottom = std::max(layout.lineBottom, bottom);
      }
      // A line that does not fit starts the next page, unless it already starts this one:
      // then it stays, clipped, so the page consumes it.
      if (layout.lineBottom + layout.y - layout.lineTop >= cl->contentHeight + kPlaceEps &&
          (layout.y > kPlaceEps || top > layout.lineTop + kPlaceEps)) {
        if (!placedAny) {
          // Blocks opened where this run began hold nothing on the page left behind: their
          // boxes begin with their first line.
          const double began = cl->marginTop + startY;
          // A block's top may lie above its first line by its top padding, so that much is allowed
          // for. Blocks that began higher keep their start, since they may already hold content
          // there.
          for (const auto& b : layout.blockStack) {
            if (b->box.startPage == layout.page &&
                b->box.top >= began - b->padding[EK_SIDE_TOP] - kPlaceEps) {
              b->box.startPage = layout.page + 1;
              b->box.top = cl->marginTop;
            }
          }
        }
        NextPage(layout, measuring);
        // The band restarts at this line, dropping the bottom it had just pushed past the page.
        // Clearing the cursor makes the text go on in a new node, because a node belongs to one
        // page.
        layout.lineTop = top;
        layout.lineBottom = bottom;
        cursor = NodeCursor();
        lastPiece = -1;
      }
      placedAny = true;
      // Float flows ask for this: ProcessFloatData moves the main flow to firstPage when the
      // float's first line went to a later page. It is recorded before the delivery test, so
      // measuring has it too.
      if (layout.recordFirst && !layout.firstSet) {
        layout.firstSet = true;
        layout.firstPage = layout.page;
        layout.firstY = layout.y;
      }
      layout.pageHasContent = true;
      if (!deliver) {
        settled = !box;
        continue;
      }
      const __EKMERCATOMINFO* rec = provider.FindIndexByAtom(atom.nTextPos);
      if (!rec) continue;
      const double dy = layout.y + cl->marginTop - layout.lineTop;
      const double px = (box ? atom.rcBox.dX0 : atom.dX) + layout.x0;
      const double py = (box ? atom.rcBox.dY0 : atom.dY) + dy;
      // The page is announced before any node goes to it. Floats hand their announcedPage back to
      // the main flow, which then does not announce the same page again.
      if (layout.announcedPage != layout.page) {
        cb->AddToPage(layout.page, m_lCurrentChapter);
        layout.announcedPage = layout.page;
      }
      if (m_pParams->structure) TrackStructurePiece(rec->piece, layout);
      // Pagination map.
      const long piece = rec->pieceId;
      // Offset of the character within its piece, counted from the record's first atom and never
      // below 0, as PosKey requires.
      const long offset = std::max(0L, static_cast<long>(atom.nTextPos - rec->firstAtom));
      // Text takes the top of its line rather than the atom's own y, so characters of different
      // sizes on one line share a position.
      const __PAGEPOS pos{m_lCurrentChapter, layout.page, Pixel2MM(px),
                          Pixel2MM(box ? py : line.dTop + dy)};
      if (map) {
        // emplace keeps an existing entry, so a piece that runs over several pages stays mapped to
        // the place where it began.
        if (piece != lastPiece) map->piecePositions.emplace(PosKey(piece, 0), pos);
        // A page begins with the earliest position on it: table cells and floats may place
        // later pieces first.
        auto start = map->pageStarts.emplace(layout.page, __EKFLOWPOSITION{piece, offset});
        const __EKFLOWPOSITION& at = start.first->second;
        // If piece 7 is placed on a page first and piece 5 follows, the page's start changes to
        // piece 5.
        const bool earlier =
            piece < at.lMainIndex || (piece == at.lMainIndex && offset < at.lSubIndex);
        if (earlier) start.first->second = __EKFLOWPOSITION{piece, offset};
        // Marks where a page begins inside a piece. If piece 5 starts on page 2 and page 3 begins
        // at its offset 120, a query for offset 200 finds page 3 and one for offset 50 finds page
        // 2.
        if ((start.second || earlier) && offset > 0) {
          map->piecePositions.emplace(PosKey(piece, offset), pos);
        }
      }
      lastPiece = piece;
      // Page content.
      const __EKHTMLPIECE* src = rec->piece;
      if (!box && atom.nAtomType == 0 && src && src->type == EK_PIECE_TEXT) {
        const double runTop = line.dTop + dy, runBottom = line.dBottom + dy;
        const double right =
            (atom.rcBox.dX1 > atom.rcBox.dX0 ? atom.rcBox.dX1 : atom.dX) + layout.x0;
        // Top and bottom are compared because a piece that wraps keeps its page but changes line,
        // and each line needs a box of its own.
        if (run.piece == src && run.page == layout.page &&
            std::fabs(run.box.y0 - runTop) < kPlaceEps &&
            std::fabs(run.box.y1 - runBottom) < kPlaceEps) {
          run.box.x1 = std::max(run.box.x1, right);
        } else {
          endRun();
          run.piece = src;
          run.page = layout.page;
          run.box = __DK_BOX{px, runTop, right, runBottom};
        }
      } else {
        endRun();
      }
      if (box && src && src->type == EK_PIECE_GRAPH) {
        const __DK_BOX target{px, py, px + (atom.rcBox.dX1 - atom.rcBox.dX0),
                              py + (atom.rcBox.dY1 - atom.rcBox.dY0)};
        cb->AddGraphNodesToPage(layout.page, m_lCurrentChapter, src->Graph(), target, nullptr);
        cursor = NodeCursor();
        continue;
      }
      if (box) {
        if (atom.nAtomType != 4 || !rec->image) continue;
        EKDataNodePtr node(new __EKDATANODE);
        node->kind = 1;
        auto* data = new __EKIMAGENODEDATA;
        node->data = data;  // the node frees it by its kind from here on
        data->id = m_pParams->baseBook->GenerateID();
        data->x = Pixel2MM(px);
        data->y = Pixel2MM(py);
        data->width = Pixel2MM(atom.rcBox.dX1 - atom.rcBox.dX0);
        data->height = Pixel2MM(atom.rcBox.dY1 - atom.rcBox.dY0);
        auto found = m_pParams->baseBook->imageMap.find(rec->image->path);
        // An image whose path is not in the book's map still gets a node, with id 0.
        data->imageId = found != m_pParams->baseBook->imageMap.end() ? found->second.first : 0;
        node->linkTarget = rec->linkTarget;
        node->linkUrl = rec->linkUrl;
        // Has to come before the node is moved into the page, after which node is empty.
        AddStructureNode(*node, data->id);
        cb->AddNodeToPage(layout.page, m_lCurrentChapter, std::move(node));
        cursor = NodeCursor();
        continue;
      }
      if (atom.nAtomType != 0 || (src && src->type == EK_PIECE_BREAK)) {
        cursor = NodeCursor();
        continue;  // line breaks show nothing
      }
      const wchar_t ch = static_cast<wchar_t>(atom.chCode);
      __EKTEXTNODEDATA* t = cursor.text;
      // The node goes on just while the next character of its source text is the one being placed.
      // When the engine breaks "example" after "exam", the inserted hyphen does not match "p", so
      // three nodes result: "exam", "-" and "ple".
      if (t && cursor.record == rec && cursor.page == layout.page && t->count < cursor.limit &&
          t->text && t->text[t->count] == ch) {
        if (t->count == t->capacity && !GrowPositions(*t, cursor.limit)) {
          // Without more room the code falls through and starts a new node at this character, so
          // the character is not lost.
          cursor = NodeCursor();
        } else {
          t->positions[t->count++] = __DK_POS{Pixel2MM(px), Pixel2MM(py)};
          continue;
        }
      }
      const long at = atom.nTextPos - rec->firstAtom;
      const wchar_t* text = nullptr;
      int limit = 1;  // the characters the node may come to hold: the rest of its text
      if (rec->text && at >= 0 && at < rec->textLength && rec->text[at] == ch) {
        text = rec->text + at;
        // With a text length of 300, a start at 120 and 200 atoms, the node may hold 180
        // characters. The lower bound of 1 guarantees room for the position stored at once below.
        limit = static_cast<int>(std::max(
            1L, std::min({rec->textLength - at, static_cast<long>(rec->atomCount),
                          static_cast<long>(std::numeric_limits<int>::max())})));
      } else if (ch == L'-') {
        text = EK_MERCSTR_MINUS;  // a hyphen the engine inserted
      } else {
        cursor = NodeCursor();
        continue;  // no source character (line breaks): nothing to show
      }
      EKDataNodePtr node(new __EKDATANODE);
      node->kind = 0;
      auto* data = new __EKTEXTNODEDATA;
      node->data = data;  // the node frees it by its kind from here on
      data->id = m_pParams->baseBook->GenerateID();
      data->fontId = rec->fontId;
      // Back from pixels to points: 16 pixels at 96 dpi give 12.
      data->fontSize = static_cast<float>(rec->fontSize * 72.0 / m_pParams->param.dpi);
      data->charset = rec->charset;
      const int color[5] = {rec->color.kind, rec->color.alpha, rec->color.red, rec->color.green,
                            rec->color.blue};
      std::copy(color, color + 5, data->color);
      data->importantColor =
          rec->piece && rec->piece->style && rec->piece->style->IsImportant(EK_FIELD_COLOR);
      data->text = text;
      data->rubyText = rec->rubyText;
      // Sized by what the page takes, not by the rest of the piece: a paragraph of a
      // thousand pages would otherwise give each of them room for all that follows.
      const int capacity = std::min(limit, kFirstPositions);
      data->positions = std::make_unique<__DK_POS[]>(static_cast<size_t>(capacity));
      data->capacity = capacity;
      data->positions[0] = __DK_POS{Pixel2MM(px), Pixel2MM(py)};
      data->count = 1;
      node->linkTarget = rec->linkTarget;
      node->linkUrl = rec->linkUrl;
      AddStructureNode(*node, data->id);
      const bool placed = cb->AddNodeToPage(layout.page, m_lCurrentChapter, std::move(node)) == 1;
      cursor = placed ? NodeCursor{data, rec, layout.page, limit} : NodeCursor();
    }
  }
  SaveStructurePieceIDs();
  // The last run has no following atom to close it.
  endRun();
  if (layout.hasLines) {
    // Just the band since the last page turn counts: from 40 to 100 adds 60, however many pages
    // the block filled before.
    layout.y += layout.lineBottom - layout.lineTop;
    layout.carriedMargin = 0;  // lines stand between the margins above and below
  }
  layout.hasLines = false;
  layout.lineTop = layout.lineBottom = 0;
}

// --- Position queries -------------------------------------------------------------------------

long CEKLayoutProcessor::GetPositionPercent(long chapter, const __EKFLOWPOSITION& flow,
                                            double& out) const {
  // pieceWeights holds running totals. With 10, 30 and 60, piece 1 at offset 5 gives (10 + 5) / 60
  // = 0.25. A piece past the end reports a range error but still sets out to 1, and a chapter of
  // no weight gives 0.
  out = 0;
  const __EKPIECEPAGEMAPDATA* map = GetPageMap(chapter);
  if (!map) return EKR_LAYOUT_NOCHAPTER;
  if (map->pieceWeights.empty()) return EKR_LAYOUT_NOMAP;
  if (flow.lMainIndex < 0) return EKR_LAYOUT_PIECERANGE;
  if (static_cast<size_t>(flow.lMainIndex) >= map->pieceWeights.size()) {
    out = 1;
    return EKR_LAYOUT_PIECERANGE;
  }
  const long long total = map->pieceWeights.back();
  if (total <= 0) return EKR_OK;
  const size_t i = static_cast<size_t>(flow.lMainIndex);
  const long long before = i ? map->pieceWeights[i - 1] : 0;
  const double v = static_cast<double>(before + std::max(0L, flow.lSubIndex)) / total;
  out = std::min(1.0, std::max(0.0, v));
  return EKR_OK;
}

// Inverse of GetPositionPercent: with totals 10, 30 and 60, 0.25 gives target 15, which piece 1
// holds at offset 5. A target equal to a total stays at that piece's end: 0.5 gives piece 1,
// offset 20, not the start of piece 2.
long CEKLayoutProcessor::GetFlowPosition(long chapter, double percent,
                                         __EKFLOWPOSITION& out) const {
  out = __EKFLOWPOSITION();
  const __EKPIECEPAGEMAPDATA* map = GetPageMap(chapter);
  if (!map) return EKR_LAYOUT_NOCHAPTER;
  if (map->pieceWeights.empty()) return EKR_LAYOUT_NOMAP;
  const long long total = map->pieceWeights.back();
  // Zero, negative and NaN all return the default position with success.
  if (!(percent > 0) || total <= 0) return EKR_OK;
  const long long target =
      percent >= 1 ? total : static_cast<long long>(static_cast<double>(total) * percent);
  // The first piece whose cumulative weight reaches the target holds it.
  auto it = std::lower_bound(map->pieceWeights.begin(), map->pieceWeights.end(), target);
  if (it == map->pieceWeights.end()) --it;
  const size_t i = static_cast<size_t>(it - map->pieceWeights.begin());
  const long long before = i ? map->pieceWeights[i - 1] : 0;
  out.lMainIndex = static_cast<long>(i);
  out.lSubIndex = static_cast<long>(std::max(0LL, target - before));
  return EKR_OK;
}

long CEKLayoutProcessor::GetFlowPosition(long chapter, const __EKFIXEDPOSITION& fixed,
                                         __EKFLOWPOSITION& out) const {
  out = __EKFLOWPOSITION();
  const __EKPIECEPAGEMAPDATA* map = GetPageMap(chapter);
  if (!map) return EKR_LAYOUT_NOCHAPTER;
  if (map->pageStarts.empty()) return EKR_LAYOUT_NOMAP;
  // Finds the last recorded page start at or before the page asked for: with starts on pages 1 and
  // 4, page 3 gives the start of page 1. A page before the first recorded one gives the first
  // start.
  auto it = map->pageStarts.upper_bound(fixed.page);
  if (it != map->pageStarts.begin()) --it;
  out = it->second;
  return EKR_OK;
}

long CEKLayoutProcessor::GetFixedPosition(long chapter, const __EKFLOWPOSITION& flow,
                                          __EKFIXEDPOSITION& out) const {
  out = __EKFIXEDPOSITION();
  const __EKPIECEPAGEMAPDATA* map = GetPageMap(chapter);
  if (!map) return EKR_LAYOUT_NOCHAPTER;
  if (flow.lMainIndex < 0 || static_cast<size_t>(flow.lMainIndex) >= map->pieceWeights.size()) {
    return map->pieceWeights.empty() ? EKR_LAYOUT_NOMAP : EKR_LAYOUT_PIECERANGE;
  }
  if (map->piecePositions.empty()) return EKR_LAYOUT_NOMAP;
  // The nearest recorded position at or before the key decides, so a piece that placed nothing
  // takes the page of the one before it. If nothing lies before, the first entry is used. Just the
  // page is filled in; the other fields of out keep their defaults.
  auto it = map->piecePositions.upper_bound(PosKey(flow.lMainIndex, std::max(0L, flow.lSubIndex)));
  if (it != map->piecePositions.begin()) --it;
  out.page = it->second.page;
  return EKR_OK;
}
