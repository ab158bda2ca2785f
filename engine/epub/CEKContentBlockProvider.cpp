// The provider hands the layout engine one content piece per read and keeps, per atom number,
// the record the layout maps laid-out atoms back with. A text piece may take several reads: a
// run ends where the script changes (Western and Chinese text are fonted apart) and, under
// small-caps, where ASCII lowercase starts or stops (lowercase is set smaller); textResume
// remembers where the next run starts. A ruby group is read as one piece whose base and
// ruby-text atoms are numbered consecutively in the order the engine hands them back: base
// first. The engine borrows every text and group record until the next block,
// so transformed texts live with their piece and groups with the block.
#include "engine/epub/CEKContentBlockProvider.h"

#include "engine/epub/EKVocabulary.h"
#include "engine/epub/EKXHTMLTags.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace {

constexpr int kFontVariantSmallCaps = 2;
constexpr int kFontStyleItalic = 2, kFontStyleOblique = 3;
constexpr int kFontWeightNormal = 400;
constexpr int kProviderFloatLeft = 7, kProviderFloatRight = 8;
constexpr double kSmallCapsScale = 1.2;   // lowercase under small-caps, and script sizes
constexpr double kBulletScale = 1.44;     // the marker of an unordered list item
constexpr double kRubyTextScale = 0.5;    // a reading to its base

// The piece every read starts from.
__MP_CONTENTPIECE MakeTemplate() {
  __MP_CONTENTPIECE p;
  p.nTextPos = 1;
  p.nPieceType = MP_PIECE_TEXT;
  p.nAlign = MP_ALIGN_LEFT;
  p.pszText = nullptr;
  p.nTextLen = -1;
  p.font = __MP_FONT();
  p.dFirstLineIndent = 0;
  p.dTabWidth = 0;
  p.nLineSpacingMode = 0;
  p.dLineSpacing = 1.0;
  p.dSpaceBefore = 0;
  p.dLetterSpacing = p.dWordSpacing = 0;
  p.nParaAlign = MP_ALIGN_LEFT;
  p.dParaFirstLineIndent = 0;
  p.nParaLineSpacingMode = 0;
  p.dParaLineSpacing = 1.0;
  p.dParaSpaceBefore = 0;
  p.rcObject = __MP_BOX();
  p.nPlacement = MP_PLACE_BLOCK;
  p.dMarginLeft = p.dMarginRight = p.dMarginTop = p.dMarginBottom = 0;
  p.nObjVAlign = 0;
  p.nBaselinePerMille = 1000;
  p.bTurnWithText = true;
  p.pGroup = nullptr;
  return p;
}

const __MP_CONTENTPIECE kTemplate = MakeTemplate();

bool IsChinese(wchar_t ch) {
  const unsigned long c = static_cast<unsigned long>(ch);
  return !(c < 0x780 || (c >= 0x1D00 && c <= 0x2DDF));
}

int CharsetOf(wchar_t ch) { return IsChinese(ch) ? EK_CHARSET_CHINESE : EK_CHARSET_WESTERN; }

bool IsAsciiLower(wchar_t ch) { return ch >= L'a' && ch <= L'z'; }
bool IsAsciiUpper(wchar_t ch) { return ch >= L'A' && ch <= L'Z'; }

bool SmallCaps(const __EKCSSSTYLE* style) {
  return style && style->font && style->font->variant == kFontVariantSmallCaps;
}

// The reader's paragraph style yields where the book declares a value important.
bool Important(const __EKCSSSTYLE* style, EKCSSField field) {
  return style && style->IsImportant(field);
}

constexpr int kTextAlignRight = 2, kTextAlignCenter = 3, kTextAlignJustify = 4;

// text-align keyword to the engine's alignment.
int MapAlign(int keyword) {
  switch (keyword) {
    case kTextAlignRight: return MP_ALIGN_RIGHT;
    case kTextAlignCenter: return MP_ALIGN_CENTER;
    case kTextAlignJustify: return MP_ALIGN_JUSTIFY;
    default: return MP_ALIGN_LEFT;
  }
}

// ruby-align keyword to the engine's ruby alignment (0 centre, 1 left, 2 right, 3 and 4
// distribute letters and spaces).
int MapRubyAlign(int keyword) {
  switch (keyword) {
    case 2: return 1;  // ruby alignments, not result codes
    case 4: return 2;  // a ruby alignment
    case 5: return 3;  // a ruby alignment
    case 6: return 4;  // a ruby alignment
    default: return 0;
  }
}

// Integer pixels for the size helpers; CSS values are finite but may be huge.
long TruncPx(double v) {
  if (!(v > -1e9)) return -1000000000L;
  if (v > 1e9) return 1000000000L;
  return static_cast<long>(v);
}

template <class T>
T* Get(T* p) { return p; }
template <class T>
T* Get(const std::unique_ptr<T>& p) { return p.get(); }

template <class Slot>
void Keep(Slot& slot, std::unique_ptr<CUnicodeString> copy) {
  if constexpr (std::is_pointer<Slot>::value) {
    delete slot;
    slot = copy.release();
  } else {
    slot = std::move(copy);
  }
}

void ApplyFontLook(__MP_FONT& font, const __EKCSSSTYLE* style) {
  if (!style || !style->font) return;
  if (style->font->weight > kFontWeightNormal) font.nFontWeight = MP_FONTWEIGHT_BOLD;
  if (style->font->style == kFontStyleItalic || style->font->style == kFontStyleOblique)
    font.nFontStyle = MP_FONTSTYLE_ITALIC;
}

}  // namespace

CEKContentBlockProvider::CEKContentBlockProvider(IEKBlockProviderOwner* owner) : m_pOwner(owner) {
  Reset();
}

CEKContentBlockProvider::~CEKContentBlockProvider() { Reset(); }

void CEKContentBlockProvider::Reset() {
  m_pPieces = nullptr;
  m_nPieceIndex = 0;
  m_nTextResume = 0;
  m_nNextAtom = 1;
  m_pPendingFloat = nullptr;
  m_pCurrentRuby = nullptr;
  m_atomIndex.clear();
  m_atomInfos.clear();
  m_rubyGroups.clear();
}

void CEKContentBlockProvider::SetBlockPieces(const std::vector<const __EKHTMLPIECE*>* pieces,
                                             const __DK_BOX& box, bool useBookFonts,
                                             const __EKFLOATDATA* pendingFloat,
                                             bool markerBlock) {
  Reset();
  m_pPieces = pieces;
  m_blockBox = box;
  m_bUseBookFonts = useBookFonts;
  m_pPendingFloat = pendingFloat;
  m_bMarkerBlock = markerBlock;
}

bool CEKContentBlockProvider::ReadContentStream(void* user, __MP_CONTENTPIECE& out) {
  auto* self = static_cast<CEKContentBlockProvider*>(user);
  if (!self) return false;
  return self->ReadNext(out);
}

const __EKMERCATOMINFO* CEKContentBlockProvider::FindIndexByAtom(long atom) const {
  if (atom < 0 || static_cast<unsigned long>(atom) >= m_atomIndex.size()) return nullptr;
  return m_atomIndex[static_cast<size_t>(atom)];
}

bool CEKContentBlockProvider::ReadNext(__MP_CONTENTPIECE& out) {
  for (;;) {
    out = kTemplate;
    if (!m_pPieces || m_nPieceIndex >= m_pPieces->size()) return false;
    if (m_pPendingFloat) {
      if (ProcessFloatBox(out)) {
        ++m_nNextAtom;  // the area takes a number but no record
        return true;
      }
    }
    const __EKHTMLPIECE* piece = (*m_pPieces)[m_nPieceIndex];
    const bool rubyStart = piece && piece->type == EK_PIECE_RUBY;
    if (rubyStart) PrepareIfRubyExists();
    out.nTextPos = m_nNextAtom;
    out.rcObject = __MP_BOX{m_blockBox.x0, m_blockBox.y0, m_blockBox.x1, m_blockBox.y1};
    if (m_pCurrentRuby) {
      if (__MP_RUBYGROUP* group = ProcessRuby(out)) {
        out.nPieceType = MP_PIECE_RUBY;
        out.pGroup = group;
        if (group->nRubyCount > 0) out.font = group->pRuby[0].font;  // the base's first atom
        else out.font = m_lastFont;
        m_lastFont = out.font;
        SetTextSharedProperty(out, piece);
        out.nParaAlign = out.nAlign;
        out.dParaFirstLineIndent = out.dFirstLineIndent;
        out.dParaLineSpacing = out.dLineSpacing;
        return true;
      }
      // A group with nothing to show: its pieces are already passed.
      if (rubyStart) continue;
    }
    if (piece && (piece->type == EK_PIECE_IMAGE || piece->type == EK_PIECE_GRAPH)) {
      ProcessBox(out, piece);
    } else if (piece && piece->type == EK_PIECE_BREAK) {
      m_nTextResume = 0;
      ProcessText(out, piece, EK_MERCSTR_BRSTR, 2, true);
    } else {
      long length = 0;
      const wchar_t* text = PrepareText(piece, length);
      ProcessText(out, piece, text, length, false);
    }
    out.nParaAlign = out.nAlign;
    out.dParaFirstLineIndent = out.dFirstLineIndent;
    out.dParaLineSpacing = out.dLineSpacing;
    if (m_nTextResume == 0) ++m_nPieceIndex;
    return true;
  }
}

const wchar_t* CEKContentBlockProvider::PrepareText(const __EKHTMLPIECE* piece, long& length) {
  length = 0;
  if (!piece || (piece->type != EK_PIECE_TEXT && piece->type != EK_PIECE_LISTITEM)) return nullptr;
  __EKHTMLCONTENT* content = piece->Content();
  if (!content || content->text.IsEmpty()) return nullptr;
  const __EKCSSSTYLE* style = piece->style;
  if (m_nTextResume == 0 && style && style->text) {
    const int declared = style->text->transform;
    if (SmallCaps(style)) {
      // Small capitals draw the text as its transform leaves it, all in capitals: what the
      // transform leaves in lower case (all of it, for lowercase) is drawn small.
      std::unique_ptr<CUnicodeString> cased = Transformed(content->text, declared);
      const CUnicodeString& base = cased ? *cased : content->text;
      std::unique_ptr<CUnicodeString> shown = Transformed(base, EK_TEXTTRANSFORM_UPPERCASE);
      if (!shown && cased) shown = std::make_unique<CUnicodeString>(*cased);
      if (shown) Keep(content->transformed, std::move(shown));
      if (cased) Keep(content->capsCase, std::move(cased));
    } else if (std::unique_ptr<CUnicodeString> shown = Transformed(content->text, declared)) {
      Keep(content->transformed, std::move(shown));
    }
  }
  const CUnicodeString* source = Get(content->transformed);
  // A copy that no longer matches the text's length is stale.
  if (!source || source->Length() != content->text.Length()) source = &content->text;
  length = static_cast<long>(source->Length());
  return source->GetBuffer();
}

std::unique_ptr<CUnicodeString> CEKContentBlockProvider::Transformed(const CUnicodeString& text,
                                                                     int type) {
  if (type != EK_TEXTTRANSFORM_CAPITALIZE && type != EK_TEXTTRANSFORM_UPPERCASE &&
      type != EK_TEXTTRANSFORM_LOWERCASE) {
    return nullptr;
  }
  const wchar_t* own = text.GetBuffer();
  const unsigned n = text.Length();
  bool changes = false;
  for (unsigned i = 0; i < n && !changes; ++i) {
    const wchar_t c = own[i];
    if (type == EK_TEXTTRANSFORM_UPPERCASE) changes = IsAsciiLower(c);
    else if (type == EK_TEXTTRANSFORM_LOWERCASE) changes = IsAsciiUpper(c);
    else changes = IsAsciiLower(c) || IsAsciiUpper(c);
  }
  if (!changes) return nullptr;
  auto copy = std::make_unique<CUnicodeString>(text);
  TextTransForm(copy->GetBuffer(), static_cast<long>(copy->Length()),
                static_cast<EK_TEXTTRANSFORM_TYPE>(type), true);
  return copy;
}

const wchar_t* CEKContentBlockProvider::CaseOf(const __EKHTMLCONTENT& content) {
  const CUnicodeString* cased = Get(content.capsCase);
  if (cased && cased->Length() == content.text.Length()) return cased->GetBuffer();
  return content.text.GetBuffer();
}

void CEKContentBlockProvider::ProcessText(__MP_CONTENTPIECE& out, const __EKHTMLPIECE* piece,
                                          const wchar_t* text, long length, bool lineBreak) {
  const __EKCSSSTYLE* style = piece ? piece->style : nullptr;
  const bool smallCaps = !lineBreak && SmallCaps(style);
  const wchar_t* own = nullptr;  // the text's case before capitals, for small capitals
  const __EKHTMLCONTENT* content = (!lineBreak && piece) ? piece->Content() : nullptr;
  if (content && text) own = CaseOf(*content);

  long start = lineBreak ? 0 : m_nTextResume;
  if (!text || start >= length) {
    start = 0;
    length = 0;
    text = nullptr;
    m_nTextResume = 0;
  }
  long end = start;
  if (text) {
    end = start + 1;
    const bool chinese = IsChinese(text[start]);
    const bool lower = smallCaps && own && IsAsciiLower(own[start]);
    while (end < length && IsChinese(text[end]) == chinese &&
           (!smallCaps || !own || IsAsciiLower(own[end]) == lower))
      ++end;
    if (start == 0 && end == length) {
      out.pszText = text;
      out.nTextLen = static_cast<int>(length);
    } else {
      out.pszText = text + start;
      out.nTextLen = static_cast<int>(end - start);
      m_nTextResume = end == length ? 0 : end;
    }
  }
  const long runLength = end - start;
  const int charset = text ? CharsetOf(text[start]) : EK_CHARSET_WESTERN;

  double size = m_pOwner->GetCurFontSize(style);
  if (smallCaps && own && runLength > 0 && IsAsciiLower(own[start])) size /= kSmallCapsScale;
  if (piece && piece->type == EK_PIECE_LISTITEM && (piece->flags & EK_PIECEFLAG_UL))
    size /= kBulletScale;
  out.font.dFontSize = size;
  ApplyFontLook(out.font, style);
  const unsigned long flags = piece ? piece->flags : 0;
  if (flags & (EK_PIECEFLAG_SUP | EK_PIECEFLAG_SUB)) {
    out.font.bFlag2 = (flags & EK_PIECEFLAG_SUP) != 0;
    out.font.bFlag1 = (flags & EK_PIECEFLAG_SUB) != 0;
    out.font.dFlagSize = size / kSmallCapsScale;
  }
  CE2XBookCallBack* callback = m_pOwner->GetBookCallBack();
  const long fontId = callback ? FontFor(*callback, out.font, piece, charset) : 0;
  SetTextSharedProperty(out, piece);
  m_nNextAtom += static_cast<int>(runLength);
  m_lastFont = out.font;

  if (runLength <= 0 || m_pOwner->IsMeasureOnly()) return;
  __EKMERCATOMINFO* record = AddRecord(piece, out.nTextPos, runLength);
  record->charset = charset;
  record->fontId = fontId;
  record->fontSize = out.font.dFlagSize > 0 ? out.font.dFlagSize : size;
  record->text = text;
  record->textLength = length;
  record->firstAtom = out.nTextPos - static_cast<int>(start);
  record->atomCount = static_cast<unsigned>(runLength);
  if (content && Get(content->link)) m_pOwner->SetHrefInfo(Get(content->link), *record);
}

void CEKContentBlockProvider::ProcessBox(__MP_CONTENTPIECE& out, const __EKHTMLPIECE* piece) {
  const __EKCSSSTYLE* style = piece->style;
  out.nPieceType = MP_PIECE_IMAGE;
  out.nPlacement = MP_PLACE_INLINE;
  out.nObjVAlign = 1;
  out.nAlign = AlignOf(piece);
  if (style && style->box) {
    if (style->box->floatKind == kProviderFloatRight) out.nAlign = MP_ALIGN_RIGHT;
    else if (style->box->floatKind == kProviderFloatLeft) out.nAlign = MP_ALIGN_LEFT;
  }
  if (m_lastFont.pszFontName) out.font = m_lastFont;
  else DefaultFont(out.font);

  const double blockWidth = std::fabs(m_blockBox.x1 - m_blockBox.x0);
  const double blockHeight = std::fabs(m_blockBox.y1 - m_blockBox.y0);
  if (style && style->margin) {
    // The engine places no box over its neighbours: negative margins count as none.
    auto side = [&](int s) {
      return std::max(0.0, m_pOwner->CSSValue2Piexl(style->margin[s], blockWidth, style));
    };
    out.dMarginLeft = side(EK_SIDE_LEFT);
    out.dMarginRight = side(EK_SIDE_RIGHT);
    out.dMarginTop = side(EK_SIDE_TOP);
    out.dMarginBottom = side(EK_SIDE_BOTTOM);
  }
  const long availWidth = TruncPx(blockWidth - out.dMarginLeft - out.dMarginRight);
  const long availHeight = TruncPx(blockHeight - out.dMarginTop - out.dMarginBottom);
  long width = 0, height = 0;
  const __EKHTMLPIECEIMAGEINFO* image = nullptr;
  if (piece->type == EK_PIECE_GRAPH) {
    if (const __EKGRAPHCONTENT* graph = piece->Graph())
      m_pOwner->AdjustGraphSize(graph, width, height, availWidth, availHeight, style);
  } else if (const __EKHTMLCONTENT* content = piece->Content()) {
    image = Get(content->image);
    if (image) m_pOwner->AdjustImageSize(image, style, width, height, availWidth, availHeight);
  }
  width = std::max(0L, width);
  height = std::max(0L, height);
  out.rcObject = __MP_BOX{m_blockBox.x0, m_blockBox.y0, m_blockBox.x0 + width,
                          m_blockBox.y0 + height};

  if (!m_pOwner->IsMeasureOnly()) {
    __EKMERCATOMINFO* record = AddRecord(piece, m_nNextAtom, 1);
    record->firstAtom = m_nNextAtom;
    record->image = image;
    const __EKHTMLCONTENT* content = piece->Content();
    if (content && Get(content->link)) m_pOwner->SetHrefInfo(Get(content->link), *record);
  }
  ++m_nNextAtom;
}

bool CEKContentBlockProvider::ProcessFloatBox(__MP_CONTENTPIECE& out) {
  const __EKFLOATDATA* area = m_pPendingFloat;
  m_pPendingFloat = nullptr;
  if (!area || !(area->width >= 1) || !(area->height >= 1)) return false;
  out.nTextPos = m_nNextAtom;
  out.nPieceType = MP_PIECE_IMAGE;
  out.nPlacement = MP_PLACE_FLOAT;
  out.nObjVAlign = 1;
  out.nAlign = area->rightSide ? MP_ALIGN_RIGHT : MP_ALIGN_LEFT;
  if (m_lastFont.pszFontName) out.font = m_lastFont;
  else DefaultFont(out.font);
  out.rcObject = __MP_BOX{0, 0, area->width, area->height};
  return true;
}

long CEKContentBlockProvider::FontFor(CE2XBookCallBack& callback, __MP_FONT& font,
                                      const __EKHTMLPIECE* piece, int charset) {
  const __EKCSSSTYLE* style = piece ? piece->style : nullptr;
  const unsigned long language = piece ? piece->flags & EK_PIECEFLAG_LANGUAGE : 0;
  if (charset != EK_CHARSET_CHINESE || language == 0)
    return callback.SetMPFontFromFontInfo(font, style, charset, m_bUseBookFonts);
  // East Asian text takes its language's face: Japanese punctuation sits where a Chinese
  // face would not put it.
  const int lang = language == EK_PIECEFLAG_JAPANESE ? EK_CHARSET_JAPANESE
                   : language == EK_PIECEFLAG_KOREAN ? EK_CHARSET_KOREAN
                                                     : EK_CHARSET_TRADITIONAL;
  return callback.SetMPFontForLanguage(font, style, lang, m_bUseBookFonts);
}

void CEKContentBlockProvider::DefaultFont(__MP_FONT& font) {
  if (CE2XBookCallBack* callback = m_pOwner->GetBookCallBack())
    callback->SetMPFontFromFontInfo(font, nullptr, EK_CHARSET_WESTERN, false);
  const __EKLAYOUTPARAM& param = m_pOwner->GetCurLayoutParam();
  font.dFontSize = param.defaultFontSize * param.zoom / 72.0 * param.dpi;
}

bool CEKContentBlockProvider::ParagraphStyleApplies(const __EKHTMLPIECE* piece) {
  const __EKPARAGRAPHSTYLE& custom = m_pOwner->GetParagraphStyle();
  if (custom.flags == 0) return false;
  return !(custom.sparesHeadings && piece && (piece->flags & EK_PIECEFLAG_HEADING));
}

int CEKContentBlockProvider::AlignOf(const __EKHTMLPIECE* piece) {
  if (m_bMarkerBlock) return MP_ALIGN_RIGHT;
  const __EKCSSSTYLE* style = piece ? piece->style : nullptr;
  const int book = style && style->text ? style->text->align : 0;
  // The reader's alignment sets the book's running text; a line the book sets apart, centred
  // or flush right (a title, a quotation's source), keeps its place, as does any alignment the
  // book declares important.
  const bool apart = book == kTextAlignRight || book == kTextAlignCenter ||
                     Important(style, EK_FIELD_TEXTALIGN);
  const __EKPARAGRAPHSTYLE& custom = m_pOwner->GetParagraphStyle();
  if (!apart && ParagraphStyleApplies(piece) && (custom.flags & EK_PARASTYLE_ALIGN))
    return MapAlign(custom.align);
  return MapAlign(book);
}

void CEKContentBlockProvider::SetTextSharedProperty(__MP_CONTENTPIECE& out,
                                                    const __EKHTMLPIECE* piece) {
  const __EKCSSSTYLE* style = piece ? piece->style : nullptr;
  const __EKPARAGRAPHSTYLE& custom = m_pOwner->GetParagraphStyle();
  const bool applies = ParagraphStyleApplies(piece);
  const double fontSize = out.font.dFontSize;

  out.nAlign = AlignOf(piece);

  out.dFirstLineIndent = 0;
  // Table cells and list items take no paragraph indent: an item's lines start together
  // beside its marker, and the marker ends at the item's edge whatever the item's indent.
  const unsigned long unindented = EK_PIECEFLAG_TABLE | EK_PIECEFLAG_OL | EK_PIECEFLAG_UL;
  if (m_bMarkerBlock) {
    out.dFirstLineIndent = 0;
  } else if (applies && (custom.flags & EK_PARASTYLE_INDENT) && !(piece->flags & unindented) &&
             !Important(style, EK_FIELD_TEXTINDENT)) {
    out.dFirstLineIndent = custom.indent;
  } else if (style && style->text && fontSize > 0) {
    const __EKCSSDVALUE& v = style->text->indent;
    double px = 0;
    if (v.unit == EK_UNIT_PERCENT)
      out.dFirstLineIndent = v.value / 100.0 * std::fabs(m_blockBox.x1 - m_blockBox.x0) / fontSize;
    else if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX)
      out.dFirstLineIndent = v.value;
    else if (m_pOwner->CSSValue2PiexlBasic(v, px))
      out.dFirstLineIndent = px / fontSize;
  }

  double lineHeight = 1.0;
  if (applies && (custom.flags & EK_PARASTYLE_LINEHEIGHT) &&
      !Important(style, EK_FIELD_LINEHEIGHT)) {
    lineHeight = custom.lineHeight;
  } else if (style && style->font) {
    const __EKCSSDVALUE& v = style->font->lineHeight;
    double px = 0;
    // A bare number multiplies the text's own size, as em does: it is inherited as the number.
    if (v.unit == EK_UNIT_NUMBER || v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX)
      lineHeight = v.value;
    else if (v.unit == EK_UNIT_PERCENT)
      lineHeight = v.value / 100.0;
    else if (fontSize > 0 && m_pOwner->CSSValue2PiexlBasic(v, px))
      lineHeight = px / fontSize;
  }
  // Lines are never set tighter than the font; NaN from a broken size counts as tight too.
  out.dLineSpacing = lineHeight >= 1.0 ? lineHeight : 1.0;
  out.dTabWidth = static_cast<double>(m_pOwner->GetCurLayoutParam().spacing);
}

void CEKContentBlockProvider::TextTransForm(wchar_t* text, long count, EK_TEXTTRANSFORM_TYPE type,
                                            bool atWordStart) {
  if (!text) return;
  bool wordStart = atWordStart;
  for (long i = 0; i < count && text[i]; ++i) {
    const wchar_t c = text[i];
    switch (type) {
      case EK_TEXTTRANSFORM_UPPERCASE:
        if (IsAsciiLower(c)) text[i] = c - L'a' + L'A';
        break;
      case EK_TEXTTRANSFORM_LOWERCASE:
        if (IsAsciiUpper(c)) text[i] = c - L'A' + L'a';
        break;
      case EK_TEXTTRANSFORM_CAPITALIZE:
        if (static_cast<unsigned long>(c) >= 128) {
          wordStart = false;
        } else if (m_pOwner->IsWordSeparator(c)) {
          wordStart = true;
        } else {
          if (wordStart && IsAsciiLower(c)) text[i] = c - L'a' + L'A';
          wordStart = false;
        }
        break;
      default:
        return;
    }
  }
}

void CEKContentBlockProvider::GetPieceSections(const __EKHTMLPIECE* piece,
                                               std::vector<unsigned>& bounds) {
  bounds.clear();
  if (!piece || piece->type != EK_PIECE_TEXT) return;
  const long saved = m_nTextResume;
  m_nTextResume = 0;  // the transform is made as for a piece's first run
  long length = 0;
  const wchar_t* text = PrepareText(piece, length);
  m_nTextResume = saved;
  if (!text || length <= 0) return;
  const bool smallCaps = SmallCaps(piece->style);
  const wchar_t* own = CaseOf(*piece->Content());
  bounds.push_back(0);
  for (long i = 1; i < length; ++i) {
    if (IsChinese(text[i]) != IsChinese(text[i - 1]) ||
        (smallCaps && IsAsciiLower(own[i]) != IsAsciiLower(own[i - 1])))
      bounds.push_back(static_cast<unsigned>(i));
  }
  bounds.push_back(static_cast<unsigned>(length));
}

void CEKContentBlockProvider::PrepareIfRubyExists() {
  auto group = std::make_unique<__EK_RUBYINFO>();
  std::vector<long> open;  // ruby part tags, innermost last
  const size_t count = m_pPieces->size();
  size_t next = count + 1;  // no ruby end: the stream ends after the group
  for (size_t i = m_nPieceIndex; i < count; ++i) {
    const __EKHTMLPIECE* p = (*m_pPieces)[i];
    if (!p) continue;
    if (p->type == EK_PIECE_RUBYEND) {
      next = i + 1;
      break;
    }
    switch (p->type) {
      case EK_PIECE_RUBY:
        if (p->style && p->style->ruby) {
          group->position = p->style->ruby->position;
          group->align = p->style->ruby->align;
        }
        break;
      case EK_PIECE_RUBYPART:
        open.push_back(p->tagType);
        break;
      case EK_PIECE_RUBYPARTEND:
        if (!open.empty() && open.back() == p->tagType) open.pop_back();
        break;
      case EK_PIECE_TEXT: {
        if (group->items.empty()) group->items.push_back(std::make_unique<__EK_RUBYINFOITEM>());
        __EK_RUBYINFOITEM& item = *group->items.front();
        const long part = open.empty() ? 0 : open.back();
        if (part == kTagRt || part == kTagRtc) item.rubyTextPieces.push_back(p);
        else if (part == 0 || part == kTagRb || part == kTagRbc) item.basePieces.push_back(p);
        // Text inside rp (and unknown parts) is the fallback for readers without ruby.
        break;
      }
      default:
        break;
    }
  }
  m_nPieceIndex = next;
  m_pCurrentRuby = group.get();
  m_rubyGroups.push_back(std::move(group));
}

__MP_RUBYGROUP* CEKContentBlockProvider::ProcessRuby(__MP_CONTENTPIECE& out) {
  __EK_RUBYINFO* group = m_pCurrentRuby;
  if (!group || group->nextItem >= group->items.size()) {
    m_pCurrentRuby = nullptr;
    return nullptr;
  }
  const __EK_RUBYINFOITEM& item = *group->items[group->nextItem++];
  auto ruby = std::make_unique<__MP_RUBYGROUP>();
  ruby->nAlign = MapRubyAlign(group->align);
  // With position 0 the engine stacks the group's first atom list over its second and sits
  // the group on the second list's baseline: the reading goes first so that it stands above,
  // the base second so that it stays on the text line. The engine hands the second list's
  // records back first, so the base is numbered first and the records map back.
  ruby->nPosition = 0;
  ruby->pRuby = CreateMPBasicAtemArr(out, item.basePieces, ruby->nRubyCount, 0);
  const double baseSize = ruby->nRubyCount > 0 ? ruby->pRuby[0].font.dFontSize : 0;
  ruby->pBase = CreateMPBasicAtemArr(out, item.rubyTextPieces, ruby->nBaseCount, baseSize);
  __MP_RUBYGROUP* result = ruby.get();
  group->rubyPieces.push_back(std::move(ruby));
  return result;
}

__MP_BASICATOM* CEKContentBlockProvider::CreateMPBasicAtemArr(
    const __MP_CONTENTPIECE& out, const std::vector<const __EKHTMLPIECE*>& pieces, int& count,
    double baseSize) {
  count = 0;
  std::vector<std::vector<unsigned>> sections(pieces.size());
  size_t total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    GetPieceSections(pieces[i], sections[i]);
    if (!sections[i].empty()) total += sections[i].size() - 1;
  }
  if (total == 0 || total > static_cast<size_t>(INT_MAX)) return nullptr;
  std::unique_ptr<__MP_BASICATOM[]> atoms(new __MP_BASICATOM[total]);
  size_t k = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (size_t s = 1; s < sections[i].size(); ++s)
      InitBasicAtomFromPiece(out, atoms[k++], pieces[i], sections[i][s - 1], sections[i][s],
                             baseSize);
  }
  count = static_cast<int>(total);
  __MP_BASICATOM* result = atoms.get();
  m_pCurrentRuby->atoms.push_back(std::move(atoms));
  return result;
}

void CEKContentBlockProvider::InitBasicAtomFromPiece(const __MP_CONTENTPIECE& out,
                                                     __MP_BASICATOM& atom,
                                                     const __EKHTMLPIECE* piece, unsigned start,
                                                     unsigned end, double baseSize) {
  if (!piece || piece->type != EK_PIECE_TEXT) return;
  const __EKHTMLCONTENT* content = piece->Content();
  if (!content || content->text.IsEmpty() || start >= end || end > content->text.Length()) return;
  const wchar_t* own = content->text.GetBuffer();
  const __EKCSSSTYLE* style = piece->style;
  const int length = static_cast<int>(end - start);
  atom.pszText = own + start;
  atom.nTextLen = length;
  atom.font.dFontSize = m_pOwner->GetCurFontSize(style);
  // A reading the book does not set smaller than its base is set at the reading size.
  if (baseSize > 0 && atom.font.dFontSize >= baseSize)
    atom.font.dFontSize = baseSize * kRubyTextScale;
  ApplyFontLook(atom.font, style);
  const int charset = CharsetOf(own[start]);
  CE2XBookCallBack* callback = m_pOwner->GetBookCallBack();
  const long fontId = callback ? FontFor(*callback, atom.font, piece, charset) : 0;
  __EK_RUBYINFO& group = *m_pCurrentRuby;
  if (!m_pOwner->IsMeasureOnly()) {
    const int first = out.nTextPos + group.atomsUsed;
    __EKMERCATOMINFO* record = AddRecord(piece, first, length);
    record->charset = charset;
    record->fontId = fontId;
    record->fontSize = atom.font.dFontSize;
    record->text = own;
    record->textLength = static_cast<long>(content->text.Length());
    record->firstAtom = first - static_cast<int>(start);
    record->atomCount = static_cast<unsigned>(length);
    record->rubyText = baseSize > 0;  // only readings are sized by their base
    if (Get(content->link)) m_pOwner->SetHrefInfo(Get(content->link), *record);
  }
  m_nNextAtom += length;
  group.atomsUsed += length;
  m_lastFont = atom.font;
}

__EKMERCATOMINFO* CEKContentBlockProvider::AddRecord(const __EKHTMLPIECE* piece,
                                                     int firstIndexed, long count) {
  auto record = std::make_unique<__EKMERCATOMINFO>();
  record->piece = piece;
  record->pieceId = piece ? piece->elementIndex : 0;
  const __EKCSSSTYLE* style = piece ? piece->style : nullptr;
  if (style && style->font && style->font->color.kind >= EK_COLOR_RGB) {
    record->color = style->font->color;
  } else {
    record->color = __EKCOLORINFO();
    record->color.kind = EK_COLOR_RGB;
  }
  __EKMERCATOMINFO* raw = record.get();
  m_atomInfos.push_back(std::move(record));
  if (firstIndexed < 0 || count <= 0) return raw;
  const size_t first = static_cast<size_t>(firstIndexed);
  const size_t need = first + static_cast<size_t>(count);
  if (m_atomIndex.size() < need)
    m_atomIndex.resize(std::max(need, m_atomIndex.size() + kIndexGrowth), nullptr);
  std::fill(m_atomIndex.begin() + static_cast<long>(first),
            m_atomIndex.begin() + static_cast<long>(need), raw);
  return raw;
}
