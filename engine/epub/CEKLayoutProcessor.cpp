// Chapter pagination: the walk over a chapter's pieces, the block stack and vertical margins.
//
// Design note. y is the flow's position below the top of the content area. Vertical margins
// collapse through carriedMargin: the margin already standing above y, so a following top
// margin only adds what exceeds it (a quarter page is carried at a chapter's start and after a
// forced break, which swallows ordinary top margins there). A forced break is taken only from
// a page that holds lines: spacing alone never makes a page. Every page must consume something:
// a margin, padding or rule that runs past the page ends that page and the rest of it is
// dropped, and lines taller than a page take a page of their own (clipped), so no input can
// produce a run of empty pages. A layout can stop at a block boundary once its stop page is
// complete and be continued later from nextPiece with identical results.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKMercManager.h"
#include "engine/epub/EKCrossPageGraphs.h"
#include "engine/epub/EKLayoutState.h"
#include "engine/epub/EKVocabulary.h"
#include "engine/epub/EKXHTMLTags.h"

#include <algorithm>
#include <cmath>

namespace {

// Tolerance in pixels for comparing positions. Without it, rounding in sums of margins could turn
// a page that is exactly full.
constexpr double kMarginEps = 0.0001;
constexpr int kPageBreakAlways = 2;
constexpr int kAlignRight = 2, kAlignCenter = 3;
constexpr int kBlockFloatLeft = 7, kBlockFloatRight = 8;

bool PageBreak(const __EKCSSSTYLE* s, int which) {
  return s && s->pageBreak && s->pageBreak[which] == kPageBreakAlways;
}

// Decides whether a block has a visible box. The answer reaches inDecorated, which makes the
// block's end draw its box and keeps a partial layout from stopping while such a block is open.
bool IsDecorated(const __EKCSSSTYLE* s) {
  if (!s) return false;
  if (s->border) {
    for (int i = 0; i < 4; ++i) {
      if (s->border[i].lineStyle >= 3 && s->border[i].lineStyle <= 10) return true;
    }
  }
  if (s->background) {
    const int k = s->background->color.kind;
    if (k == 1 || k == 2 || k == 4) return true;
  }
  return false;
}

const __EKHTMLCONTENT* TextOf(const __EKHTMLPIECE* p) {
  return p && p->type == EK_PIECE_TEXT ? p->Content() : nullptr;
}

// Break-run merging: characters that continue a sentence, and those that end one.
bool StartsContinuation(wchar_t c) {
  static const wchar_t kSet[] = L"!),.:;?]\u2019\u201D\u3001\u3002\u3009\u300B\u300D\u300F"
                                L"\u3011\u3015\uFE42\uFE44\uFF01\uFF09\uFF0C\uFF0E\uFF1A"
                                L"\uFF1B\uFF1F\uFF3D";
  // The zero test is needed because wcschr also matches the terminating null, so a zero character
  // would otherwise count as a member of the set.
  return c && std::wcschr(kSet, c) != nullptr;
}
bool EndsSentence(wchar_t c) {
  static const wchar_t kSet[] = L"!\".?\u201D\u2026\u3002\u300D\uFE42\uFE44\uFF01\uFF0E\uFF1F";
  return c && std::wcschr(kSet, c) != nullptr;
}

}  // namespace

// params is kept by pointer and not released here, so it has to outlive the processor. A null
// separator string simply leaves the set empty.
CEKLayoutProcessor::CEKLayoutProcessor(__EKLAYOUTPARAMFORBOOK* params) : m_pParams(params) {
  for (const wchar_t* c = EK_CSSSTR_WORDCAPSEPARATOR; c && *c; ++c) m_wordSeparators.insert(*c);
}

CEKLayoutProcessor::~CEKLayoutProcessor() {
  m_chapterLayouts.clear();
  // The item was obtained from the manager, so the pointer to it is dropped before the manager
  // goes.
  m_pMercItem = nullptr;
  m_pMercManager.reset();
}

// Has to succeed before a layout, which needs both the page maps and the item. A repeated call
// keeps the manager, the item and the maps within the new count, but the resize may move the maps,
// so pointers from GetPageMap should not be held across it.
bool CEKLayoutProcessor::InitBlockProcessor(long chapterCount) {
  if (!m_pParams || !m_pParams->callback || !m_pParams->baseBook || chapterCount < 1) {
    return false;
  }
  m_pageMaps.resize(static_cast<size_t>(chapterCount));
  if (!m_pMercManager) m_pMercManager = std::make_unique<CEKMercManager>(this, 10);
  if (!m_pMercItem) m_pMercItem = m_pMercManager->GetMercItem();
  return m_pMercItem != nullptr;
}

// Chapters count from 1 while the vector counts from 0: chapter 3 is entry 2. Chapter 0 or one
// past the end gives null.
__EKPIECEPAGEMAPDATA* CEKLayoutProcessor::Map(long chapter) {
  if (chapter < 1 || static_cast<size_t>(chapter) > m_pageMaps.size()) return nullptr;
  return &m_pageMaps[static_cast<size_t>(chapter - 1)];
}

const __EKPIECEPAGEMAPDATA* CEKLayoutProcessor::GetPageMap(long chapter) const {
  if (chapter < 1 || static_cast<size_t>(chapter) > m_pageMaps.size()) return nullptr;
  return &m_pageMaps[static_cast<size_t>(chapter - 1)];
}

// True only while a layout can be continued. Finishing a chapter erases its layout data, so a
// finished chapter answers false here and true in IsParseEnded.
bool CEKLayoutProcessor::IsParseStarted(long chapter) const {
  auto it = m_chapterLayouts.find(chapter);
  return it != m_chapterLayouts.end() && it->second;
}

bool CEKLayoutProcessor::IsParseEnded(long chapter) const {
  const __EKPIECEPAGEMAPDATA* map = GetPageMap(chapter);
  // A chapter without a map counts as ended, as there is nothing left to lay out for it.
  return !map || map->finished;
}

// Destroys the chapter's layout state, so a pointer to that state is invalid afterwards. Graphs
// still held in m_ownGraphs are emptied too, so results worth keeping must be handed over first.
void CEKLayoutProcessor::ClearContinueLayoutData(long chapter) {
  m_lCurrentChapter = 0;
  m_pCurrentLayout = nullptr;
  m_chapterLayouts.erase(chapter);
  if (m_ownGraphs) ClearCrossPageGraphs(*m_ownGraphs);
}

// Without all, the piece positions, page starts and weights stay in the map. CalcFixedLayoutData
// refuses to start a chapter whose weights are still there, so a fresh layout needs all set.
void CEKLayoutProcessor::ReleaseChapter(long chapter, bool all) {
  __EKPIECEPAGEMAPDATA* map = Map(chapter);
  if (!map) return;
  ClearContinueLayoutData(chapter);
  if (all) {
    map->piecePositions.clear();
    map->pageStarts.clear();
    map->pieceWeights.clear();
    map->structurePieces.clear();
  }
  map->finished = false;
  map->pageCount = 0;
}

// Starts a chapter, or continues it when layout data from an earlier call exists; firstPage and
// pageData matter only at the start. Returns the last complete page when it stops early, the
// chapter's last page when it finishes, and 0 when it cannot run. Page numbers run on from
// firstPage: with firstPage 4, a chapter of three pages takes 5, 6 and 7 and returns 7.
long CEKLayoutProcessor::CalcFixedLayoutData(__EKHTMLPAGEDATA* pageData, long chapter,
                                             long firstPage, long stopPage, long stopIndex) {
  __EKPIECEPAGEMAPDATA* map = Map(chapter);
  if (!map || !m_pMercItem) return 0;
  if (map->finished) return map->pageCount;
  auto found = m_chapterLayouts.find(chapter);
  __EKCHAPTERLAYOUTDATA* cl = found != m_chapterLayouts.end() ? found->second.get() : nullptr;
  if (!cl) {
    // Weights without layout data mean the chapter was begun before and its state has since been
    // dropped, so there is nothing to continue from.
    if (!pageData || !map->pieceWeights.empty()) return 0;
    auto made = std::make_unique<__EKCHAPTERLAYOUTDATA>();
    cl = made.get();
    cl->pageData = pageData;
    cl->pieces.reserve(pageData->pieces.size());
    // These are borrowed pointers into pageData, which therefore has to stay alive and unchanged
    // until the chapter finishes or is released.
    for (const std::unique_ptr<__EKHTMLPIECE>& p : pageData->pieces) cl->pieces.push_back(p.get());
    const __EKLAYOUTPARAM& p = m_pParams->param;
    const bool landscape = p.screenDirection == EK_SCREEN_LANDSCAPE;
    const __DK_BOX& box = landscape ? p.landscapeBox : p.portraitBox;
    const __EKMARGIN& m = landscape ? p.landscapeMargin : p.portraitMargin;
    // Box and margins are given in millimetres, 25.4 to the inch. At 254 dpi the factor is 10, so
    // a margin of 12 mm becomes 120 pixels.
    const double k = static_cast<double>(p.dpi) / 25.4;
    cl->pageBox = __DK_BOX{box.x0 * k, box.y0 * k, box.x1 * k, box.y1 * k};
    cl->marginTop = m.top * k;
    cl->marginBottom = m.bottom * k;
    cl->marginLeft = m.left * k;
    cl->marginRight = m.right * k;
    const double pageHeight = cl->pageBox.y1 - cl->pageBox.y0;
    cl->contentHeight = pageHeight - cl->marginTop - cl->marginBottom;
    // Pages are numbered after firstPage, the last one already used. A chapter without pieces
    // stays on firstPage, so it adds no page unless it stands at the very start, where it gets
    // page 1.
    cl->root.page = pageData->pieces.empty() && firstPage >= 1 ? firstPage : firstPage + 1;
    cl->root.x0 = cl->marginLeft;
    cl->root.x1 = (cl->pageBox.x1 - cl->pageBox.x0) - cl->marginRight;
    cl->root.carriedMargin = pageHeight * 0.25;
    AddPieceWeight(cl->pieces, *map);
    // The map takes over the object without moving it, so cl stays valid.
    m_chapterLayouts[chapter] = std::move(made);
  }
  m_lCurrentChapter = chapter;
  m_pCurrentLayout = cl;
  cl->stopPage = stopPage;
  cl->stopIndex = stopIndex;
  const long firstPageOfCall = cl->root.page;
  // nextPiece is passed by reference and ends up at the first piece not yet handled, which is
  // where a later call resumes. The root layout keeps its page, y and open blocks between calls.
  CalcFixedLayoutInBox(cl->pieces, cl->root, cl->nextPiece, false);
  const bool finished = static_cast<size_t>(cl->nextPiece) >= cl->pieces.size();
  long count = cl->root.page;
  // A final page still at y 0 was opened by a page turn and took up no height, so it is not
  // counted unless this call began on it.
  if (finished && cl->root.y == 0 && count > firstPageOfCall) --count;
  // An unfinished call also fills the page in progress. If it stops with page 4 open, 4 is
  // recorded as filled and the next call begins at 5, so no page gets the colour twice.
  AddBodyBackground(*cl, std::max(firstPageOfCall, cl->bodyFilledThrough + 1), count);
  if (!finished) return cl->root.page - 1;

  // The order matters: ClearContinueLayoutData empties the processor's own graphs and frees cl.
  // That is also why the page count was taken into a local before.
  HandOverGraphs(chapter);
  map->pageCount = count;
  ClearContinueLayoutData(chapter);
  map->finished = true;
  return count;
}

void CEKLayoutProcessor::AddBodyBackground(__EKCHAPTERLAYOUTDATA& cl, long first, long last) {
  // Other colour kinds than RGB paint nothing here, and a measuring pass leaves no graphs behind.
  if (m_bMeasureOnly || cl.bodyBackground[0] != EK_COLOR_RGB || first < 1 || first > last) return;
  __EKCROSSPAGEGRAPHS& graphs = CrossPageGraphs();
  EKBGFILL fill;
  // The fill covers the whole page, margins included, in coordinates measured from the page's own
  // corner.
  fill.x0 = 0;
  fill.top = 0;
  fill.x1 = cl.pageBox.x1 - cl.pageBox.x0;
  fill.bottom = cl.pageBox.y1 - cl.pageBox.y0;
  std::copy(cl.bodyBackground, cl.bodyBackground + 5, fill.color);
  for (long page = first; page <= last; ++page) {
    graphs.fills[__EKCROSSPAGEGRAPHS::kBlockLayer][static_cast<unsigned>(page)].push_back(fill);
  }
  cl.bodyFilledThrough = last;
}

bool CEKLayoutProcessor::IsRoot(const __EKPAGELAYOUTDATA& layout) const {
  // Identity is the address, so a copy of the root layout is treated as a sub-flow: no stops, no
  // forced breaks and no floats.
  return m_pCurrentLayout && &layout == &m_pCurrentLayout->root;
}

// Clears the carried margin as well, so after an ordinary page turn the next top margin counts in
// full. A caller that wants a quarter page carried has to set it after this call.
void CEKLayoutProcessor::NextPage(__EKPAGELAYOUTDATA& layout, bool) {
  ++layout.page;
  layout.y = 0;
  layout.carriedMargin = 0;
  layout.pageHasContent = false;
}

void CEKLayoutProcessor::Normalise(__EKPAGELAYOUTDATA& layout, bool measuring) {
  // Space running past the page ends the page; the rest of it is dropped.
  if (layout.y > m_pCurrentLayout->contentHeight + kMarginEps) NextPage(layout, measuring);
}

// Walks the pieces from index on. Inline pieces gather in pendingPieces until a block start, block
// end or rule makes ProcessPiecesInBlock set them as lines; block starts and ends then move y and
// the side edges. The same walk serves sub-flows, which have their own layout object and are not
// stopped early.
void CEKLayoutProcessor::CalcFixedLayoutInBox(const std::vector<__EKHTMLPIECE*>& pieces,
                                              __EKPAGELAYOUTDATA& layout, long& index,
                                              bool measuring) {
  __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  layout.hasLines = false;
  layout.lineTop = layout.lineBottom = 0;
  layout.pendingPieces.clear();
  const long count = static_cast<long>(pieces.size());
  if (cl->contentHeight < 1 || layout.x1 - layout.x0 < 1 || pieces.empty()) {
    index = count;  // nothing can be placed: the chapter ends with what it has
    return;
  }
  const bool root = IsRoot(layout);
  // A stop of 0 means run to the end. A stopIndex of 1 or more takes precedence over stopPage, and
  // the stop page is then worked out in the loop once that piece is reached.
  long stop = root && cl->stopIndex < 1 ? cl->stopPage : 0;
  auto stopDue = [&]() {
    if (!root || stop < 1 || layout.page <= stop) return false;
    // An open decorated block holds the stop back, since its box is drawn only at its end, when
    // its last page and bottom are known.
    return layout.blockStack.empty() || !layout.blockStack.back()->inDecorated;
  };
  const bool merge = m_pParams->paragraphStyle.mergeParagraphs;

  for (; index < count; ++index) {
    // Once the wanted piece is reached, the page after the current one is completed too. Reached
    // on page 6, stop becomes 7 and the walk ends at the first block boundary on page 8 or later.
    // The test for 0 fixes this once per call.
    if (root && cl->stopIndex >= 1 && stop == 0 && index >= cl->stopIndex) stop = layout.page + 1;
    const __EKHTMLPIECE* piece = pieces[static_cast<size_t>(index)];
    if (!piece) continue;
    switch (piece->type) {
      case EK_PIECE_FLOAT:
        if (root && !measuring) {
          CheckAndSaveFloatPicece(
              layout.blockStack.empty() ? nullptr : layout.blockStack.back().get(), layout, index);
        }
        break;
      case EK_PIECE_IMAGE:
        // An image saved as a float leaves the inline run. One that is not, or that stands in a
        // sub-flow or a measuring pass, falls through and is set in the line like text.
        if (root && !measuring &&
            CheckAndSaveFloatPicece(
                layout.blockStack.empty() ? nullptr : layout.blockStack.back().get(), layout,
                index)) {
          break;
        }
        [[fallthrough]];
      case EK_PIECE_TEXT:
      case EK_PIECE_GRAPH:
        layout.pendingPieces.push_back(piece);
        // Remembered for the block's end, where the last run's font size and line height decide
        // the spacing below.
        layout.lastInlineStyle = piece->style;
        break;
      case EK_PIECE_BREAK:
        if (piece->tagType == kTagHr) {
          ProcessPiecesInBlock(layout, measuring);
          // The rule itself has not been handled yet, so index stays on it and a later call starts
          // there. The pieces before it have already gone to ProcessPiecesInBlock.
          if (stopDue()) return;
          UseMargingOnSeparate(layout, piece, measuring);
          break;
        }
        // Three outcomes: the break is dropped and the texts join, index has moved to the last
        // break of a run, or nothing changed and the break is queued as usual.
        if (merge) {
          const long at = index;
          const __EKCSSSTYLE* top =
              layout.blockStack.empty() ? nullptr : layout.blockStack.back()->style;
          const bool skip = TryToMergeParagraph(pieces, index, top);
          if (skip) break;
          if (index != at) {  // moved to the last break of a run: handle that one
            piece = pieces[static_cast<size_t>(index)];
            if (piece->type != EK_PIECE_BREAK) {
              // The run ended in a paragraph end, which needs the block handling below. Stepping
              // back lets the loop arrive on it as a piece of its own. It is not merged again,
              // because the piece before it is then a break and not text.
              --index;
              break;
            }
          }
        }
        layout.pendingPieces.push_back(piece);
        break;
      case EK_PIECE_BODY:
        ChangeBodyMargin(piece->style);
        if (piece->style && piece->style->background) {
          const __EKCOLORINFO& c = piece->style->background->color;
          const int bg[5] = {c.kind, c.alpha, c.red, c.green, c.blue};
          std::copy(bg, bg + 5, cl->bodyBackground);
        }
        break;
      case EK_PIECE_BLOCK:
      case EK_PIECE_LIST:
      case EK_PIECE_LISTITEM:
      case EK_PIECE_TABLE:
        ProcessPiecesInBlock(layout, measuring);
        if (stopDue()) return;
        // Counted before the new block is pushed, so the count goes to the enclosing block.
        if (!layout.blockStack.empty() && !layout.uncountedBlocks) {
          ++layout.blockStack.back()->childCount;
        }
        if (root && !measuring) {
          const long last = CheckAndSaveFloatBlock(
              layout.blockStack.empty() ? nullptr : layout.blockStack.back().get(), index, layout,
              piece);
          // A changed index means the block was taken out of the flow as a float. The walk then
          // goes on after its last piece and opens no block for it.
          if (last != index) {
            index = last;
            break;
          }
        }
        // Sub-flows pass true, so a forced page break inside them is ignored.
        UseMargingOnBegin(layout, piece, !root);
        // At the depth limit no block is pushed and the top of the stack is still the parent.
        // Comparing the piece keeps marker room from being reserved on the wrong block.
        if (piece->type == EK_PIECE_LIST && !layout.uncountedBlocks &&
            !layout.blockStack.empty() && layout.blockStack.back()->piece == piece) {
          ReserveMarkerRoom(layout, *layout.blockStack.back(), pieces, index);
        }
        if (piece->type == EK_PIECE_LISTITEM && !measuring && !layout.uncountedBlocks &&
            layout.blockStack.size() >= 2) {
          // The item is on top of the stack and the block below it is its list; the index text
          // needs both.
          const size_t n = layout.blockStack.size();
          AddListItemIndex(*layout.blockStack[n - 2], *layout.blockStack[n - 1], layout, pieces,
                           index);
        }
        if (piece->type == EK_PIECE_TABLE && root) index = ProcessTableContent(index);
        break;
      case EK_PIECE_BLOCKEND:
      case EK_PIECE_LISTITEMEND:
      case EK_PIECE_LISTEND:
      case EK_PIECE_TABLEEND: {
        // A paragraph end followed by a paragraph start may be a false break within a sentence.
        // When merged, both pieces are skipped and the first paragraph's block stays open for the
        // second one's text.
        if (piece->type == EK_PIECE_BLOCKEND && merge) {
          const long at = index;
          const __EKCSSSTYLE* top =
              layout.blockStack.empty() ? nullptr : layout.blockStack.back()->style;
          if (TryToMergeParagraph(pieces, index, top)) break;
          if (index != at) {
            --index;  // the loop steps onto the last break of the run
            break;
          }
        }
        // The remaining lines must be placed while the block is still on the stack, since its
        // edges and the final y depend on them.
        ProcessPiecesInBlock(layout, measuring);
        // Markers still waiting here were not taken by a line of the item. They are placed now
        // because the item's block, which gives their position, is popped below.
        if (piece->type == EK_PIECE_LISTITEMEND && !layout.pendingMarkers.empty() &&
            !layout.uncountedBlocks && layout.blockStack.size() > layout.baseBlocks) {
          PlaceItemMarkersAtTop(layout, *layout.blockStack.back());
        }
        // Told to the first structure piece after the item, not to the item's own last run.
        if (piece->type == EK_PIECE_LISTITEMEND) layout.breakMark = 1;
        UseMargingOnEnd(layout, layout.lastInlineStyle, !root);
        // Cleared so that an enclosing block ending right after this one uses its own style
        // instead of the child's last run.
        layout.lastInlineStyle = nullptr;
        if (!measuring && !layout.uncountedBlocks && layout.blockStack.size() > layout.baseBlocks &&
            layout.blockStack.back()->inDecorated) {
          const __EKHTMLBLOCKINFO& b = *layout.blockStack.back();
          // Has to follow UseMargingOnEnd, which sets the box's bottom and end page, and come
          // before the pop, which destroys the block.
          PageAddBoxPath(b.box, b.style, false);
        }
        // Blocks beyond the depth limit are the innermost ones, so their ends arrive first and use
        // up this counter before a real block is popped. baseBlocks is the floor of the stack for
        // this flow, so a surplus end piece takes nothing from below it.
        if (layout.uncountedBlocks) {
          --layout.uncountedBlocks;
        } else if (layout.blockStack.size() > layout.baseBlocks) {
          layout.blockStack.pop_back();
        }
        if (!layout.blockStack.empty()) {
          // The side edges are derived again from the enclosing block and not undone step by step.
          // The stored padding is what was really applied at its start, so both calculations
          // agree.
          const __EKHTMLBLOCKINFO& b = *layout.blockStack.back();
          layout.x0 = b.box.x0 + b.padding[EK_SIDE_LEFT];
          layout.x1 = b.box.x1 - b.padding[EK_SIDE_RIGHT];
        } else {
          layout.x0 = cl->marginLeft;
          layout.x1 = (cl->pageBox.x1 - cl->pageBox.x0) - cl->marginRight;
        }
        if (stopDue()) {
          // Unlike the stops before a rule or a block start, this piece is fully handled. Leaving
          // index on it would close a second block when the layout is continued.
          ++index;
          return;
        }
        break;
      }
      case EK_PIECE_RUBY:
        // The whole ruby group is queued at once. The returned index makes the loop step onto the
        // closing piece, which falls to the default case and is ignored.
        index = ProcessRubyContent(pieces, index, layout);
        break;
      default:
        break;
    }
  }
  Normalise(layout, measuring);
  // Text after the last block boundary has no further piece to trigger it, so it is set here.
  ProcessPiecesInBlock(layout, measuring);
  PlaceMarkersLeftAtEnd(layout);
  if (layout.pendingFloat) DropFloat(layout);  // the flow ends below its float
}

// --- Block starts and ends --------------------------------------------------------------------

namespace {

// A length of a block's box: absolute units, em/ex of the font size, % of base, else bare.
double BoxLength(CEKLayoutProcessor& p, const __EKCSSDVALUE& v, double base, double fontSize) {
  double px = 0;
  if (p.CSSValue2PiexlBasic(v, px)) return px;
  if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) return v.value * fontSize;
  if (v.unit == EK_UNIT_PERCENT) return v.value * base / 100.0;
  return v.value;
}

// Narrows [x0, x1] by a side when the rest stays wider than nothing.
void Shrink(double& x0, double& x1, double left, double right) {
  // The left side is applied first and the right side is tested against what is left. For a width
  // of 100 with left 60 and right 50, the left leaves 40 and the right is ignored, so the range
  // cannot turn inside out.
  if (x1 - x0 > kMarginEps && x1 - (x0 + left) > kMarginEps) x0 += left;
  if (x1 - x0 > kMarginEps && (x1 - right) - x0 > kMarginEps) x1 -= right;
}

}  // namespace

// Opens a block: works out its side edges from the parent, then its vertical position, and pushes
// it. The push comes last because the parent's values are read from the top of the stack until
// then.
void CEKLayoutProcessor::UseMargingOnBegin(__EKPAGELAYOUTDATA& layout,
                                           const __EKHTMLPIECE* piece, bool sub) {
  __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  const __EKHTMLBLOCKINFO* parent =
      layout.blockStack.empty() ? nullptr : layout.blockStack.back().get();
  if (layout.blockStack.size() >= kMaxBlockDepth) {
    // Deeper than the piece model nests: the block lays out as part of its parent.
    ++layout.uncountedBlocks;
    return;
  }
  auto info = std::make_unique<__EKHTMLBLOCKINFO>();
  info->piece = piece;
  const __EKCSSSTYLE* s = piece->style;
  info->style = s;
  double x0, x1;
  if (parent) {
    x0 = parent->box.x0 + parent->padding[EK_SIDE_LEFT];
    x1 = parent->box.x1 - parent->padding[EK_SIDE_RIGHT];
  } else {
    x0 = cl->marginLeft;
    x1 = (cl->pageBox.x1 - cl->pageBox.x0) - cl->marginRight;
  }
  const double fs = GetCurFontSize(s);
  const double avail = x1 - x0;
  if (s && s->margin) {
    // Percentages of all four margins refer to the available width, top and bottom included, as
    // CSS defines it.
    for (int i = 0; i < 4; ++i) info->margin[i] = BoxLength(*this, s->margin[i], avail, fs);
  }
  Shrink(x0, x1, info->margin[EK_SIDE_LEFT], info->margin[EK_SIDE_RIGHT]);
  const double extent = x1 - x0;
  // The width is taken inside the margins. One that is not smaller than the room left is ignored,
  // and a maximum width of 1 pixel or less does not apply.
  if (s && s->box && s->box->width.IsSet() && s->box->width.unit > EK_UNIT_NOLENGTH) {
    double w = BoxLength(*this, s->box->width, extent, fs);
    if (s->box->maxWidth.unit > EK_UNIT_NOLENGTH) {
      const double mw = BoxLength(*this, s->box->maxWidth, extent, fs);
      if (mw < w && mw > 1) w = mw;
    }
    if (w > 1 && w < extent) {
      const int side = s->box->floatKind;
      const int align = parent && parent->style && parent->style->text ? parent->style->text->align
                                                                       : 0;
      // A narrower box is placed by its float side, else by the parent's text alignment, else to
      // the left. In a range of 100 to 500 with width 200, centred gives 200 to 400 and right
      // gives 300 to 500.
      if (side == kBlockFloatRight) {
        x0 = x1 - w;
      } else if (side != kBlockFloatLeft && parent && align == kAlignCenter) {
        x0 = (x0 + x1 - w) / 2;
        x1 = x0 + w;
      } else if (side != kBlockFloatLeft && parent && align == kAlignRight) {
        x0 = x1 - w;
      } else {
        x1 = x0 + w;
      }
    }
  }
  info->box.x0 = x0;
  info->box.x1 = x1;
  if (s && s->padding) {
    for (int i = 0; i < 4; ++i) info->padding[i] = BoxLength(*this, s->padding[i], avail, fs);
  }
  double in0 = x0, in1 = x1;
  Shrink(in0, in1, info->padding[EK_SIDE_LEFT], info->padding[EK_SIDE_RIGHT]);
  // Replaces the declared padding with what Shrink applied, which is 0 for a side that did not
  // fit. Children add the padding to the box edge, so the two have to match the layout's edges.
  info->padding[EK_SIDE_LEFT] = in0 - x0;
  info->padding[EK_SIDE_RIGHT] = x1 - in1;
  layout.x0 = in0;
  layout.x1 = in1;
  if (s && s->box && s->box->height.unit > EK_UNIT_NOLENGTH) {
    info->height = BoxLength(*this, s->box->height, extent, fs);
  }
  const __EKPARAGRAPHSTYLE& ps = m_pParams->paragraphStyle;
  // The reader's paragraph spacing yields to a top margin the book declares important.
  if (piece->tagType == kTagP && (ps.flags & (EK_PARASTYLE_LINEHEIGHT | EK_PARASTYLE_SPACING)) &&
      !(ps.sparesHeadings && (piece->flags & EK_PIECEFLAG_HEADING)) &&
      !(s && s->IsImportant(static_cast<EKCSSField>(EK_FIELD_MARGIN + EK_SIDE_TOP)))) {
    // Both settings are turned into factors and the larger wins. With line height 1.5, spacing 0.8
    // and a font size of 20, the factors are 1.5 and 1.8, so the top margin is 0.8 * 20 = 16.
    const double lh = (ps.flags & EK_PARASTYLE_LINEHEIGHT) ? ps.lineHeight : 1.0;
    const double sp = (ps.flags & EK_PARASTYLE_SPACING) ? ps.spacing + 1.0 : 1.0;
    info->margin[EK_SIDE_TOP] = (std::max(lh, sp) - 1.0) * fs;
    info->padding[EK_SIDE_TOP] = 0;
    // Tells the block's end to derive the bottom spacing from this top margin and to drop the
    // bottom padding.
    info->customSpacing = true;
  }
  info->decorated = IsDecorated(s);
  info->inDecorated = info->decorated || (parent && parent->inDecorated);

  // Vertical: collapse the top margin against what stands above.
  const double top = info->margin[EK_SIDE_TOP];
  // On this path the block's own top margin is not added to y. The new page starts with a quarter
  // page carried, so a child's top margin adds only what exceeds that.
  if (PageBreak(s, EK_PAGEBREAK_BEFORE) && !sub && layout.y > 0 && layout.pageHasContent) {
    NextPage(layout, false);
    layout.carriedMargin = (cl->pageBox.y1 - cl->pageBox.y0) * 0.25;
    layout.breakMark = 2;
  } else if (top > layout.carriedMargin) {
    layout.y += top - layout.carriedMargin;
    // A negative margin pulls the block up only when no margin is carried, and not past the top of
    // the content area.
    layout.carriedMargin = top;
  } else if (top < 0 && std::fabs(layout.carriedMargin) < kMarginEps) {
    layout.y += top;
    if (layout.y < 0) layout.y = 0;
  }
  Normalise(layout, false);
  // Recorded after the page may have turned, so the box starts on the page its content starts on.
  // It is measured from the page's top edge, whereas y starts below the top margin.
  info->box.top = cl->marginTop + layout.y;
  info->box.startPage = layout.page;
  if (info->padding[EK_SIDE_TOP] > 0) {
    // Padding separates the block's margin from those of its children, so the first child's top
    // margin counts in full.
    layout.carriedMargin = 0;
    layout.y += info->padding[EK_SIDE_TOP];
    Normalise(layout, false);
  }
  layout.lastInlineStyle = nullptr;
  layout.blockStack.push_back(std::move(info));
}

double CEKLayoutProcessor::LimitY() const { return m_pCurrentLayout->contentHeight; }

// Closes the top block's box and adds the spacing below it. The block stays on the stack, as the
// caller still draws its box and then pops it.
void CEKLayoutProcessor::UseMargingOnEnd(__EKPAGELAYOUTDATA& layout,
                                         const __EKCSSSTYLE* lastStyle, bool sub) {
  if (layout.uncountedBlocks || layout.blockStack.empty()) return;
  __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  __EKHTMLBLOCKINFO& b = *layout.blockStack.back();
  const __EKCSSSTYLE* s = lastStyle ? lastStyle : b.style;
  const double f = GetCurFontSize(s);
  double padBottom = b.padding[EK_SIDE_BOTTOM];
  double spacing = b.margin[EK_SIDE_BOTTOM];
  if (b.customSpacing) {
    // Dividing by the block's font size recovers the reader's factor, which is then applied to the
    // last run's size: 16 at size 20 is 0.8, and a last run of 24 gives 19.2.
    spacing = b.margin[EK_SIDE_TOP] / std::max(GetCurFontSize(b.style), kMarginEps) * f;
    padBottom = 0;
  } else if (s && s->font) {
    const __EKCSSDVALUE& lh = s->font->lineHeight;
    double l = 0;
    if (lh.unit == EK_UNIT_NUMBER) {
      l = lh.value * f;  // a bare number multiplies the size, as em does
    } else if (!CSSValue2PiexlBasic(lh, l)) {
      if (lh.unit == EK_UNIT_EM || lh.unit == EK_UNIT_EX) l = lh.value * f;
      else if (lh.unit == EK_UNIT_PERCENT) l = lh.value * f / 100.0;
    }
    // Line height sets a minimum for the space below: 1.5 at size 20 gives 30 - 14 = 16, so a
    // smaller bottom margin is raised to 16. With no usable line height the minimum is -0.7 of the
    // size, so a small negative margin survives.
    spacing = std::max(spacing, l - 0.7 * f);
  } else {
    spacing = std::max(spacing, 0.0);
  }
  if (b.height > 1) {
    // A declared height fixes the box's bottom on its start page, while y stays where the content
    // and padding left it.
    b.box.bottom = b.box.top + b.height;
    b.box.endPage = b.box.startPage;
  } else {
    b.box.bottom = cl->marginTop + layout.y + padBottom;
    b.box.endPage = layout.page;
    if (layout.y + padBottom < kMarginEps && layout.page > b.box.startPage) {
      // Nothing of the block reached this page: it ends with the page before.
      b.box.endPage = layout.page - 1;
      b.box.bottom = cl->marginTop + cl->contentHeight;
    }
  }
  layout.y += padBottom;
  Normalise(layout, false);
  const bool empty =
      b.box.startPage == b.box.endPage && std::fabs(b.box.top - b.box.bottom) < kMarginEps;
  const double limit = LimitY();
  if (PageBreak(b.style, EK_PAGEBREAK_AFTER) && !sub && layout.y > 0 && layout.pageHasContent) {
    NextPage(layout, false);
    layout.carriedMargin = (cl->pageBox.y1 - cl->pageBox.y0) * 0.25;
    layout.breakMark = 2;
  } else if (empty) {
    // A block without height lets margins collapse through it: with 20 carried, a spacing of 30
    // adds only 10.
    if (spacing > layout.carriedMargin) {
      layout.y += spacing - layout.carriedMargin;
      layout.carriedMargin = spacing;
    }
  } else {
    // Spacing that would cross the page's end is cut to fit. With y 780, a limit of 800 and
    // spacing 30, only 20 is added, so y ends exactly on the limit and Normalise does not turn the
    // page.
    if (layout.y > 0 && layout.y < limit - kMarginEps && layout.y + spacing > limit + kMarginEps) {
      spacing = limit - layout.y;
    }
    layout.y += spacing;
    // Carried so that the next top margin collapses against it: after 16 here, a top margin of 24
    // adds 8.
    layout.carriedMargin = spacing;
  }
  if (layout.y < 0) layout.y = 0;
  Normalise(layout, false);
}

void CEKLayoutProcessor::UseMargingOnSeparate(__EKPAGELAYOUTDATA& layout,
                                              const __EKHTMLPIECE* piece, bool measuring) {
  __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  const __EKHTMLBLOCKINFO* parent =
      layout.blockStack.empty() ? nullptr : layout.blockStack.back().get();
  double x0, x1;
  if (parent) {
    x0 = parent->box.x0 + parent->padding[EK_SIDE_LEFT];
    x1 = parent->box.x1 - parent->padding[EK_SIDE_RIGHT];
  } else {
    x0 = cl->marginLeft;
    x1 = (cl->pageBox.x1 - cl->pageBox.x0) - cl->marginRight;
  }
  // A rule without margins of its own gets half the default font size above and below.
  const double def = GetCurFontSize(nullptr) / 2;
  double top = def, bottom = def, thickness = 1;
  const __EKCSSSTYLE* s = piece->style;
  const double extent = layout.x1 - layout.x0;
  const double fs = GetCurFontSize(s);
  if (s && s->margin) {
    if (s->margin[EK_SIDE_TOP].unit > EK_UNIT_NOLENGTH) {
      top = BoxLength(*this, s->margin[EK_SIDE_TOP], extent, fs);
    }
    if (s->margin[EK_SIDE_BOTTOM].unit > EK_UNIT_NOLENGTH) {
      bottom = BoxLength(*this, s->margin[EK_SIDE_BOTTOM], extent, fs);
    }
    const double avail = x1 - x0;
    double left = 0, right = 0;
    if (s->margin[EK_SIDE_LEFT].unit > EK_UNIT_NOLENGTH) {
      left = BoxLength(*this, s->margin[EK_SIDE_LEFT], avail, fs);
    }
    if (s->margin[EK_SIDE_RIGHT].unit > EK_UNIT_NOLENGTH) {
      right = BoxLength(*this, s->margin[EK_SIDE_RIGHT], avail, fs);
    }
    Shrink(x0, x1, left, right);
  }
  if (s && s->box && s->box->height.unit > EK_UNIT_NOLENGTH) {
    thickness = std::max(0.0, BoxLength(*this, s->box->height, extent, fs));
  }
  layout.y += top;
  if (measuring) {
    layout.y += bottom;
    return;
  }
  // Comes before the box is built, so a rule pushed past the page's end is drawn at the top of the
  // next page.
  Normalise(layout, measuring);
  // Without a border or background nothing is drawn and the rule only takes up space.
  if (s && (s->border || s->background)) {
    // The rule is drawn as a box of its thickness, as wide as its style says within the extent.
    double w = x1 - x0;
    if (s->box && s->box->width.unit > EK_UNIT_NOLENGTH) {
      const double given = BoxLength(*this, s->box->width, x1 - x0, fs);
      if (given > 0 && given < w) w = given;
    }
    const int align = parent && parent->style && parent->style->text ? parent->style->text->align
                                                                     : 0;
    if (align == kAlignCenter) x0 = (x0 + x1 - w) / 2;
    else if (align == kAlignRight) x0 = x1 - w;
    __EKCROSSPAGEBOX box;
    box.x0 = x0;
    box.x1 = x0 + w;
    box.startPage = box.endPage = layout.page;
    box.top = cl->marginTop + layout.y;
    box.bottom = box.top + thickness;
    PageAddBoxPath(box, s, false);
  }
  layout.y += thickness + bottom;
  layout.carriedMargin = bottom;
  if (layout.y < 0) layout.y = 0;
  Normalise(layout, measuring);
}

// Combines the body's margins and padding with the chapter's margins. The combined padding and
// margin act as one page margin, so the content height is computed again from the result.
void CEKLayoutProcessor::ChangeBodyMargin(const __EKCSSSTYLE* body) {
  if (!body || (!body->margin && !body->padding)) return;
  __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  const double width = cl->pageBox.x1 - cl->pageBox.x0;
  const double fs = GetCurFontSize(body);
  // Order top, bottom, left, right, as the chapter's margins.
  const int sides[4] = {EK_SIDE_TOP, EK_SIDE_BOTTOM, EK_SIDE_LEFT, EK_SIDE_RIGHT};
  double values[4] = {0, 0, 0, 0};
  double margins[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (body->margin) margins[i] = BoxLength(*this, body->margin[sides[i]], width, fs);
  }
  // Padding percentages refer to the width left between the body's side margins, margin
  // percentages to the full page width.
  const double rest = width - margins[2] - margins[3];
  for (int i = 0; i < 4; ++i) {
    values[i] = margins[i];
    if (body->padding) values[i] += BoxLength(*this, body->padding[sides[i]], rest, fs);
  }
  double* book[4] = {&cl->marginTop, &cl->marginBottom, &cl->marginLeft, &cl->marginRight};
  double result[4];
  for (int i = 0; i < 4; ++i) {
    // For a body value of 20 and a chapter margin of 50, mode 0 gives 20, mode 1 gives 50, mode 3
    // the smaller, 20, and other modes the larger, 50.
    switch (m_pParams->param.bodyMarginMode) {
      case 0: result[i] = values[i]; break;
      case 1: result[i] = *book[i]; break;
      case 3: result[i] = std::min(values[i], *book[i]); break;
      default: result[i] = std::max(values[i], *book[i]); break;
    }
  }
  const double height = cl->pageBox.y1 - cl->pageBox.y0;
  // If the result would leave a pixel or less in either direction, all four old margins are kept
  // instead of a mix of old and new.
  if (height - result[0] - result[1] <= 1 || width - result[2] - result[3] <= 1) return;
  for (int i = 0; i < 4; ++i) *book[i] = result[i];
  cl->contentHeight = height - cl->marginTop - cl->marginBottom;
  // Without open blocks the root's edges follow directly from the margins. With open blocks they
  // belong to the innermost block and are left alone.
  if (cl->root.blockStack.empty()) {
    cl->root.x0 = cl->marginLeft;
    cl->root.x1 = width - cl->marginRight;
  }
}

// Returns true when a single break is dropped, with index just before the following text. Returns
// false with index moved to the last break when a run of two or more is reduced to one. Returns
// false with index unchanged when the break stands.
bool CEKLayoutProcessor::TryToMergeParagraph(const std::vector<__EKHTMLPIECE*>& pieces,
                                             long& index, const __EKCSSSTYLE* style) const {
  const long n = static_cast<long>(pieces.size());
  if (index < 1 || index >= n) return false;
  const __EKHTMLPIECE* prev = pieces[static_cast<size_t>(index - 1)];
  if (!prev || prev->type != EK_PIECE_TEXT) return false;
  // One break: a p end followed by a p start of the given style, or a br.
  auto breakAt = [&](long i) -> long {
    if (i >= n) return 0;
    const __EKHTMLPIECE* p = pieces[static_cast<size_t>(i)];
    if (!p) return 0;
    if (p->type == EK_PIECE_BREAK && p->tagType == kTagBr) return 1;  // one piece (a count)
    if (p->type == EK_PIECE_BLOCKEND && p->tagType == kTagP && i + 1 < n) {
      const __EKHTMLPIECE* q = pieces[static_cast<size_t>(i + 1)];
      // Styles are compared by pointer, so paragraphs merge only when they share the same style
      // object.
      if (q && q->type == EK_PIECE_BLOCK && q->tagType == kTagP && q->style == style)
        return 2;  // two pieces (a count)
    }
    return 0;
  };
  long at = index, last = index, breaks = 0;
  // Follows the run by the size of each break. For text 4, paragraph end 5, start 6 and text 7
  // there is one break, at ends on 7, and a merge sets index to 6.
  for (long len; (len = breakAt(at)) != 0; at += len) {
    last = at;
    ++breaks;
  }
  if (breaks >= 2) {
    index = last;
    return false;
  }
  if (breaks != 1) return false;
  const long nextIndex = at;
  const __EKHTMLCONTENT* before = TextOf(prev);
  const __EKHTMLCONTENT* after = nextIndex < n ? TextOf(pieces[static_cast<size_t>(nextIndex)])
                                                : nullptr;
  if (!before || !after || before->text.IsEmpty() || after->text.IsEmpty()) return false;
  // Texts in different styles are kept apart, so a heading-like line does not run into its
  // neighbour.
  if (pieces[static_cast<size_t>(nextIndex)]->style != prev->style) return false;
  const wchar_t first = after->text.GetAt(0);
  const wchar_t lastCh = before->text.GetAt(before->text.Length() - 1);
  // The break stands only if the text before ends a sentence and the text after does not open with
  // continuing punctuation. A full stop followed by a letter stays apart; a comma followed by a
  // letter joins.
  if (!StartsContinuation(first) && EndsSentence(lastCh)) return false;
  index = nextIndex - 1;  // the loop steps onto the following text
  return true;
}

// Queues a ruby group as one run of pending pieces, so a block boundary cannot split it. Depth
// counts nested groups, and piece types not listed are left out of the run.
long CEKLayoutProcessor::ProcessRubyContent(const std::vector<__EKHTMLPIECE*>& pieces,
                                            long index, __EKPAGELAYOUTDATA& layout) const {
  const long n = static_cast<long>(pieces.size());
  long depth = 0;
  for (long i = index; i < n; ++i) {
    const __EKHTMLPIECE* p = pieces[static_cast<size_t>(i)];
    if (!p) continue;
    switch (p->type) {
      case EK_PIECE_RUBY:
        ++depth;
        layout.pendingPieces.push_back(p);
        break;
      case EK_PIECE_RUBYEND:
        layout.pendingPieces.push_back(p);
        if (--depth <= 0) return i - 1;
        break;
      case EK_PIECE_TEXT:
      case EK_PIECE_RUBYPART:
      case EK_PIECE_RUBYPARTEND:
        layout.pendingPieces.push_back(p);
        if (p->type == EK_PIECE_TEXT) layout.lastInlineStyle = p->style;
        break;
      default:
        break;
    }
  }
  // A group that is not closed takes in the rest of the pieces, and the caller's loop then ends.
  return n - 1;
}

// Stores running totals, not single weights: a text of 12 characters, a break and an image give
// 12, 22 and 122. Null pieces get an entry too, so positions match the piece indexes, and the
// totals do not decrease.
void CEKLayoutProcessor::AddPieceWeight(const std::vector<__EKHTMLPIECE*>& pieces,
                                        __EKPIECEPAGEMAPDATA& map) const {
  map.pieceWeights.clear();
  map.pieceWeights.reserve(pieces.size());
  long long total = 0;
  for (const __EKHTMLPIECE* p : pieces) {
    long long w = 10;
    if (p && (p->type == EK_PIECE_TEXT || p->type == EK_PIECE_LISTITEM)) {
      const __EKHTMLCONTENT* c = p->Content();
      w = c ? c->text.Length() : 0;
    } else if (p && (p->type == EK_PIECE_IMAGE || p->type == EK_PIECE_GRAPH)) {
      w = 100;
    } else if (p && (p->type == EK_PIECE_TABLEPART || p->type == EK_PIECE_TABLEPARTEND)) {
      w = 3;
    }
    total += w;
    map.pieceWeights.push_back(total);
  }
}
