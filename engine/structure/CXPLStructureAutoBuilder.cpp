// The structure auto-builder: rows from the page's text units, pictures placed beside their
// nearest row, rows separated into paragraphs, piece styles from the page fonts.
#include "engine/structure/CXPLStructureAutoBuilder.h"

#include "engine/base/DKGeometry.h"
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/StringHelper.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CParagraphMRUList.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureRoot.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Turns fixed pages into a growing list of paragraphs, reading pages on demand. ParseToParagraph
// fetches pages until the wanted index exists. ReadPage hands the flow items of a page to a fresh
// SABPieceProcessor, which gathers rows and then, in AddParagraphs, moves pictures, marks splits
// and emits pieces. The styles object lives across pages, so equal fonts and colours share a
// style; Start creates it, and pieces built without it get no style. The builder keeps the list,
// the next page number and the finished flag, which RebuildAll sets back to the beginning.
__DK_ARGBCOLOR FillColorOf(const CXPLDrawParam* drawParam) {
  __DK_ARGBCOLOR color;
  color.alpha = 255;  // no fill colour reads as opaque black
  if (drawParam) {
    __DK_ARGBCOLOR set;
    if (drawParam->GetFillColor(set, false) != 0) color = set;
  }
  return color;
}

bool SameColor(const __DK_ARGBCOLOR& a, const __DK_ARGBCOLOR& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool IsHorizontal(DK_READ_DIRECT dir) { return dir == 0 || dir == 180; }

// Null or any object that is not a page gives null, which ParseToParagraph takes as the end of the
// document.
CXPLPage* AsPage(CXPLObject* object) {
  return object && object->GetObjType() == XPL_OBJ_PAGE ? static_cast<CXPLPage*>(object) : nullptr;
}

// AddGraphicRef drops a unit that is neither text nor one of these types, so a new drawable type
// has to be listed here to appear in the flow.
bool IsPictureUnit(int type) {
  switch (type) {
    case XEK_UNIT_PATH:
    case XEK_UNIT_IMAGE:
    case XEK_UNIT_AUDIO:
    case XEK_UNIT_VIDEO:
    case XEK_UNIT_COMPOSITEGRAPHICUNIT:
    case XEK_UNIT_SHADING:
    case XEK_UNIT_PATTERN:
    case XEK_UNIT_TABLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- The font tally

void XPLRowFontSelect::AddFont(const __DK_FONT* font, int weight, const CXPLDrawParam* drawParam) {
  if (!font) return;
  int smallest = -1;
  for (int i = 0; i < used; ++i) {
    if (fonts[i]->m_nID == font->m_nID) {
      weights[i] += weight;
      return;
    }
    // The strict comparison keeps the earliest slot when weights tie.
    if (smallest < 0 || weights[i] < weights[smallest]) smallest = i;
  }
  if (used == kSlots) {
    // Many small fonts together may outweigh the weakest slot, one of them then takes it.
    pending += weight;
    // With slots weighing 10, 4 and 7, a new font of weight 3 makes pending 3 and is dropped.
    // Another of weight 2 makes pending 5, which beats 4, so it takes the second slot, with its
    // own weight 2 and not the 5.
    if (weights[smallest] < pending) {
      fonts[smallest] = font;
      drawParams[smallest] = drawParam;
      weights[smallest] = weight;
      pending = 0;
    }
    return;
  }
  fonts[used] = font;
  drawParams[used] = drawParam;
  weights[used] = weight;
  ++used;
}

int XPLRowFontSelect::Dominant() const {
  int best = -1;
  for (int i = 0; i < used; ++i) {
    if (best < 0 || weights[i] > weights[best]) best = i;
  }
  return best;
}

// ---- Rows

__XPLRowInPage::__XPLRowInPage() { box = __DK_BOX(); }
// Defined here because the header only forward-declares the unit and picture types, and the
// unique_ptr members need them complete to delete them.
__XPLRowInPage::~__XPLRowInPage() = default;

int __XPLRowInPage::ChosenFont() {
  // Once a slot is chosen it stays, so weights added later have no effect. An empty tally leaves
  // -1, and the next call looks again.
  if (chosen < 0) chosen = tally.Dominant();
  return chosen;
}

// ---- Styles

bool XPLAutoBuildStyles::CompareStyleStructFonts::operator()(
    const __XPLAutoPieceStyleStruct* a, const __XPLAutoPieceStyleStruct* b) const {
  // Keys are compared in turn: font present, colour, size, style, encoding, face name. Records
  // without a font come first and are equal to one another.
  if (!a->font) return b->font != nullptr;
  if (!b->font) return false;
  if (!SameColor(a->color, b->color)) {
    // Copying into plain integers keeps any padding out of the memcmp. The byte order need not be
    // numeric, since the set needs a consistent order and not a meaningful one.
    const int32_t ca[4] = {a->color.alpha, a->color.red, a->color.green, a->color.blue};
    const int32_t cb[4] = {b->color.alpha, b->color.red, b->color.green, b->color.blue};
    return std::memcmp(ca, cb, sizeof ca) < 0;
  }
  const double sa = a->font->m_dSize, sb = b->font->m_dSize;
  if (std::fabs(sa - sb) > XPLAutoBuildLimits::kStyleSizeEpsilon) return sa < sb;
  if (a->font->m_nStyle != b->font->m_nStyle) return a->font->m_nStyle < b->font->m_nStyle;
  if (a->font->m_nEncoding != b->font->m_nEncoding)
    return a->font->m_nEncoding < b->font->m_nEncoding;
  const wchar_t* na = a->font->m_pFaceName;
  const wchar_t* nb = b->font->m_pFaceName;
  // A missing face name sorts before any name, and two missing names count as equal, which keeps
  // null away from wcscmp.
  if (!na || !nb) return !na && nb;
  return std::wcscmp(na, nb) < 0;
}

XPLAutoBuildStyles::XPLAutoBuildStyles(CXPLStyleTable* table) : m_pTable(table) { MakeDefault(); }

XPLAutoBuildStyles::~XPLAutoBuildStyles() {
  // The set holds raw pointers so that GetPieceStyle can search with the address of a local key;
  // the records therefore have to be deleted by hand.
  for (__XPLAutoPieceStyleStruct* record : m_records) delete record;
}

void XPLAutoBuildStyles::MakeDefault() {
  m_pDefault.reset();
  // Without a table, or when the table refuses a style, there is no default and GetDefaultStyle
  // returns null.
  if (!m_pTable) return;
  auto record = std::make_unique<__XPLAutoPieceStyleStruct>();
  record->color.alpha = 255;
  CXPLPieceStyle* style = nullptr;
  if (m_pTable->AddPieceStyle(style) != 0 || !style) return;
  __XPL_PIECESTYLEFONT font;
  font.m_dSize = 12.0;
  style->AddFontStyle(font);
  record->style = style;
  m_pDefault = std::move(record);
}

void XPLAutoBuildStyles::Reset() {
  // The set briefly holds dangling pointers, which is harmless because clear does not call the
  // comparator that would read them.
  for (__XPLAutoPieceStyleStruct* record : m_records) delete record;
  m_records.clear();
  MakeDefault();
}

CXPLPieceStyle* XPLAutoBuildStyles::GetPieceStyle(const __DK_FONT* font,
                                                  const CXPLDrawParam* drawParam, bool create) {
  if (!font || !m_pTable) return GetDefaultStyle();
  __XPLAutoPieceStyleStruct key;
  key.font.reset(new (std::nothrow) __DK_FONT(*font));
  if (!key.font) return GetDefaultStyle();
  key.color = FillColorOf(drawParam);
  auto found = m_records.find(&key);
  if (found != m_records.end()) return (*found)->style;
  // A caller that does not want a style created gets the default on a miss, and the table stays
  // unchanged.
  if (!create) return GetDefaultStyle();

  auto record = std::make_unique<__XPLAutoPieceStyleStruct>();
  // The key gives up its font here, so it can no longer be used for a search; its colour is still
  // read below.
  record->font = std::move(key.font);
  if (font->m_pFaceName) {
    // The record keeps its own copy of the name, since the set goes on comparing it after this
    // call. The pointer into face holds because the record stays at one heap address and face is
    // not changed again.
    record->face = font->m_pFaceName;
    record->font->m_pFaceName = record->face.c_str();
  }
  record->font->m_pFamilyName = nullptr;  // not kept: it plays no part in the order
  record->color = key.color;
  CXPLPieceStyle* style = nullptr;
  // On failure the unfinished record is freed and never enters the set, so the next request for
  // this font tries again.
  if (m_pTable->AddPieceStyle(style) != 0 || !style) return GetDefaultStyle();
  __XPL_PIECESTYLEFONT entry;
  if (font->m_pFaceName) entry.m_strFamily = font->m_pFaceName;
  entry.m_dSize = font->m_dSize;
  // Codes 3 and 18 set both weight and style; a code not listed leaves both as the entry was
  // constructed.
  switch (font->m_nStyle) {
    case 1:
    case 16:
      entry.m_nWeight = 1;
      break;
    case 2:
      entry.m_nStyle = 1;
      break;
    case 3:
    case 18:
      entry.m_nWeight = 1;
      entry.m_nStyle = 1;
      break;
    default:
      break;
  }
  style->AddFontStyle(entry);
  __XPL_PIECESTYLETEXT text;
  ARGB2DKColor(record->color, text.m_color);
  text.m_nAlign = 0;
  text.m_dIndent = 2.0;
  text.m_dLineGap = 1.0;
  text.m_dParaSpacing = 0.0;
  style->SetTextStyle(text);
  record->style = style;
  // Insertion may throw, so the unique_ptr keeps the record until it has succeeded.
  m_records.insert(record.get());
  record.release();  // the set owns it now
  return style;
}

// ---- One page

SABPieceProcessor::SABPieceProcessor(Paragraphs& out, XPLAutoBuildStyles* styles, long pageId)
    : m_paragraphs(out), m_pStyles(styles), m_nPageId(pageId) {}

SABPieceProcessor::~SABPieceProcessor() { ClearAllRowData(); }

void SABPieceProcessor::AddGraphicRef(CXPLGraphicRef* ref) {
  CXPLGraphicUnit* unit = ref ? ref->GetGraphicUnitObj() : nullptr;
  if (!unit) return;
  const int type = unit->GetUnitType();
  if (type == XEK_UNIT_TEXT) {
    AddTextGraphicRef(ref, unit);
    return;
  }
  if (!IsPictureUnit(type)) return;
  auto row = std::unique_ptr<__XPLRowInPage>(new (std::nothrow) __XPLRowInPage());
  if (!row) return;
  row->picture.reset(new (std::nothrow) CXPLDispImagePiece(m_nPageId, ref));
  if (!row->picture) return;
  row->picture->SetPieceAttrs(0, 1, 1000, 2);
  row->kind = type;
  // A reference without a boundary keeps the default box, and OrderImagePieces then measures from
  // that.
  if (const __DK_BOX* box = ref->GetBoundary()) row->box = *box;
  // The current text row is left open, so text drawn after the picture can still join the row
  // begun before it.
  m_rows.push_back(std::move(row));
}

void SABPieceProcessor::AddPageBlock(CXPLPageBlock* block) {
  if (!block) return;
  auto row = std::unique_ptr<__XPLRowInPage>(new (std::nothrow) __XPLRowInPage());
  if (!row) return;
  row->picture.reset(new (std::nothrow) CXPLDispImagePiece(m_nPageId, block));
  if (!row->picture) return;
  row->picture->SetPieceAttrs(0, 1, 1000, 2);
  row->kind = __XPLRowInPage::kKindBlock;
  row->box = block->GetContentBoundary();
  m_rows.push_back(std::move(row));
}

__XPLRowInPage* SABPieceProcessor::CreateNewTxtRow(DK_READ_DIRECT dir) {
  auto row = std::unique_ptr<__XPLRowInPage>(new (std::nothrow) __XPLRowInPage());
  if (!row) return nullptr;
  row->units.reset(new (std::nothrow) std::vector<std::unique_ptr<CTextUnit>>());
  if (!row->units) return nullptr;
  row->kind = __XPLRowInPage::kKindText;
  row->readDir = dir;
  m_rows.push_back(std::move(row));
  // The address stays good while m_rows grows or is reordered, because the vector holds pointers
  // and the row itself does not move. m_pCurRow relies on this.
  return m_rows.back().get();
}

void SABPieceProcessor::AddTextGraphicRef(CXPLGraphicRef* ref, CXPLGraphicUnit* unit) {
  auto* text = static_cast<CXPLText*>(unit);
  const int count = text->GetTextCodeCount();
  // The tally and refEnds borrow the font, draw parameter and reference from the page content,
  // which must stay alive until AddParagraphs has run.
  const __DK_FONT* font = &text->GetDKFont();
  const CXPLDrawParam* drawParam = ref->m_pDrawParamObj;
  try {
    for (int i = 0; i < count; ++i) {
      XPLTextRun* run = text->GetTextCodeByIndex(i);
      if (!run) continue;
      auto current = std::make_unique<CTextUnit>(text, run, &ref->GetCTM(), text->GetReadDir());
      // The previous unit may come from an earlier reference, so a line drawn in several
      // references still becomes one row.
      if (m_pCurRow && m_pPrevUnit && m_pPrevUnit->IsSameRow(*current)) {
        // The same text drawn again at nearly the same place (fake bold) is read once.
        if (m_pPrevUnit->IsRepeatOverlap(*current, true)) continue;
        m_pPrevUnit->AdjustTrailingSpace(*current);
        m_pCurRow->box = GetBoxBounds(m_pCurRow->box, current->GetBoundingRect());
        // The raw pointer is taken before the move, which hands over ownership but leaves the unit
        // at the same address.
        m_pPrevUnit = current.get();
        m_pCurRow->units->push_back(std::move(current));
        continue;
      }
      if (m_pCurRow && m_pPrevUnit) {
        const auto& units = *m_pCurRow->units;
        // The closing row passes its last unit but one, or null when it holds a single unit.
        m_pPrevUnit->AdjustRowEnd(units.size() >= 2 ? units[units.size() - 2].get() : nullptr,
                                  current.get());
        // A pair says that units up to this count belong to this reference. If the row's units all
        // came from earlier references, the pair merely repeats the last count, and AddParagraphs
        // runs out of units before reaching it.
        m_pCurRow->refEnds.emplace_back(static_cast<unsigned>(units.size()), ref);
      }
      __XPLRowInPage* row = CreateNewTxtRow(current->GetReadDir());
      if (!row) return;
      m_pCurRow = row;
      row->box = current->GetBoundingRect();
      m_pPrevUnit = current.get();
      row->units->push_back(std::move(current));
      row->tally.AddFont(font, count, drawParam);
    }
    if (m_pCurRow)
      m_pCurRow->refEnds.emplace_back(static_cast<unsigned>(m_pCurRow->units->size()), ref);
  } catch (const std::bad_alloc&) {
    // The rest of the reference is skipped.
  }
}

// Each picture moves to just behind its nearest row, which may itself be a picture. The processed
// bit is set even when it stays put, so no picture is handled twice and the loop ends.
void SABPieceProcessor::OrderImagePieces() {
  size_t i = 0;
  while (i < m_rows.size()) {
    __XPLRowInPage* picture = m_rows[i].get();
    if (!picture->IsPicture() || (picture->status & __XPLRowInPage::nStatusProcessed)) {
      ++i;
      continue;
    }
    double best = XPLAutoBuildLimits::kPictureFarthest;
    size_t nearest = m_rows.size();
    for (size_t j = 0; j < m_rows.size(); ++j) {
      if (j == i) continue;
      const __DK_BOX& b = m_rows[j]->box;
      // Top distance dominates and left distance mostly settles near ties. For a picture at x 100,
      // y 200, a row at x 50, y 190 measures 10 + 0.5 = 10.5, and one at x 300, y 205 measures 5 +
      // 2 = 7 and wins.
      const double measure =
          std::fabs(b.y0 - picture->box.y0) +
          XPLAutoBuildLimits::kPictureLeftWeight * std::fabs(b.x0 - picture->box.x0);
      if (measure < best) {
        best = measure;
        nearest = j;
      }
    }
    picture->status |= __XPLRowInPage::nStatusProcessed;
    // No row was near enough, or the picture is the only row on the page.
    if (nearest == m_rows.size()) {
      ++i;
      continue;
    }
    std::unique_ptr<__XPLRowInPage> moved = std::move(m_rows[i]);
    m_rows.erase(m_rows.begin() + static_cast<ptrdiff_t>(i));
    // Erasing shifts later rows down by one. With the picture at 1 and its nearest row at 3, that
    // row is now at 2, and the picture goes in at 3, right behind it.
    if (nearest > i) --nearest;
    // Index i is not advanced, because another row may now occupy this slot and has to be looked
    // at.
    m_rows.insert(m_rows.begin() + static_cast<ptrdiff_t>(nearest) + 1, std::move(moved));
  }
}

void SABPieceProcessor::TrySeparateParagraphs() {
  __XPLRowInPage* previous = nullptr;
  for (const auto& owned : m_rows) {
    __XPLRowInPage* row = owned.get();
    // Pictures are passed over, so text on both sides of one is compared directly and the picture
    // itself gets no split mark here.
    if (!row->IsText()) continue;
    if (!previous) {
      // The first text row needs no mark, since AddParagraphs opens a paragraph whenever none is
      // open.
      previous = row;
      continue;
    }
    // A change between horizontal and vertical reading splits at once, as the two rows' ends
    // cannot be compared along one axis.
    bool split = IsHorizontal(row->readDir) != IsHorizontal(previous->readDir);
    if (!split) {
      const __DK_BOX& c = row->box;
      const __DK_BOX& p = previous->box;
      double reach, thickness;
      // Reach is how far this row runs past the previous row's end in its own reading direction,
      // and thickness is its size across that direction. Reading left to right, with the previous
      // row ending at 300, this one at 400 and a height of 12, reach 100 exceeds 36 and splits. An
      // end at 330 does not. A row ending earlier has negative reach and never splits on this
      // test.
      switch (row->readDir) {
        case 90:
          reach = c.y1 - p.y1;
          thickness = std::fabs(c.x1 - c.x0);
          break;
        case 180:
          reach = p.x0 - c.x0;
          thickness = std::fabs(c.y1 - c.y0);
          break;
        case 270:
          reach = p.y0 - c.y0;
          thickness = std::fabs(c.x1 - c.x0);
          break;
        default:
          reach = c.x1 - p.x1;
          thickness = std::fabs(c.y1 - c.y0);
          break;
      }
      split = reach > XPLAutoBuildLimits::kShortRowEndThickness * thickness;
    }
    if (!split) {
      const int a = row->ChosenFont();
      const int b = previous->ChosenFont();
      // A row with a known font never continues one without; two rows that both lack a font stay
      // together.
      if ((a < 0) != (b < 0)) {
        split = true;
      } else if (a >= 0) {
        const double sizeA = row->tally.fonts[a]->m_dSize;
        const double sizeB = previous->tally.fonts[b]->m_dSize;
        // Sizes 12 and 10.5 differ by 1.5 and split, while 12 and 11.5 stay together.
        split = std::fabs(sizeA - sizeB) > XPLAutoBuildLimits::kFontSizeDifference;
        const CXPLDrawParam* pa = row->tally.drawParams[a];
        const CXPLDrawParam* pb = previous->tally.drawParams[b];
        // Colours are compared only when both rows have a draw parameter, so a missing one is not
        // treated as black here and causes no split.
        if (!split && pa && pb) split = !SameColor(FillColorOf(pa), FillColorOf(pb));
      }
    }
    row->newParagraph = split;
    previous = row;
  }
}

bool SABPieceProcessor::SeparateParagraph(bool closeOnly) {
  if (m_pParagraph) {
    m_pParagraph->AdjustStartEnd();
    try {
      m_paragraphs.push_back(std::move(m_pParagraph));
    } catch (const std::bad_alloc&) {
      // If growing the list throws, the pointer has not been moved from yet, so the paragraph is
      // still held here and is discarded.
      m_pParagraph.reset();
      return false;
    }
  }
  if (closeOnly) return true;
  // A null result reports failure, on which AddParagraphs stops.
  m_pParagraph.reset(new (std::nothrow) CXPLAutoBuildParagraph());
  return m_pParagraph != nullptr;
}

void SABPieceProcessor::AddParagraphs() {
  OrderImagePieces();
  TrySeparateParagraphs();
  for (const auto& owned : m_rows) {
    __XPLRowInPage* row = owned.get();
    bool opened = false;
    if (!m_pParagraph || row->newParagraph) {
      // When no paragraph can be allocated the remaining rows are dropped, but paragraphs already
      // in the list stay.
      if (!SeparateParagraph(false)) break;
      opened = true;
    }
    if (row->IsPicture()) {
      // The paragraph takes over the piece, so the row must not free it as well.
      m_pParagraph->AppendDispPiece(row->picture.release(), m_nPageId, row->box);
      continue;
    }
    if (!row->units) continue;
    // The paragraph's first text row fixes the font, and later rows reuse it: an 11.5 row
    // following a 12 row is styled as 12. If that first row has no font, the one from before
    // carries on.
    if (opened || !m_pParaFont) {
      const int chosen = row->ChosenFont();
      if (chosen >= 0) {
        m_pParaFont = row->tally.fonts[chosen];
        m_pParaDrawParam = row->tally.drawParams[chosen];
      }
    }
    CXPLPieceStyle* style =
        m_pStyles ? m_pStyles->GetPieceStyle(m_pParaFont, m_pParaDrawParam, true) : nullptr;
    std::wstring buffer;
    size_t pair = 0;
    const auto& units = *row->units;
    // Counting from 1 lets k be compared directly with the unit counts in refEnds. With pairs at 2
    // and 5, units 1 and 2 form the first reference's piece and units 3 to 5 the second's.
    for (size_t k = 1; k <= units.size(); ++k) {
      buffer += units[k - 1]->GetText();
      if (row->refEnds.empty() || k < row->refEnds[pair].first) continue;
      StringHelper::RemoveNewLine(buffer);
      StringHelper::ReplaceLigatures(buffer);
      // If the piece cannot be allocated its text is lost, but the buffer is still cleared so that
      // the text does not leak into the next piece.
      auto* piece = new (std::nothrow) CXPLDispTextPiece(CUnicodeString(buffer.c_str()), false, 0);
      if (piece) {
        if (style) piece->SetStyle(style);
        piece->SetPieceAttrs(0, 1, 1000, 0);
        piece->SetGRef(m_nPageId, row->refEnds[pair].second);
        m_pParagraph->AppendDispPiece(piece, m_nPageId, row->box);
      }
      buffer.clear();
      // The last pair stays selected, which keeps the index inside refEnds.
      if (pair + 1 < row->refEnds.size()) ++pair;
    }
    row->units.reset();
  }
  SeparateParagraph(true);
  ClearAllRowData();
}

void SABPieceProcessor::ClearAllRowData() {
  m_rows.clear();
  // These pointers lead into the rows just freed, so they are cleared together with them.
  m_pPrevUnit = nullptr;
  m_pCurRow = nullptr;
  m_pParaFont = nullptr;
  m_pParaDrawParam = nullptr;
}

// ---- The builder

CXPLStructureAutoBuilder::CXPLStructureAutoBuilder(CXPLStyleTable* table) : m_pTable(table) {}

CXPLStructureAutoBuilder::~CXPLStructureAutoBuilder() {
  // Members would otherwise be destroyed in reverse order of declaration, the styles before the
  // paragraphs.
  m_paragraphs.clear();
  m_pStyles.reset();
}

long CXPLStructureAutoBuilder::Start(CXPLStructureRoot* root) {
  if (!root) return DKR_INVALIDARG;
  m_pRoot = root;
  m_bFinished = false;
  m_nNextPage = 1;
  m_pStyles.reset(new (std::nothrow) XPLAutoBuildStyles(m_pTable));
  return m_pStyles ? DKR_OK : DKR_OUTOFMEMORY;
}

IXPLParagraph* CXPLStructureAutoBuilder::GetParagraph(unsigned index) {
  return GetBuiltParagraph(index);
}

bool CXPLStructureAutoBuilder::ReadPage(CXPLPage* page, long pageId,
                                        SABPieceProcessor::Paragraphs& out) {
  // The boxes are not used, but a page that cannot give them is not read.
  __DK_BOX box;
  for (int type : {0, 2, 1}) {
    if (page->GetPageBox(type, box) != 0) return false;
  }
  // A page that cannot be measured yields no paragraphs but still counts as read, so it is not
  // listed among the skipped pages.
  if (page->EnsureParsedLevel(XPL_PAGE_MEASURED) != 0) return true;
  CXPLContent* content = page->GetContent();
  if (!content) return true;
  std::vector<CXPLBaseUnit*> items;
  for (const auto& layer : content->m_pLayers) {
    if (!layer) continue;
    const unsigned blocks = layer->GetPageBlockCount();
    for (unsigned b = 0; b < blocks; ++b) {
      if (CXPLPageBlock* block = layer->GetPageBlockByIndex(b))
        block->GetFlowRefItemList(items, false);
    }
  }
  SABPieceProcessor processor(out, m_pStyles.get(), pageId);
  for (CXPLBaseUnit* item : items) {
    if (!item) continue;
    if (item->GetUnitType() == XEK_UNIT_GRAPHICREF) {
      auto* ref = static_cast<CXPLGraphicRef*>(item);
      if (ref->GetGraphicUnitObj()) processor.AddGraphicRef(ref);
    } else if (item->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
      auto* block = static_cast<CXPLPageBlock*>(item);
      // Blocks with another flag value add nothing of their own to the flow.
      if (block->m_nFlag == 1) processor.AddPageBlock(block);
    }
  }
  processor.AddParagraphs();
  return true;
}

std::unique_ptr<CXPLAutoBuildParagraph> CXPLStructureAutoBuilder::RebuildParagraph(
    unsigned pageNum, size_t ordinal, CXPLPageProvider* provider) {
  long pageId = 0;
  CXPLPage* page = provider ? AsPage(provider->GetPageByPageNum(pageNum, &pageId)) : nullptr;
  if (!page) return nullptr;
  SABPieceProcessor::Paragraphs again;
  // The whole page is read again to obtain one paragraph. This depends on ReadPage producing the
  // same paragraphs in the same order as before; a shorter result gives null.
  if (!ReadPage(page, pageId, again) || ordinal >= again.size()) return nullptr;
  return std::move(again[ordinal]);
}

long CXPLStructureAutoBuilder::ParseToParagraph(unsigned index, CXPLPageProvider* provider) {
  // Tested first, so a paragraph already built can be had without a provider and after the last
  // page.
  if (index < m_paragraphs.size()) return DKR_OK;
  if (!provider) return XPLR_AUTOBUILD_NOPROVIDER;
  if (m_bFinished) return XPLR_AUTOBUILD_FINISHED;
  while (!m_bFinished && m_paragraphs.size() <= index) {
    const unsigned pageNum = m_nNextPage;
    long pageId = 0;
    CXPLPage* page = AsPage(provider->GetPageByPageNum(pageNum, &pageId));
    if (!page) {
      m_bFinished = true;
      break;
    }
    const size_t before = m_paragraphs.size();
    if (!ReadPage(page, pageId, m_paragraphs)) {
      // One page without its boxes must not end reflow of the rest of the book.
      m_skipped.push_back(pageNum);
    }
    for (size_t n = before; n < m_paragraphs.size(); ++n) {
      // If a page adds paragraphs 7 to 9, number 8 gets ordinal 1. The callback captures this
      // builder, which owns the paragraph.
      const size_t ordinal = n - before;
      m_paragraphs[n]->SetRebuilder([this, pageNum, ordinal](CXPLPageProvider* pages) {
        return RebuildParagraph(pageNum, ordinal, pages);
      });
    }
    // The page number advances for a skipped page too; otherwise the loop would fetch the same
    // page for ever.
    ++m_nNextPage;
  }
  if (index < m_paragraphs.size()) return DKR_OK;
  return XPLR_AUTOBUILD_NOTREACHED;
}

long CXPLStructureAutoBuilder::ParseToEnd(CXPLPageProvider* provider) {
  // This index lies beyond any real paragraph, so parsing runs until the pages end and returns an
  // error code. Once finished, that code means success here; a missing provider before that is
  // still reported.
  const long rc = ParseToParagraph(0xFFFFFFFFu, provider);
  return rc != 0 && m_bFinished ? DKR_OK : rc;
}

long CXPLStructureAutoBuilder::RebuildAll() {
  if (!m_pRoot || !m_pStyles) return XPLR_AUTOBUILD_REBUILD;
  m_paragraphs.clear();
  // The table's styles, the default one among them, are gone: a fresh default goes in.
  m_pStyles->Reset();
  m_skipped.clear();
  m_bFinished = false;
  m_nNextPage = 1;
  return DKR_OK;
}

// ---- The root's side

long CXPLStructureRoot::RebuildAll() {
  if (m_nMode != DK_STRUCTURE_BUILT || !dynamic_cast<CXPLStructureAutoBuilder*>(m_pSource.get()))
    return XPLR_AUTOBUILD_REBUILD;
  return DropDisplayedForms();
}

long CXPLStructureRoot::RebuildBuiltParagraphs() {
  auto* builder = dynamic_cast<CXPLStructureAutoBuilder*>(m_pSource.get());
  if (!builder) return XPLR_AUTOBUILD_REBUILD;
  // The cache points into the paragraphs about to go.
  m_pCache->ReleaseAll();
  // The table has to be cleared before the builder's RebuildAll, which adds a fresh default style
  // to it; clearing afterwards would remove that style.
  if (m_pStyleTable) m_pStyleTable->ClearPieceStyles();
  return builder->RebuildAll();
}
