// Chapter layout of tables and list markers.
//
// Design note. A table is read from the flat piece list into rows and cells first (a nested
// table becomes a record of its own, laid out after the enclosing one); column widths come from
// the cells' percentages when enough of them give one, else from an estimate of each cell's
// content that is linear in its characters. Each cell is measured in a flow of its own, the row
// takes the tallest, and the cells are then laid out for real in the chapter's root flow at the
// row's place. A row that does not fit below the current y starts the next page when it fits on
// a page of its own, so rows stay whole; a taller row runs its lines across pages and the row
// bottom follows the lowest cell.
//
// An outside list marker hangs left of its item's text, in one line of its own set flush right,
// on the baseline of the item's first line: it waits for that line, and is placed before it
// (so the page's text reads marker first) once the engine has shown where the line falls. A
// list whose widest marker would not fit between its items' text and the edge the list stands
// in takes the missing width as left padding, so markers never leave the page.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/CEKMercManager.h"
#include "engine/epub/EKLayoutTable.h"
#include "engine/epub/EKVocabulary.h"
#include "engine/epub/EKXHTMLTags.h"
#include "engine/layout/stream/CHTMLBlockLayoutEnumerator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

constexpr double kTableEps = 0.0001;
constexpr int kVAlignTop = 2, kVAlignBottom = 4;
constexpr double kMarkerGap = 0.5;    // font sizes between a marker and its item's text
constexpr double kMarkerRoom = 16;    // font sizes a marker may take: the longest numeral

// A length of a table's parts: absolute units, em/ex of the font size, % of base, else bare.
double TableLength(CEKLayoutProcessor& p, const __EKCSSDVALUE& v, double base, double fontSize) {
  double px = 0;
  if (p.CSSValue2PiexlBasic(v, px)) return px;
  if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) return v.value * fontSize;
  if (v.unit == EK_UNIT_PERCENT) return v.value * base / 100.0;
  return v.value;
}

// Narrows [x0, x1] by each side while the rest stays wider than nothing.
void TableShrink(double& x0, double& x1, double left, double right) {
  if (x1 - x0 > kTableEps && x1 - (x0 + left) > kTableEps) x0 += left;
  if (x1 - x0 > kTableEps && (x1 - right) - x0 > kTableEps) x1 -= right;
}

// Roman numerals spelt with the single-letter numerals of the Number Forms block.
std::wstring Roman(long n, bool upper) {
  const wchar_t base = upper ? 0x2160 : 0x2170;
  // Offsets into the block: I 0, V 4, X 9, L 12, C 13, D 14, M 15; -1 none.
  struct Step {
    long value;
    int first, second;
  };
  static const Step kSteps[] = {{1000, 15, -1}, {900, 13, 15}, {500, 14, -1}, {400, 13, 14},
                                {100, 13, -1},  {90, 9, 13},   {50, 12, -1},  {40, 9, 12},
                                {10, 9, -1},    {9, 0, 9},     {5, 4, -1},    {4, 0, 4},
                                {1, 0, -1}};
  std::wstring out;
  for (const Step& s : kSteps) {
    for (; n >= s.value; n -= s.value) {
      out += static_cast<wchar_t>(base + s.first);
      if (s.second >= 0) out += static_cast<wchar_t>(base + s.second);
    }
  }
  return out;
}

// Lower-greek counting as other readers do: the 24 letters alpha to omega (final sigma is no
// numeral), then two letters from alpha alpha after omega, three after omega omega, and so on.
std::wstring GreekLetters(long n) {
  static const wchar_t kLetters[] = L"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8"
                                    L"\u03B9\u03BA\u03BB\u03BC\u03BD\u03BE\u03BF\u03C0"
                                    L"\u03C1\u03C3\u03C4\u03C5\u03C6\u03C7\u03C8\u03C9";
  constexpr long kCount = 24;
  std::wstring out;
  for (; n > 0; n = (n - 1) / kCount) out.insert(out.begin(), kLetters[(n - 1) % kCount]);
  return out;
}

void EndRow(__EKHTMLTABLEPIECEINFO& t, const __EKHTMLPIECE* end) {
  const int row = t.openRow->index;
  t.spanning.erase(std::remove_if(t.spanning.begin(), t.spanning.end(),
                                  [&](const __EKHTMLTDINFO* c) {
                                    return c->row + c->rowspan - 1 <= row;
                                  }),
                   t.spanning.end());
  t.openRow->endPiece = end;
  t.openRow = nullptr;
  t.openCell = nullptr;
  ++t.currentRow;
  t.currentColumn = 0;
}

}  // namespace

// --- List markers -----------------------------------------------------------------------------

void CEKLayoutProcessor::GetListIndexChar(CUnicodeString& text, int type, long number) {
  std::wstring s = EK_MERCSTR_LISTINDEX;  // five spaces
  auto single = [&](wchar_t ch) {
    s[2] = ch;
    s[3] = L'.';
  };
  switch (type) {
    case 2: s[2] = 0x2022; break;
    case 3: s[2] = 0x25E6; break;
    case 4: s[2] = 0x25AA; break;
    case 5:
    case 6:
      if (number >= 1) {
        // The first two places hold the number right-aligned; longer numbers widen the marker.
        std::wstring digits = std::to_wstring(number);
        if (digits.size() < 2) digits.insert(0, 1, type == 6 ? L'0' : L' ');
        s = L" " + digits + L". ";
      }
      break;
    case 7:
    case 8:
      // Up to ten (twelve upper) the block has one letter per numeral; past that it is spelt
      // from its letters. Past 3999 roman numerals have no spelling, the number is written.
      if (number >= 1 && number <= (type == 7 ? 10 : 12)) {
        single(static_cast<wchar_t>((type == 7 ? 0x2170 : 0x2160) + number - 1));
      } else if (number >= 1 && number <= 3999) {
        s = L"  " + Roman(number, type == 8) + L". ";
      } else if (number > 3999) {
        s = L" " + std::to_wstring(number) + L". ";
      }
      break;
    case 9:
      if (number >= 1) {
        const std::wstring letters = GreekLetters(number);
        // One letter sits where a single numeral does; more fill the places decimals take.
        if (letters.size() == 1) {
          single(letters[0]);
        } else {
          s = L" " + letters + L". ";
        }
      }
      break;
    case 10:
      if (number >= 1 && number <= 26) single(static_cast<wchar_t>(L'a' + number - 1));
      break;
    case 11:
      if (number >= 1 && number <= 26) single(static_cast<wchar_t>(L'A' + number - 1));
      break;
    default: break;
  }
  text = CUnicodeString(s.c_str());
}

void CEKLayoutProcessor::AddListItemIndex(const __EKHTMLBLOCKINFO& list,
                                          const __EKHTMLBLOCKINFO& item,
                                          __EKPAGELAYOUTDATA& layout,
                                          const std::vector<__EKHTMLPIECE*>& pieces, long index) {
  if (!list.piece || list.piece->type != EK_PIECE_LIST ||
      (list.piece->tagType != kTagOl && list.piece->tagType != kTagUl) || !item.piece ||
      item.piece->tagType != kTagLi || index < 0 ||
      static_cast<size_t>(index) >= pieces.size()) {
    return;
  }
  __EKHTMLPIECE* piece = pieces[static_cast<size_t>(index)];
  const __EKCSSSTYLE* s = item.style;
  if (!piece || piece->type != EK_PIECE_LISTITEM || !s || !s->list) return;
  CUnicodeString text;
  GetListIndexChar(text, s->list->type, list.childCount);
  bool blank = true;
  for (unsigned i = 0; i < text.Length() && blank; ++i) blank = text.GetAt(i) == L' ';
  if (blank) return;
  if (!piece->Content()) piece->content = std::make_unique<__EKHTMLCONTENT>();
  piece->Content()->text = text;

  if (s->list->position == 1) {  // inside: the marker starts the first line
    layout.pendingPieces.push_back(piece);
    return;
  }
  if (m_bMeasureOnly) return;  // outside the item's box, the marker moves nothing
  // Outside: it waits for the item's first line and ends a little left of the item's text.
  const double em = GetCurFontSize(s);
  __EKLISTMARKER marker;
  marker.piece = piece;
  marker.item = &item;
  marker.edge = layout.x0 - kMarkerGap * em;
  marker.width = kMarkerRoom * em;
  layout.pendingMarkers.push_back(marker);
}

void CEKLayoutProcessor::ReserveMarkerRoom(__EKPAGELAYOUTDATA& layout, __EKHTMLBLOCKINFO& list,
                                           const std::vector<__EKHTMLPIECE*>& pieces,
                                           long index) {
  const __EKCSSSTYLE* s = list.style;
  if (!list.piece || (list.piece->tagType != kTagOl && list.piece->tagType != kTagUl) || !s ||
      !s->list || s->list->position == 1) {
    return;
  }
  long items = 0, depth = 0;
  for (size_t i = static_cast<size_t>(index) + 1; i < pieces.size(); ++i) {
    const __EKHTMLPIECE* p = pieces[i];
    if (!p) continue;
    if (p->type == EK_PIECE_LIST) ++depth;
    if (p->type == EK_PIECE_LISTEND && depth-- == 0) break;
    if (p->type == EK_PIECE_LISTITEM && depth == 0) ++items;
  }
  // Every marker of the list is as wide as its characters: they are measured once, set in
  // one line, and the widest marker is summed from them.
  std::wstring chars = L" ";  // blanks first: the line then ends in a character that shows
  CUnicodeString text;
  for (long n = 1; n <= items; ++n) {
    GetListIndexChar(text, s->list->type, n);
    for (unsigned i = 0; i < text.Length(); ++i) {
      if (chars.find(text.GetAt(i)) == std::wstring::npos) chars += text.GetAt(i);
    }
  }
  std::map<wchar_t, double> advance;
  if (chars.size() < 2 || !MeasureMarkerCharacters(list, chars, advance)) return;
  double widest = 0;
  for (long n = 1; n <= items; ++n) {
    GetListIndexChar(text, s->list->type, n);
    double width = 0;
    for (unsigned i = 0; i < text.Length(); ++i) width += advance[text.GetAt(i)];
    widest = std::max(widest, width);
  }
  // From the edge the list stands in to its items' text.
  const double em = GetCurFontSize(s);
  const double room = layout.x0 - (list.box.x0 - list.margin[EK_SIDE_LEFT]);
  const double missing = widest + kMarkerGap * em - room;
  if (missing > kTableEps && layout.x1 - (layout.x0 + missing) > em) {
    list.padding[EK_SIDE_LEFT] += missing;
    layout.x0 += missing;
  }
}

bool CEKLayoutProcessor::MeasureMarkerCharacters(const __EKHTMLBLOCKINFO& list,
                                                 const std::wstring& chars,
                                                 std::map<wchar_t, double>& advance) {
  __EKHTMLPIECE sample;
  sample.type = EK_PIECE_LISTITEM;
  sample.tagType = kTagLi;
  sample.style = list.style;
  sample.flags = list.piece->flags;
  auto content = std::make_unique<__EKHTMLCONTENT>();
  content->text = CUnicodeString(chars.c_str());
  sample.content = std::move(content);
  __EKPAGELAYOUTDATA flow;
  flow.x1 = static_cast<double>(chars.size() + 1) * kMarkerRoom * GetCurFontSize(list.style);
  flow.markerFlow = true;
  flow.pendingPieces.push_back(&sample);
  long lines = 0;
  double height = 0;
  if (!MercProcessInBlock(flow, lines, height) || lines != 1) return false;
  auto* e = dynamic_cast<CHTMLBlockLayoutEnumerator*>(m_pMercItem->processor->GetLayoutEnumerator());
  if (!e || e->Atoms().size() != chars.size()) return false;
  // Set flush right: each character reaches to the next, the last to the line's end.
  const std::vector<__MP_PIECEATOMINFO>& atoms = e->Atoms();
  for (size_t i = 0; i < atoms.size(); ++i) {
    const double next = i + 1 < atoms.size() ? atoms[i + 1].dX : flow.x1;
    advance[chars[i]] = std::max(0.0, next - atoms[i].dX);
  }
  return true;
}

bool CEKLayoutProcessor::PlaceListMarkers(__EKPAGELAYOUTDATA& layout) {
  if (layout.pendingMarkers.empty()) return false;
  auto* e = dynamic_cast<CHTMLBlockLayoutEnumerator*>(m_pMercItem->processor->GetLayoutEnumerator());
  if (!e || e->PieceLines().empty()) return false;
  const std::vector<__MP_PIECEATOMINFO>& atoms = e->Atoms();
  const size_t count =
      std::min(atoms.size(), static_cast<size_t>(std::max(0, e->PieceLines().front().nAtomCount)));
  if (count == 0) return false;
  // The first line as PlaceAtoms will set it: its top is its first atom's, and it starts the
  // next page when it does not fit below y.
  const __MP_PIECELINEINFO& line = e->PieceLines().front();
  auto isBox = [](const __MP_PIECEATOMINFO& a) { return a.nAtomType == 3 || a.nAtomType == 4; };
  const double top = isBox(atoms[0]) ? atoms[0].rcBox.dY0 : line.dTop;
  double bottom = top;
  double baseline = isBox(atoms[0]) ? atoms[0].rcBox.dY1 : atoms[0].dY;
  bool text = !isBox(atoms[0]);
  for (size_t i = 0; i < count; ++i) {
    const __MP_PIECEATOMINFO& a = atoms[i];
    bottom = std::max(bottom, isBox(a) ? a.rcBox.dY1 : line.dBottom);
    if (!text && !isBox(a)) {
      baseline = a.dY;  // text sets the baseline a box only stands on
      text = true;
    }
  }
  long page = layout.page;
  double y = layout.y;
  if (bottom + y - top >= m_pCurrentLayout->contentHeight + kTableEps && y > kTableEps) {
    ++page;
    y = 0;
  }
  std::vector<__EKLISTMARKER> markers;
  markers.swap(layout.pendingMarkers);
  for (const __EKLISTMARKER& m : markers) LayOutMarker(layout, m, page, y + baseline - top, true);
  return true;
}

void CEKLayoutProcessor::PlaceItemMarkersAtTop(__EKPAGELAYOUTDATA& layout,
                                               const __EKHTMLBLOCKINFO& item) {
  std::vector<__EKLISTMARKER> waiting;
  for (const __EKLISTMARKER& m : layout.pendingMarkers) {
    if (m.item == &item) {
      LayOutMarker(layout, m, item.box.startPage, item.box.top - m_pCurrentLayout->marginTop,
                   false);
    } else {
      waiting.push_back(m);
    }
  }
  layout.pendingMarkers.swap(waiting);
}

void CEKLayoutProcessor::PlaceMarkersLeftAtEnd(__EKPAGELAYOUTDATA& layout) {
  for (auto b = layout.blockStack.rbegin();
       b != layout.blockStack.rend() && !layout.pendingMarkers.empty(); ++b) {
    PlaceItemMarkersAtTop(layout, **b);
  }
  std::vector<__EKLISTMARKER> rest;
  rest.swap(layout.pendingMarkers);
  for (const __EKLISTMARKER& m : rest) LayOutMarker(layout, m, layout.page, layout.y, false);
}

void CEKLayoutProcessor::LayOutMarker(__EKPAGELAYOUTDATA& layout, const __EKLISTMARKER& marker,
                                      long page, double y, bool onBaseline) {
  // A flow of its own, wide enough that the marker stays in one piece, set flush right.
  __EKPAGELAYOUTDATA flow;
  flow.page = page;
  flow.x0 = marker.edge - marker.width;
  flow.x1 = marker.edge;
  flow.markerFlow = true;
  flow.announcedPage = layout.announcedPage;
  flow.pendingPieces.push_back(marker.piece);
  long lines = 0;
  double height = 0;
  if (!MercProcessInBlock(flow, lines, height) || lines < 1) return;
  flow.y = y;
  if (onBaseline) {
    auto* e =
        dynamic_cast<CHTMLBlockLayoutEnumerator*>(m_pMercItem->processor->GetLayoutEnumerator());
    if (!e || e->Atoms().empty() || e->PieceLines().empty()) return;
    flow.y -= e->Atoms().front().dY - e->PieceLines().front().dTop;
  }
  PlaceAtoms(flow, false);
  if (flow.page == layout.page) layout.announcedPage = flow.announcedPage;
}

// --- Tables -----------------------------------------------------------------------------------

long CEKLayoutProcessor::ProcessTableContent(long index) {
  std::vector<std::unique_ptr<__EKHTMLTABLEPIECEINFO>> tables;
  const long last = ReadeTableFromPieces(index, tables);
  __EKPAGELAYOUTDATA& root = m_pCurrentLayout->root;
  Normalise(root, false);
  for (const auto& t : tables) {
    TablePreProcess(*t);
    TableMercProcess(*t);
  }
  return last;
}

long CEKLayoutProcessor::ReadeTableFromPieces(
    long index, std::vector<std::unique_ptr<__EKHTMLTABLEPIECEINFO>>& tables) {
  const std::vector<__EKHTMLPIECE*>& pieces = m_pCurrentLayout->pieces;
  const long n = static_cast<long>(pieces.size());
  const double defaultSize = GetCurFontSize(nullptr);
  std::vector<__EKHTMLTABLEPIECEINFO*> open;  // by nesting depth
  for (long i = index; i < n; ++i) {
    __EKHTMLPIECE* piece = pieces[static_cast<size_t>(i)];
    if (!piece) continue;
    __EKHTMLTABLEPIECEINFO* t = open.empty() ? nullptr : open.back();
    switch (piece->type) {
      case EK_PIECE_TABLE: {
        auto made = std::make_unique<__EKHTMLTABLEPIECEINFO>();
        made->startPiece = piece;
        const __EKCSSSTYLE* s = piece->style;
        if (s && s->table && s->table->hSpacing.unit > EK_UNIT_NOLENGTH) {
          const double fs = GetCurFontSize(s);
          auto spacing = [&](const __EKCSSDVALUE& v) {
            double px = 0;
            if (CSSValue2PiexlBasic(v, px)) return px;
            if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) return v.value * fs;
            if (v.unit == EK_UNIT_PERCENT) return v.value / 100.0;
            return v.value;
          };
          made->hasSpacing = true;
          made->spacingX = std::max(0.0, spacing(s->table->hSpacing));
          made->spacingY = s->table->vSpacing.unit > EK_UNIT_NOLENGTH
                               ? std::max(0.0, spacing(s->table->vSpacing))
                               : made->spacingX;
        }
        open.push_back(made.get());
        tables.push_back(std::move(made));
        break;
      }
      case EK_PIECE_TABLEEND:
        if (!t) break;
        t->endPiece = piece;
        open.pop_back();
        if (open.empty()) return i - 1;
        break;
      case EK_PIECE_TABLEPART:
        if (!t) break;
        if (piece->tagType == kTagTr) {
          if (t->openRow) EndRow(*t, nullptr);  // a row left open ends where the next begins
          auto row = std::make_unique<__EKHTMLTABLEROW>();
          row->startPiece = piece;
          row->index = t->currentRow;
          row->carried = t->spanning;
          row->before.swap(t->loose);
          t->openRow = row.get();
          t->openCell = nullptr;
          t->currentColumn = 0;
          t->rows.push_back(std::move(row));
        } else if ((piece->tagType == kTagTd || piece->tagType == kTagTh) && t->openRow) {
          auto cell = std::make_unique<__EKHTMLTDINFO>();
          cell->startPiece = piece;
          cell->row = t->openRow->index;
          unsigned col = t->currentColumn;
          for (bool moved = true; moved;) {
            moved = false;
            for (const __EKHTMLTDINFO* sp : t->spanning) {
              if (col >= sp->column && col < sp->column + sp->colspan) {
                col = sp->column + sp->colspan;
                moved = true;
                break;
              }
            }
          }
          cell->column = col;
          t->columnCount = std::max(t->columnCount, col + 1);
          if (const __EKHTMLCELLINFO* info = piece->ContentAs<__EKHTMLCELLINFO>()) {
            if (info->colspan > 1) {
              cell->colspan = static_cast<unsigned>(std::min(info->colspan, kMaxColspan));
            }
            if (info->rowspan > 1) {
              cell->rowspan = static_cast<int>(std::min(info->rowspan, kMaxRowspan));
            }
          }
          if (const __EKCSSSTYLE* s = piece->style) {
            if (s->box && s->box->width.unit == EK_UNIT_PERCENT && s->box->width.value > 0) {
              cell->percentWidth = s->box->width.value;
            }
            if (s->box) cell->verticalAlign = s->box->verticalAlign;
          }
          if (cell->rowspan > 1) t->spanning.push_back(cell.get());
          t->openCell = cell.get();
          t->openRow->cells.push_back(std::move(cell));
        }
        break;
      case EK_PIECE_TABLEPARTEND:
        if (!t) break;
        if (t->openCell && (piece->tagType == kTagTd || piece->tagType == kTagTh)) {
          t->openCell->endPiece = piece;
          t->currentColumn += t->openCell->colspan;
          t->openCell = nullptr;
        } else if (t->openRow && piece->tagType == kTagTr) {
          EndRow(*t, piece);
        }
        break;
      default: {
        if (t && !t->openCell &&
            (piece->type == EK_PIECE_TEXT || piece->type == EK_PIECE_IMAGE ||
             piece->type == EK_PIECE_GRAPH)) {
          (t->openRow ? t->openRow->before : t->loose).push_back(piece);
        }
        if (!t || !t->openCell) break;
        __EKHTMLTDINFO& cell = *t->openCell;
        cell.pieces.push_back(piece);
        double w = 0;
        if (piece->type == EK_PIECE_TEXT && piece->Content()) {
          // A short text wants its own width; a long one wraps, so it asks for less.
          const double chars = piece->Content()->text.Length();
          const double fs = GetCurFontSize(piece->style);
          w = chars <= 19 ? fs * (chars + 2) : fs * (20 + std::sqrt(chars - 20));
        } else if (piece->type == EK_PIECE_IMAGE) {
          long iw = 0, ih = 0;
          bool natural = false;
          const __EKHTMLCONTENT* c = piece->Content();
          if (c && c->image) GetImageSize(c->image.get(), piece->style, iw, ih, natural, 0, 0);
          w = iw > 1 ? static_cast<double>(iw) : 10 * defaultSize;
        } else if (piece->type == EK_PIECE_GRAPH && piece->Graph()) {
          const __EKCSSDVALUE& gw = piece->Graph()->width;
          if (gw.unit != EK_UNIT_PERCENT) {
            w = TableLength(*this, gw, 0, GetCurFontSize(piece->style));
          }
          if (!(w > 1)) w = 10 * defaultSize;
        }
        if (std::isfinite(w)) cell.contentWidth = std::max(cell.contentWidth, w);
        break;
      }
    }
  }
  return n - 1;
}

void CEKLayoutProcessor::TablePreProcess(__EKHTMLTABLEPIECEINFO& table) {
  const unsigned count = table.columnCount;
  table.columns.assign(count, __EKHTMLTABLECOLWIDTH());
  if (count == 0) return;
  unsigned percentCells = 0;
  double percentTotal = 0, total = 0;
  for (const auto& row : table.rows) {
    for (const auto& cell : row->cells) {
      __EKHTMLTABLECOLWIDTH& col = table.columns[cell->column];
      if (cell->percentWidth > col.percent) {
        col.percent = cell->percentWidth;
        ++percentCells;
        if (cell->colspan <= 1) percentTotal += cell->percentWidth;
      }
      const double weight = cell->contentWidth * cell->rowspan;
      if (cell->colspan <= 1) {
        col.content += weight;
      } else {
        const unsigned last = std::min(count, cell->column + cell->colspan);
        for (unsigned c = cell->column; c < last; ++c) {
          table.columns[c].content += weight / cell->colspan;
        }
      }
      total += weight;
    }
  }
  bool percentMode = 2 * percentCells >= count && percentTotal >= 3 && percentTotal <= 100;
  if (percentMode) {
    double rest = 100;
    unsigned small = 0;
    for (const __EKHTMLTABLECOLWIDTH& c : table.columns) {
      if (c.percent > 3) rest -= c.percent;
      else ++small;
    }
    if (small != 0 && rest <= 97) {
      if (rest > 3.0 * small) {
        for (__EKHTMLTABLECOLWIDTH& c : table.columns) {
          if (c.percent <= 3) c.percent = rest / small;
        }
      } else {
        percentMode = false;
      }
    } else if (small != 0) {
      // Columns without any percentage share the rest rather than vanish with their text.
      unsigned none = 0;
      for (const __EKHTMLTABLECOLWIDTH& c : table.columns) none += c.percent <= 0 ? 1 : 0;
      for (__EKHTMLTABLECOLWIDTH& c : table.columns) {
        if (c.percent <= 0) c.percent = rest / none;
      }
    }
  }
  if (!percentMode) {
    // No column narrower than a fifteenth of the whole.
    for (__EKHTMLTABLECOLWIDTH& c : table.columns) {
      if (c.content < total / 15) {
        total += total / 15 - c.content;
        c.content = total / 15;
      }
    }
    for (__EKHTMLTABLECOLWIDTH& c : table.columns) {
      c.percent = total > 3 ? c.content * 100 / total : 100.0 / count;
    }
  }
  const __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  double left = cl->marginLeft, right = (cl->pageBox.x1 - cl->pageBox.x0) - cl->marginRight;
  if (!cl->root.blockStack.empty()) {
    const __EKHTMLBLOCKINFO& b = *cl->root.blockStack.back();
    left = b.box.x0;
    right = b.box.x1;
    TableShrink(left, right, b.padding[EK_SIDE_LEFT], b.padding[EK_SIDE_RIGHT]);
  }
  double width = right - left;
  // Spans of many columns: spacing never takes more than half the width, and percentages
  // together never more than all of it, so every column stays inside the table.
  if (table.hasSpacing && table.spacingX * (count + 1.0) > width / 2) {
    table.spacingX = std::max(0.0, width / 2 / (count + 1.0));
  }
  if (table.hasSpacing) width -= table.spacingX * (count + 1.0);
  double sum = 0;
  for (const __EKHTMLTABLECOLWIDTH& c : table.columns) sum += std::max(0.0, c.percent);
  for (__EKHTMLTABLECOLWIDTH& c : table.columns) {
    c.percent = std::max(0.0, c.percent);
    if (sum > 100) c.percent = c.percent * 100 / sum;
  }
  double x = left;
  for (__EKHTMLTABLECOLWIDTH& c : table.columns) {
    if (table.hasSpacing) x += table.spacingX;
    c.x0 = x;
    x += width * c.percent / 100;
    c.x1 = x;
  }
}

void CEKLayoutProcessor::SetTableCellWidth(__EKHTMLTABLEPIECEINFO& table, __EKHTMLTDINFO& cell) {
  if (table.columns.empty()) return;
  const unsigned last = static_cast<unsigned>(
      std::min<unsigned long>(table.columns.size() - 1,
                              static_cast<unsigned long>(cell.column) + cell.colspan - 1));
  const double x0 = table.columns[std::min<size_t>(cell.column, table.columns.size() - 1)].x0;
  const double x1 = table.columns[last].x1;
  const double width = x1 - x0;
  __EKHTMLBLOCKINFO& b = cell.Flow().block;
  b = __EKHTMLBLOCKINFO();
  b.piece = cell.startPiece;
  b.style = cell.startPiece ? cell.startPiece->style : nullptr;
  if (b.style && b.style->padding) {
    const double fs = GetCurFontSize(b.style);
    for (int i = 0; i < 4; ++i) b.padding[i] = TableLength(*this, b.style->padding[i], width, fs);
  }
  double& pl = b.padding[EK_SIDE_LEFT];
  double& pr = b.padding[EK_SIDE_RIGHT];
  if (width <= 5) {
    pl = pr = 0;
  } else if (width < 200 && pl + pr > 0.4 * width) {
    // Narrow cells keep most of their width for content.
    const double k = (pl + pr) * 2.5 / width;
    pl /= k;
    pr /= k;
  }
  b.box.x0 = x0;
  b.box.x1 = x1;
  if (x1 - x0 - pl - pr < 1) {
    // A column narrower than a pixel cannot hold text: the cell takes the table's width, so
    // its content overlaps its neighbours rather than being lost.
    b.box.x0 = table.columns.front().x0;
    b.box.x1 = std::max(table.columns.back().x1, b.box.x0 + 1);
    pl = pr = 0;
  }
  b.decorated = false;
  __EKPAGELAYOUTDATA& l = cell.Flow().layout;
  l.x0 = b.box.x0;
  l.x1 = b.box.x1;
  TableShrink(l.x0, l.x1, pl, pr);
  l.y = 0;
  l.carriedMargin = 0;
}

namespace {

// The cell's flow restarts at (page, y) with its own block as the base of its stack.
void ResetCellFlow(__EKHTMLTDINFO& cell, long page, double y, long announced) {
  __EKPAGELAYOUTDATA& l = cell.Flow().layout;
  l.page = page;
  l.y = y;
  l.carriedMargin = 0;
  l.hasLines = false;
  l.pendingPieces.clear();
  l.blockStack.clear();
  l.blockStack.push_back(std::make_unique<__EKHTMLBLOCKINFO>(cell.Flow().block));
  l.baseBlocks = 1;
  l.uncountedBlocks = 0;
  l.lastInlineStyle = nullptr;
  l.announcedPage = announced;
  l.pageHasContent = false;
  double x0 = cell.Flow().block.box.x0, x1 = cell.Flow().block.box.x1;
  TableShrink(x0, x1, cell.Flow().block.padding[EK_SIDE_LEFT], cell.Flow().block.padding[EK_SIDE_RIGHT]);
  l.x0 = x0;
  l.x1 = x1;
}

}  // namespace

void CEKLayoutProcessor::TableMercProcess(__EKHTMLTABLEPIECEINFO& table) {
  __EKCHAPTERLAYOUTDATA* cl = m_pCurrentLayout;
  __EKPAGELAYOUTDATA& root = cl->root;
  const double pageHeight = cl->contentHeight;
  const bool deliver = !m_bMeasureOnly;
  // Spans past the last row end with it, so every cell's content is placed once.
  const int rowCount = static_cast<int>(table.rows.size());
  for (const auto& row : table.rows) {
    for (const auto& cell : row->cells) {
      cell->rowspan = std::max(1, std::min(cell->rowspan, rowCount - cell->row));
    }
  }
  auto layLoose = [&](const std::vector<const __EKHTMLPIECE*>& loose) {
    if (loose.empty()) return;
    ProcessPiecesInBlock(root, false);
    root.pendingPieces = loose;
    ProcessPiecesInBlock(root, false);
  };
  root.y += table.spacingY;
  Normalise(root, false);
  for (const auto& row : table.rows) {
    layLoose(row->before);
    double height = 0;
    for (const auto& cell : row->cells) {
      SetTableCellWidth(table, *cell);
      ResetCellFlow(*cell, 1, 0, 0);
      long index = 0;
      CalcFixedLayoutInBox(cell->pieces, cell->Flow().layout, index, true);
      cell->contentHeight = (cell->Flow().layout.page - 1) * pageHeight + cell->Flow().layout.y;
      const double pads = cell->Flow().block.padding[EK_SIDE_TOP] + cell->Flow().block.padding[EK_SIDE_BOTTOM];
      cell->spannedHeight = 0;
      if (cell->rowspan == 1) height = std::max(height, cell->contentHeight + pads);
    }
    for (__EKHTMLTDINFO* c : row->carried) {
      if (c->row + c->rowspan - 1 != row->index) continue;
      const double pads = c->Flow().block.padding[EK_SIDE_TOP] + c->Flow().block.padding[EK_SIDE_BOTTOM];
      height = std::max(height, c->contentHeight + pads - c->spannedHeight - table.spacingY);
    }
    // A row that fits on a page is not split.
    if (root.y > kTableEps && root.y + height > pageHeight + kTableEps &&
        height <= pageHeight + kTableEps) {
      NextPage(root, false);
    }
    for (const auto& cell : row->cells) {
      ResetCellFlow(*cell, root.page, root.y + cell->Flow().block.padding[EK_SIDE_TOP],
                    root.announcedPage);
      cell->Flow().block.box.startPage = root.page;
      cell->Flow().block.box.top = cl->marginTop + root.y;
    }
    long bottomPage = root.page;
    double bottomY = root.y + height;
    if (bottomY > pageHeight + kTableEps) {
      const double pages = std::floor(bottomY / pageHeight);
      bottomPage += static_cast<long>(pages);
      bottomY -= pages * pageHeight;
    }
    bool first = true;
    for (const auto& cell : row->cells) {
      cell->spannedHeight = height;
      if (cell->rowspan != 1) continue;
      if (first) cell->Flow().layout.breakMark = 1;
      first = false;
      AddTableContent(*cell, bottomPage, bottomY);
    }
    for (__EKHTMLTDINFO* c : row->carried) {
      c->spannedHeight += height + table.spacingY;
      if (c->row + c->rowspan - 1 != row->index) continue;
      AddTableContent(*c, bottomPage, bottomY);
    }
    auto close = [&](__EKHTMLTDINFO& c) {
      c.Flow().block.box.endPage = bottomPage;
      c.Flow().block.box.bottom = cl->marginTop + bottomY;
      if (deliver) PageAddBoxPath(c.Flow().block.box, c.Flow().block.style, false);
    };
    for (const auto& cell : row->cells) {
      if (cell->rowspan == 1) {
        close(*cell);
        cell->Release();
      }
    }
    for (__EKHTMLTDINFO* c : row->carried) {
      if (c->row + c->rowspan - 1 == row->index) {
        close(*c);
        c->Release();
      }
    }
    if (bottomPage > root.page) {
      NextPage(root, false);
      root.page = bottomPage;
    }
    if (deliver && root.announcedPage != root.page) {
      m_pParams->callback->AddToPage(root.page, m_lCurrentChapter);
      root.announcedPage = root.page;
    }
    root.pageHasContent = true;
    root.y = bottomY + table.spacingY;
    root.carriedMargin = 0;
    Normalise(root, false);
  }
  layLoose(table.loose);
}

void CEKLayoutProcessor::AddTableContent(__EKHTMLTDINFO& cell, long& bottomPage,
                                         double& bottomY) {
  const double top = cell.Flow().block.padding[EK_SIDE_TOP];
  const double bottom = cell.Flow().block.padding[EK_SIDE_BOTTOM];
  const double free = std::max(0.0, cell.spannedHeight - top - bottom - cell.contentHeight);
  if (cell.verticalAlign == kVAlignBottom) {
    cell.Flow().layout.y += free;
  } else if (cell.verticalAlign != kVAlignTop) {
    cell.Flow().layout.y += free / 2;
  }
  long index = 0;
  CalcFixedLayoutInBox(cell.pieces, cell.Flow().layout, index, false);
  const double end = cell.Flow().layout.y + bottom;
  if (cell.Flow().layout.page > bottomPage ||
      (cell.Flow().layout.page == bottomPage && end > bottomY + kTableEps)) {
    bottomPage = cell.Flow().layout.page;
    bottomY = std::min(end, m_pCurrentLayout->contentHeight);
  }
}
