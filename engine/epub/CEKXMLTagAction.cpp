// The tag actions and the SVG geometry readers.
#include "engine/epub/CEKXMLTagAction.h"

#include "engine/base/DKValueText.h"
#include "engine/epub/CE2XBookPageParser.h"
#include "engine/epub/CEKBaseBook.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <memory>

namespace {

// Null and zero-length strings count as the same thing here, so callers can pass an attribute that
// was not found.
bool Empty(const EK_XMLCHAR* s) { return !s || !*s; }

// Folds ASCII A to Z and nothing else, so accented letters must match exactly. Both pointers must
// be non-null. The terminator takes part in the comparison, so a prefix is no match: "al" against
// "all" fails at the third character.
bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
  auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + 32 : c; };
  for (;; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
    if (!*a) return true;
  }
}

// The result is the one-based position in the word table, with 0 for no match. The order of a
// table is therefore part of the stored data: reordering it changes the codes that readers of the
// record see.
long Keyword(const wchar_t* value, const wchar_t* const* words, long count) {
  for (long i = 0; i < count; ++i) {
    if (EqualNoCase(value, words[i])) return i + 1;
  }
  return 0;
}

// Reads a colspan or rowspan and returns at least 1: "3x" gives 3, while "0", "-2" and a missing
// value give 1. The clamp inside the loop holds n at 1000000 before the next multiplication, so a
// long run of digits cannot overflow.
long LeadingDigits(const wchar_t* v) {
  if (!v || *v < L'0' || *v > L'9') return 1;  // a span, not a result code
  long n = 0;
  for (; *v >= L'0' && *v <= L'9'; ++v) {
    n = n * 10 + (*v - L'0');
    if (n > 1000000) n = 1000000;
  }
  return n < 1 ? 1 : n;
}

// Start and end handlers both use this test, so an element that opened a float piece is recognised
// again when it closes.
bool IsFloat(int f) { return f >= 5 && f <= 8; }

// Borrows the vocabulary object held by CEKBaseBook. The handlers dereference the result directly,
// so it must be set before tags are handled.
const CE2XPageParserKey* Key() { return CEKBaseBook::m_psPageParserKey.get(); }

// Owns one action object for each supported tag. The objects are built once and serve every
// parser, so anything that belongs to one page has to live in the parser and not in an action.
struct Registry {
  std::map<EK_XHTMLTAG_TYPE, std::unique_ptr<CEKXMLTagActionBase>> actions;
  Registry() {
    // The key is the action's own Tag(). Registering a second action for a tag would destroy the
    // first and replace it.
    auto add = [this](CEKXMLTagActionBase* a) { actions[a->Tag()].reset(a); };
    add(new CEKBodyTagAction(14));
    add(new CEKHyperlinkTagAction(2));
    const std::pair<EK_XHTMLTAG_TYPE, EK_HTMLPIECE_TYPE> ctrl[] = {
        {15, EK_PIECE_BREAK},    {43, EK_PIECE_BREAK},     {37, EK_PIECE_BLOCK},
        {38, EK_PIECE_BLOCK},    {39, EK_PIECE_BLOCK},     {40, EK_PIECE_BLOCK},
        {41, EK_PIECE_BLOCK},    {42, EK_PIECE_BLOCK},     {64, EK_PIECE_BLOCK},
        {27, EK_PIECE_BLOCK},    {13, EK_PIECE_BLOCK},     {66, EK_PIECE_BLOCK},
        {28, EK_PIECE_LIST},     {61, EK_PIECE_LIST},      {90, EK_PIECE_LIST},
        {29, EK_PIECE_LISTITEM}, {23, EK_PIECE_LISTITEM},  {53, EK_PIECE_LISTITEM},
        {79, EK_PIECE_TABLE},    {17, EK_PIECE_TABLEPART}, {87, EK_PIECE_TABLEPART},
        {84, EK_PIECE_TABLEPART}, {81, EK_PIECE_TABLEPART}, {85, EK_PIECE_TABLEPART},
        {83, EK_PIECE_TABLEPART}, {80, EK_PIECE_TABLEPART}, {110, EK_PIECE_RUBY},
        {111, EK_PIECE_RUBYPART}, {112, EK_PIECE_RUBYPART}, {114, EK_PIECE_RUBYPART},
        {115, EK_PIECE_RUBYPART}, {113, EK_PIECE_RUBYPART},
    };
    for (const auto& c : ctrl) add(new CEKCtrlPieceTagAction(c.first, c.second));
    const EK_XHTMLTAG_TYPE inl[] = {75, 8, 30, 45, 19, 77, 78, 25, 74, 73,
                                    12, 72, 24, 49, 20, 88, 50, 91, 69};
    for (EK_XHTMLTAG_TYPE t : inl) add(new CEKControlTagAction(t));
    add(new CEKImageTagAction(47, L"src"));
    add(new CEKImageTagAction(60, L"data"));
    add(new CEKSVGBlockTagAction(108));
    add(new CEKSVGBlockTagAction(109));
    add(new CEKSVGImageTagAction(92));
    add(new CEKSVGImageTagAction(100));
    // Two runs of seven shape tags share one class. A tag in the second run is its partner in the
    // first plus 8, which CEKSVGTagAction::OnStartElement relies on to fold them together.
    for (EK_XHTMLTAG_TYPE t = 93; t <= 99; ++t) add(new CEKSVGTagAction(t));
    for (EK_XHTMLTAG_TYPE t = 101; t <= 107; ++t) add(new CEKSVGTagAction(t));
  }
};

}  // namespace

// A null value leaves out as it was. A percent sign anywhere selects percent, and anything else is
// stored as pixels whatever suffix it has. An empty string still overwrites out, which is why the
// SVG readers test for it before calling.
void EKReadLengthAttr(const EK_XMLCHAR* value, __EKCSSDVALUE& out) {
  if (!value) return;
  if (std::wcschr(value, L'%')) {
    out.unit = EK_UNIT_PERCENT;
  } else {
    out.unit = EK_UNIT_PX;
  }
  out.value = Str2Double(value);
}

// The registry is built on the first call and lives until the program ends, so the returned
// pointer is borrowed and must not be deleted. Tags without an action give null.
CEKXMLTagActionBase* CEKXMLTagActionBase::Find(EK_XHTMLTAG_TYPE tag) {
  static const Registry registry;
  auto found = registry.actions.find(tag);
  return found == registry.actions.end() ? nullptr : found->second.get();
}

// The defaults do nothing, so an action overrides just the half it needs: the body action has only
// an end handler, the SVG shapes only a start handler.
long CEKXMLTagActionBase::OnStartElement(CE2XBookPageParser*, const EK_XMLCHAR**) { return 0; }
long CEKXMLTagActionBase::OnEndElement(CE2XBookPageParser*) { return 0; }

// --- body, links -----------------------------------------------------------------------------

long CEKBodyTagAction::OnEndElement(CE2XBookPageParser* parser) {
  // The pending piece has to be saved before the stop, since no later tag will arrive to flush it.
  // RequestStop then ends the parse as a success, and markup after the body is not handled.
  parser->SaveAndCreatePiece(true, false, false);
  parser->RequestStop();
  return 0;
}

long CEKHyperlinkTagAction::OnStartElement(CE2XBookPageParser* parser,
                                           const EK_XMLCHAR** attrs) {
  // An empty entry goes on the stack before any early return, so an anchor without an href still
  // has something for its end tag to pop. Without it, the end of a nested plain anchor would
  // remove the enclosing link.
  parser->linkStack.push_back(nullptr);
  parser->SavePieceAndAddClass(m_tag, EK_SAVEPIECE_ALWAYS, attrs, false);
  if (!attrs || !attrs[0]) return 0;
  const EK_XMLCHAR* href = nullptr;
  long target = 0;
  for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
    long which = -1;
    if (!Key()->FindXML(EK_XMLTAB_ANCHORATTR, a[0], which)) continue;
    if (which == 5) {
      href = a[1];
    } else if (which == 4) {
      target = 0;
      // An unknown target name falls back to 0, even if the failed lookup wrote something into
      // target.
      if (!Key()->FindXML(EK_XMLTAB_LINKTARGET, a[1], target)) target = 0;
    }
  }
  if (Empty(href)) return 0;
  auto info = std::make_unique<__EKHTMLHREFINFO>();
  info->href = CUnicodeString(href);
  info->targetKind = target;
  // The href is turned into a package location first, and the manifest lookup then works on that
  // rewritten path. Swapping the two calls would look up the raw attribute text.
  parser->HrefSrcToPacLoc(info->href);
  parser->book->MapHrefToManifest(*info);
  // Fills in the placeholder pushed at the top, so the stack depth stays at one entry per open
  // anchor.
  parser->linkStack.back() = std::move(info);
  return 0;
}

long CEKHyperlinkTagAction::OnEndElement(CE2XBookPageParser* parser) {
  // The link's text is saved while its entry is still on the stack. Popping first would leave that
  // last piece without its link.
  parser->SaveAndCreatePiece(true, false, false);
  if (!parser->linkStack.empty()) {
    parser->linkStack.pop_back();
  }
  return 0;
}

// --- control pieces --------------------------------------------------------------------------

long CEKCtrlPieceTagAction::OnStartElement(CE2XBookPageParser* parser,
                                           const EK_XMLCHAR** attrs) {
  // Text collected so far is closed off before the control piece is added, which keeps the pieces
  // in document order.
  parser->SaveAndCreatePiece(false, false, false);
  // The record stays empty for blocks, lists, ruby and tag 43. Table parts, tables and tag 15 fill
  // it from their attributes.
  EKPieceContent record;
  if (m_pieceKind == EK_PIECE_TABLEPART) {
    record = ParseTableAttrs(parser, attrs, m_tag);
  } else if (m_pieceKind == EK_PIECE_TABLE) {
    record = ParseTableAttrs(parser, attrs, 79);
  } else if (m_pieceKind == EK_PIECE_BREAK && m_tag == 15) {
    record = ParseBRAttrs(parser, attrs);
  }
  parser->lastTextEndedWord = false;
  parser->SavePieceAndAddClass(m_tag, EK_SAVEPIECE_ALWAYS, attrs, false);
  parser->AddCtrlPiece(m_pieceKind, m_tag, std::move(record));
  return 0;
}

long CEKCtrlPieceTagAction::OnEndElement(CE2XBookPageParser* parser) {
  parser->SaveAndCreatePiece(true, false, false);
  // In this range an even kind is an opener and its closer is the next number, so kind 8 is closed
  // by kind 9. Odd kinds and kinds outside the range, such as a plain break, get no closing piece.
  // Renumbering the enum would break this pairing.
  if (m_pieceKind >= 6 && m_pieceKind <= 22 && m_pieceKind % 2 == 0) {
    parser->AddCtrlPiece(static_cast<EK_HTMLPIECE_TYPE>(m_pieceKind + 1), m_tag);
  }
  parser->lastTextEndedWord = false;
  return 0;
}

// Returns null when the attribute is missing or empty. An unknown word still produces a record,
// with clear set to 0; "right" gives 2 and "all" gives 3.
std::unique_ptr<__EKHTMLBRINFO> CEKCtrlPieceTagAction::ParseBRAttrs(CE2XBookPageParser* parser,
                                                                    const EK_XMLCHAR** attrs) {
  const EK_XMLCHAR* clear = parser->AttrValue(attrs, L"clear");
  if (Empty(clear)) return nullptr;
  static const wchar_t* const kClear[] = {L"left", L"right", L"all"};
  auto info = std::make_unique<__EKHTMLBRINFO>();
  info->clear = Keyword(clear, kClear, 3);
  return info;
}

// Tag 79 yields a table record and the five tags tested further down yield a cell record. Other
// table parts, and elements with no attributes at all, yield an empty content that the caller
// attaches as it is.
EKPieceContent CEKCtrlPieceTagAction::ParseTableAttrs(CE2XBookPageParser* parser,
                                                      const EK_XMLCHAR** attrs,
                                                      EK_XHTMLTAG_TYPE tag) {
  if (!attrs || !attrs[0]) return {};
  if (tag == 79) {
    static const wchar_t* const kFrame[] = {L"void", L"above", L"below", L"hsides", L"lhs",
                                            L"rhs",  L"vsides", L"box",  L"border"};
    static const wchar_t* const kRules[] = {L"none", L"groups", L"rows", L"cols", L"all"};
    auto info = std::make_unique<__EKHTMLTABLEINFO>();
    for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
      if (parser->NameEqualTo(a[0], L"frame")) {
        // Stored as the one-based position in kFrame, so "hsides" becomes 4 and an unknown word 0.
        info->frame = Keyword(a[1], kFrame, 9);
      } else if (parser->NameEqualTo(a[0], L"rules")) {
        info->rules = Keyword(a[1], kRules, 5);
      } else if (parser->NameEqualTo(a[0], L"border")) {
        EKReadLengthAttr(a[1], info->border);
      } else if (parser->NameEqualTo(a[0], L"cellpadding")) {
        EKReadLengthAttr(a[1], info->cellPadding);
      } else if (parser->NameEqualTo(a[0], L"cellspacing")) {
        EKReadLengthAttr(a[1], info->cellSpacing);
      } else if (parser->NameEqualTo(a[0], EK_HTMLSTR_SUMMARY)) {
        info->dir = CUnicodeString(a[1]);
      }
    }
    return EKPieceContent(std::move(info));
  }
  if (tag == 85 || tag == 80 || tag == 87 || tag == 81 || tag == 84) {
    // The cell record is made once the element has any attribute, so spans that are not mentioned
    // keep the defaults of __EKHTMLCELLINFO.
    auto cell = std::make_unique<__EKHTMLCELLINFO>();
    for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
      if (parser->NameEqualTo(a[0], L"colspan")) cell->colspan = LeadingDigits(a[1]);
      if (parser->NameEqualTo(a[0], L"rowspan")) cell->rowspan = LeadingDigits(a[1]);
    }
    return EKPieceContent(std::move(cell));
  }
  return {};
}

long CEKControlTagAction::OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) {
  // An inline element gets a piece of its own only when its style floats it or sets display to 3.
  // The float test comes first, and OnEndElement repeats the same order so that the opening and
  // closing pieces match.
  const __EKCSSSTYLE* style =
      parser->SavePieceAndAddClass(m_tag, EK_SAVEPIECE_IFSTYLED, attrs, false);
  if (style && style->box) {
    if (IsFloat(style->box->floatKind)) {
      parser->AddCtrlPiece(EK_PIECE_FLOAT, m_tag);
    } else if (style->box->display == 3) {
      parser->AddCtrlPiece(EK_PIECE_BLOCK, m_tag);
    }
  }
  return 0;
}

long CEKControlTagAction::OnEndElement(CE2XBookPageParser* parser) {
  // Reads the style from the innermost open tag, so this element must still be on openTags when
  // its end handler runs. If it had already been popped, the parent's style would decide which
  // closing piece is written.
  const __EKCSSSTYLE* style = parser->openTags.empty() ? nullptr : parser->openTags.back()->style;
  if (style && style->box && IsFloat(style->box->floatKind)) {
    parser->SaveAndCreatePiece(true, false, false);
    parser->AddCtrlPiece(EK_PIECE_FLOATEND, m_tag);
  } else if (style && style->box && style->box->display == 3) {
    parser->SaveAndCreatePiece(true, false, false);
    parser->AddCtrlPiece(EK_PIECE_BLOCKEND, m_tag);
  } else {
    parser->SaveAndCreatePiece(true, true, false);
  }
  return 0;
}

// --- images ----------------------------------------------------------------------------------

long CEKImageTagAction::OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) {
  // The attribute name was fixed at registration: "src" for tag 47 and "data" for tag 60. An
  // element without that value adds nothing and leaves the current piece alone.
  const EK_XMLCHAR* value = parser->AttrValue(attrs, m_source);
  if (Empty(value)) return 0;
  CUnicodeString path(value);
  parser->HrefSrcToPacLoc(path);
  long imageId = 0;
  const __EKEPUBMANIFEST* item = parser->GetImageManiFest(path, imageId);
  // The lookup is done by now, so the text before the image can be closed and a piece for the
  // image prepared. currentPiece is read only after both calls because they may change it.
  parser->SaveAndCreatePiece(false, false, true);
  parser->SavePieceAndAddClass(m_tag, EK_SAVEPIECE_NEVER, attrs, false);
  __EKHTMLPIECE* piece = parser->currentPiece.get();
  if (!piece) return 0;
  // Content of a piece that is neither image nor text is released before the type changes, because
  // the type tells how the content is to be read. This test must therefore run before the
  // assignment below it.
  if (piece->type != EK_PIECE_IMAGE && piece->type != EK_PIECE_TEXT) piece->FreeContent();
  piece->type = EK_PIECE_IMAGE;
  if (!piece->Content()) piece->content = std::make_unique<__EKHTMLCONTENT>();
  __EKHTMLCONTENT* content = piece->Content();
  if (!content->image) content->image.reset(new __EKHTMLPIECEIMAGEINFO);
  content->image->path = path;
  // An image missing from the manifest still keeps its path and id, so the piece exists even when
  // no item was found.
  if (item) content->image->manifest = item;
  content->image->imageId = imageId;
  return 0;
}

long CEKImageTagAction::OnEndElement(CE2XBookPageParser* parser) {
  parser->SaveAndCreatePiece(true, true, false);
  return 0;
}

// --- SVG -------------------------------------------------------------------------------------

long CEKSVGBlockTagAction::OnStartElement(CE2XBookPageParser* parser,
                                          const EK_XMLCHAR** attrs) {
  parser->SaveAndCreatePiece(false, false, false);
  // Shapes and images inside the element append themselves to this graph through currentGraph, so
  // it must exist before the first child tag arrives.
  parser->currentGraph = std::make_unique<__EKGRAPHCONTENT>();
  __EKGRAPHCONTENT* graph = parser->currentGraph.get();
  if (!attrs) return 0;
  // Attributes can come in either order. An aspect ratio seen before the view box waits here and
  // is adopted when the box is read; if no valid box follows, it is dropped with this pointer.
  std::unique_ptr<__EKGRAPHVIEWBOX> pending;
  for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
    long which = -1;
    if (!Key()->FindXML(EK_XMLTAB_SVGVIEWATTR, a[0], which)) continue;
    const EK_XMLCHAR* v = a[1];
    switch (which) {
      case 17: graph->x = Str2Double(v); break;
      case 18: graph->y = Str2Double(v); break;
      // An empty width is skipped so that the graph keeps its default instead of becoming zero
      // pixels.
      case 6: if (*v) EKReadLengthAttr(v, graph->width); break;
      case 7: if (*v) EKReadLengthAttr(v, graph->height); break;
      case 19: {
        __DK_BOX box;
        if (!Str2Box(v, box)) break;
        if (!graph->viewBox) {
          graph->viewBox = pending ? std::move(pending) : std::make_unique<__EKGRAPHVIEWBOX>();
        }
        graph->viewBox->box = box;
        break;
      }
      case 20: {
        // The first word is skipped and the box is read from what follows the first space: "new 0
        // 0 10 10" is parsed as "0 0 10 10". A value without a space sets nothing.
        const EK_XMLCHAR* rest = std::wcschr(v, L' ');
        __DK_BOX box;
        if (!rest || !Str2Box(rest + 1, box)) break;
        if (!graph->background) graph->background.reset(new __DK_BOX);
        *graph->background = box;
        break;
      }
      case 26:
        if (!*v) break;
        if (graph->viewBox) {
          DoParsePreserveAspectRatio(CUnicodeString(v), *graph->viewBox);
        } else {
          pending.reset(new __EKGRAPHVIEWBOX);
          DoParsePreserveAspectRatio(CUnicodeString(v), *pending);
        }
        break;
      default: break;
    }
  }
  return 0;
}

long CEKSVGBlockTagAction::OnEndElement(CE2XBookPageParser* parser) {
  parser->SaveAndCreatePiece(true, false, false);
  return 0;
}

// Sets the alignments to 1, 2 or 3 for Min, Mid and Max, and to 0 for anything else, "none"
// included. Example: "xMidYMid slice" gives alignX 2, alignY 2 and slice true. An empty value
// returns 0 and leaves the box untouched.
long CEKSVGBlockTagAction::DoParsePreserveAspectRatio(const CUnicodeString& value,
                                                      __EKGRAPHVIEWBOX& box) const {
  const wchar_t* s = value.GetBuffer();
  if (!s || !*s) return 0;
  const size_t len = std::wcslen(s);
  size_t n = len;
  // Searches backwards for the last space, leaving n at the start of the last word. With no space
  // n stays equal to len, which later means there is no second word to compare.
  for (size_t i = len; i-- > 0;) {
    if (s[i] == L' ') {
      n = i + 1;
      break;
    }
  }
  box.alignX = 0;
  box.alignY = 0;
  box.slice = false;
  auto part = [](const wchar_t* p) -> long {
    if (std::wcsncmp(p, L"Min", 3) == 0) return 1;  // alignments, not result codes
    if (std::wcsncmp(p, L"Mid", 3) == 0) return 2;  // an alignment
    if (std::wcsncmp(p, L"Max", 3) == 0) return 3;  // an alignment
    return 0;
  };
  // The length test comes first so that indexes 4 to 7 exist. Requiring n to be at least 8 rejects
  // values whose last space falls inside the alignment word.
  if (len >= 8 && s[0] == L'x' && s[4] == L'Y' && n >= 8) {
    box.alignX = part(s + 1);
    box.alignY = part(s + 5);
  }
  if (n < len && std::wcscmp(s + n, L"slice") == 0) box.slice = true;
  return 1;  // read (a flag, not a result code)
}

long CEKSVGImageTagAction::OnStartElement(CE2XBookPageParser* parser,
                                          const EK_XMLCHAR** attrs) {
  __EKGRAPHCONTENT* graph = parser->currentGraph.get();
  if (!graph) return 0;
  // The entry is added before the attributes are read, so an image without a usable reference
  // still takes its place in the list.
  graph->images.push_back(std::make_unique<__EKHTMLPIECEIMAGEINFO>());
  __EKHTMLPIECEIMAGEINFO* image = graph->images.back().get();
  if (!attrs) return 0;
  for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
    long which = -1;
    if (!Key()->FindXML(EK_XMLTAB_SVGVIEWATTR, a[0], which)) continue;
    if (which == 22) {
      image->path = CUnicodeString(a[1]);
      parser->HrefSrcToPacLoc(image->path);
      long id = 0;
      const __EKEPUBMANIFEST* item = parser->GetImageManiFest(image->path, id);
      if (item) image->manifest = item;
      image->imageId = id;
    } else if (which == 6 && *a[1]) {
      EKReadLengthAttr(a[1], image->width);
    } else if (which == 7 && *a[1]) {
      EKReadLengthAttr(a[1], image->height);
    }
  }
  return 0;
}

namespace {

bool IsPathSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' ||
                                     c == L'\f'; }
bool IsTagDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// One number of the SVG grammar at p; false, p unchanged, when none starts there.
bool ReadOneNumber(const wchar_t*& p, double& out) {
  // Scans with a copy and moves p only on success, which lets callers treat a false result as the
  // exact stopping point.
  const wchar_t* q = p;
  if (*q == L'+' || *q == L'-') ++q;
  bool digits = false;
  while (IsTagDigit(*q)) {
    ++q;
    digits = true;
  }
  // Digits may be missing on one side of the dot but not both: "5." and ".5" are numbers, a lone
  // "." is not.
  if (*q == L'.') {
    const wchar_t* r = q + 1;
    bool frac = false;
    while (IsTagDigit(*r)) {
      ++r;
      frac = true;
    }
    if (frac || digits) {
      q = r;
      digits = digits || frac;
    }
  }
  if (!digits) return false;
  // The exponent is taken only when a digit follows it. "1e3" is consumed whole, while "2em"
  // yields 2 and leaves "em" unread.
  if (*q == L'e' || *q == L'E') {
    const wchar_t* r = q + 1;
    if (*r == L'+' || *r == L'-') ++r;
    if (IsTagDigit(*r)) {
      while (IsTagDigit(*r)) ++r;
      q = r;
    }
  }
  // Converting a copy of exactly the scanned characters keeps the conversion from seeing what
  // follows. "1.5.5" thus splits into 1.5 and .5, and "10-5" into 10 and -5.
  std::wstring text(p, static_cast<size_t>(q - p));
  out = Str2Double(text.c_str());
  p = q;
  return true;
}

// The numbers of an arc command: groups of rx ry rotation large-arc sweep x y, where each flag
// is one character '0' or '1' and needs no separator ("a5 5 0 1110 0" is legal). Stops at the
// first character that fits none of that.
const wchar_t* ReadArcNumbers(const wchar_t* p, std::vector<double>& out) {
  // The slot tells which of the seven arguments comes next. In "5 5 0 1110 0", slots 3 and 4 take
  // one character each, 1 and 1, so x reads as 10 and y as 0. A plain number reader would swallow
  // 1110 as one value. An unfinished group is left in out and the path builder ignores it.
  for (size_t slot = 0;; slot = (slot + 1) % 7) {
    while (IsPathSpace(*p) || *p == L',') ++p;
    if (slot == 3 || slot == 4) {
      if (*p != L'0' && *p != L'1') return p;
      out.push_back(*p == L'1' ? 1 : 0);
      ++p;
      continue;
    }
    double v = 0;
    if (!ReadOneNumber(p, v)) return p;
    out.push_back(v);
  }
}

constexpr double kPi = 3.14159265358979323846;

// The signed angle from u to v.
double Angle(double ux, double uy, double vx, double vy) {
  // Uses the cross and dot products, so the vectors need not have unit length. The result lies
  // between -pi and pi.
  return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// One SVG arc from `from` to `to` as cubic Bezier segments (control, control, end), each
// spanning at most a quarter turn. The centre comes from the endpoints as SVG defines it:
// radii too small to reach are scaled up until they just do, a zero radius is a straight line
// (no segments, the caller draws a line) and equal endpoints draw nothing.
std::vector<__DK_POS> ArcToBeziers(const __DK_POS& from, double rx, double ry, double rotation,
                                   bool largeArc, bool sweep, const __DK_POS& to) {
  std::vector<__DK_POS> out;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Written as a negated comparison so that NaN radii are refused along with zero.
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) return out;
  const double phi = std::fmod(rotation, 360.0) * kPi / 180;
  if (!std::isfinite(phi)) return out;
  const double cp = std::cos(phi), sp = std::sin(phi);
  // The start point in the ellipse's own axes, relative to the chord's middle.
  const double hx = (from.x - to.x) / 2, hy = (from.y - to.y) / 2;
  const double x1 = cp * hx + sp * hy;
  const double y1 = -sp * hx + cp * hy;
  // Above 1, the ellipse is too small to span both endpoints. From (0,0) to (10,0) with radii 3,
  // x1 is -5 and lambda 25/9, so both radii grow by 5/3 to 5.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  // After scaling, the numerator should be zero but rounding can make it slightly negative; the
  // max keeps the root real. Two centres fit the endpoints, and the flag comparison on the next
  // line picks one through the sign.
  double coef = den > 0 ? std::sqrt(std::max(0.0, (rx2 * ry2 - den) / den)) : 0;
  if (largeArc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry;
  const double cy1 = -coef * ry * x1 / rx;
  const double cx = cp * cx1 - sp * cy1 + (from.x + to.x) / 2;
  const double cy = sp * cx1 + cp * cy1 + (from.y + to.y) / 2;
  // The vectors from the centre to the start and end, divided by the radii, lie on a unit circle.
  // All angles are measured there, and map later carries points back to the ellipse.
  const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
  const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  const double theta = Angle(1, 0, ux, uy);
  double delta = Angle(ux, uy, vx, vy);
  // Angle returns the shorter way round. A full turn is added or removed when that runs against
  // the sweep flag, so sweep gives a positive delta and its absence a negative one.
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  if (!std::isfinite(theta) || !std::isfinite(delta)) return out;
  // The small subtraction stops rounding from adding a segment to exact quarter turns: half a
  // circle gives 2 segments, not 3.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9)));
  const double step = delta / n;
  // The usual handle length for approximating a circular arc by a cubic, about 0.5523 for a
  // quarter turn. It takes the sign of step, so the handles point the right way in both
  // directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto map = [&](double ex, double ey) {
    __DK_POS p;
    p.x = cx + rx * cp * ex - ry * sp * ey;
    p.y = cy + rx * sp * ex + ry * cp * ey;
    return p;
  };
  for (int i = 0; i < n; ++i) {
    const double a = theta + step * i, b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // The first control point leaves the start along its tangent, and the second reaches the end
    // backwards along the end's tangent. This makes neighbouring segments join smoothly.
    out.push_back(map(ca - k * sa, sa + k * ca));
    out.push_back(map(cb + k * sb, sb - k * cb));
    out.push_back(i + 1 == n ? to : map(cb, sb));  // the end lands exactly where it was asked
  }
  return out;
}

}  // namespace

// Returns the first character that begins no number, leaving the caller to decide what it means.
// Numbers already read stay in out, and commas count as blanks.
const EK_XMLCHAR* CEKSVGTagAction::ReadNumbers(const EK_XMLCHAR* p, std::vector<double>& out) {
  for (;;) {
    while (IsPathSpace(*p) || *p == L',') ++p;
    double v = 0;
    if (!ReadOneNumber(p, v)) return p;
    out.push_back(v);
  }
}

// Splits the data into a letter and its numbers, and passes each group to the overload below. The
// current point, last control point and subpath start are kept here because relative and smooth
// commands depend on earlier ones. Returns the number of items appended to out.
long CEKSVGTagAction::PathStrToList(const EK_XMLCHAR* data, std::vector<__DKPATHDATA>& out) {
  if (!data) return 0;
  long total = 0;
  __DK_POS current, control, start;
  const EK_XMLCHAR* p = data;
  std::vector<double> numbers;
  // Numbers before the first command are dropped.
  p = ReadNumbers(p, numbers);
  numbers.clear();
  while (*p) {
    const wchar_t c = *p;
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) {
      // Arcs need their own reader because their flags may be written without separators. Starting
      // at p + 1 guarantees progress even when a letter has no arguments.
      p = (c == L'A' || c == L'a') ? ReadArcNumbers(p + 1, numbers) : ReadNumbers(p + 1, numbers);
      total += PathStrToList(c, numbers, out, current, control, start);
      numbers.clear();
    } else {
      // Anything else ends the data, as an SVG reader stops at its first error.
      break;
    }
  }
  return total;
}

// Appends the items for one command and moves the shared points along. Arguments are consumed in
// full groups, so leftovers are dropped: "L 1 2 3" draws one line. The return value is the number
// of items added.
long CEKSVGTagAction::PathStrToList(wchar_t command, const std::vector<double>& n,
                                    std::vector<__DKPATHDATA>& out, __DK_POS& cur,
                                    __DK_POS& ctl, __DK_POS& start) {
  const bool rel = command >= L'a' && command <= L'z';
  const wchar_t up = rel ? static_cast<wchar_t>(command - 32) : command;
  const size_t before = out.size();
  auto add = [&out](long type, const __DK_POS& pos) {
    __DKPATHDATA d;
    d.type = type;
    d.pos = pos;
    out.push_back(d);
  };
  const double ox = rel ? 1 : 0;  // multiplier of the current point for relative groups
  // The pair at k, made absolute against the current point of its group's start.
  auto at = [&n, &cur, ox](size_t k) {
    __DK_POS p;
    p.x = n[k] + ox * cur.x;
    p.y = n[k + 1] + ox * cur.y;
    return p;
  };
  // The last control point mirrored through the current point (S and T).
  auto mirrored = [&cur, &ctl] {
    __DK_POS p;
    p.x = 2 * cur.x - ctl.x;
    p.y = 2 * cur.y - ctl.y;
    return p;
  };
  // One curve segment: type 5 opens a cubic, 4 a quadratic; the last point is its end.
  auto curve = [&](long type, const __DK_POS& first, const __DK_POS* second,
                   const __DK_POS& end) {
    add(type, first);
    if (second) add(0, *second);
    add(0, end);
    // Remembers the control point nearest the end, which is what a following S or T mirrors.
    ctl = second ? *second : first;
    cur = end;
  };
  switch (up) {
    case L'M':
    case L'L':
      for (size_t i = 0; i + 2 <= n.size(); i += 2) {
        // Only the first pair after M moves; further pairs are lines. "M0 0 10 0 10 10" gives
        // types 1, 3, 3, and the subpath start stays at (0,0).
        const bool move = up == L'M' && i == 0;
        cur = at(i);
        add(move ? 1 : 3, cur);
        if (move) start = cur;
        // With the control point on the current point, mirroring gives that same point, so a
        // smooth curve after a line begins with no handle.
        ctl = cur;
      }
      break;
    case L'H':
    case L'V':
      for (double v : n) {
        // Each number is its own segment along one axis. Since axis refers to the current point,
        // relative values add up: "h5 5" from x 0 stops at 5 and then at 10.
        double& axis = up == L'H' ? cur.x : cur.y;
        axis = v + ox * axis;
        add(3, cur);
        ctl = cur;
      }
      break;
    case L'C':
      for (size_t i = 0; i + 6 <= n.size(); i += 6) {
        const __DK_POS second = at(i + 2);
        curve(5, at(i), &second, at(i + 4));
      }
      break;
    case L'S':
      for (size_t i = 0; i + 4 <= n.size(); i += 4) {
        const __DK_POS second = at(i);
        curve(5, mirrored(), &second, at(i + 2));
      }
      break;
    case L'Q':
      for (size_t i = 0; i + 4 <= n.size(); i += 4) curve(4, at(i), nullptr, at(i + 2));
      break;
    case L'T':
      // Each curve updates ctl before the next group is read, so a chain of T pairs keeps
      // mirroring the control point just used.
      for (size_t i = 0; i + 2 <= n.size(); i += 2) curve(4, mirrored(), nullptr, at(i));
      break;
    case L'Z': {
      __DK_POS close;  // a close item's position reads (1, 0)
      close.x = 1;
      add(7, close);
      // Drawing continues from the subpath's start, so a relative command after Z is measured from
      // there.
      cur = start;
      ctl = start;
      break;
    }
    case L'A':
      for (size_t i = 0; i + 7 <= n.size(); i += 7) {
        const __DK_POS end = at(i + 5);
        if (end.x == cur.x && end.y == cur.y) continue;  // no arc between equal points
        const std::vector<__DK_POS> bez =
            ArcToBeziers(cur, n[i], n[i + 1], n[i + 2], n[i + 3] != 0, n[i + 4] != 0, end);
        // No segments for distinct endpoints means that the arc could not be built, for example
        // with a zero radius, and a line takes its place.
        if (bez.empty()) {
          cur = end;
          add(3, cur);
        }
        for (size_t b = 0; b + 3 <= bez.size(); b += 3) curve(5, bez[b], &bez[b + 1], bez[b + 2]);
        // The curves above left their last handle in ctl. Resetting it stops a following S or T
        // from mirroring an arc's handle.
        ctl = cur;
      }
      break;
    default:
      break;  // unknown letters draw nothing
  }
  return static_cast<long>(out.size() - before);
}

// Pairs up the numbers and drops an odd one at the end: "0,0 10,5 7" gives two points. Reading
// stops at the first unreadable character, and the pairs before it are kept.
long CEKSVGTagAction::PointStrToList(const EK_XMLCHAR* points, std::vector<__DK_POS>& out) {
  if (!points) return 0;
  std::vector<double> n;
  ReadNumbers(points, n);
  long count = 0;
  for (size_t i = 0; i + 2 <= n.size(); i += 2) {
    __DK_POS pos;
    pos.x = n[i];
    pos.y = n[i + 1];
    out.push_back(pos);
    ++count;
  }
  return count;
}

// Turns a shape's attributes into path items and adds one node to the current graph. Shapes
// outside a graph, or lacking the geometry they need, add no node.
long CEKSVGTagAction::OnStartElement(CE2XBookPageParser* parser, const EK_XMLCHAR** attrs) {
  __EKGRAPHCONTENT* graph = parser->currentGraph.get();
  if (!graph) return 0;
  const EK_XMLCHAR* v[18] = {};
  if (attrs) {
    for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
      long which = -1;
      if (!Key()->FindXML(EK_XMLTAB_SVGSHAPEATTR, a[0], which)) continue;
      // The first attribute that maps to a slot wins. The values are borrowed from the attribute
      // array and are used only during this call.
      if (which >= 0 && which <= 17 && !v[which]) v[which] = a[1];
    }
  }
  auto num = [&v](int i) { return v[i] ? Str2Double(v[i]) : 0.0; };
  std::vector<__DKPATHDATA> items;
  auto add = [&items](long type, double x, double y) {
    __DKPATHDATA d;
    d.type = type;
    d.pos.x = x;
    d.pos.y = y;
    items.push_back(d);
  };
  // Folds the second run of tags onto the first, so 105 is handled as 97.
  const EK_XHTMLTAG_TYPE shape = m_tag > 100 ? m_tag - 8 : m_tag;
  switch (shape) {
    case 93:  // rect
      if (!v[3] || !v[4]) return 0;
      add(8, num(1), num(2));
      add(0, num(3), num(4));
      break;
    case 94:  // circle
      if (!v[9]) return 0;
      // Uses the ellipse's layout: centre, then radius and eccentricity, then rotation. A circle
      // has zero for the last two.
      add(9, num(7), num(8));
      add(0, num(9), 0);
      add(0, 0, 0);
      break;
    case 95: {  // ellipse
      if (!v[5] || !v[6]) return 0;
      const double rx = num(5), ry = num(6);
      // The longer radius becomes a, and a 90 degree turn records that it lies along y. With rx 3
      // and ry 5, a is 5, the eccentricity is sqrt(1 - 9/25) = 0.8 and the rotation 90.
      const double a = rx > ry ? rx : ry, b = rx > ry ? ry : rx;
      const double e = a != 0 ? std::sqrt(1 - (b * b) / (a * a)) : 0;
      add(9, num(7), num(8));
      add(0, a, e);
      add(0, ry > rx ? 90 : 0, 0);
      break;
    }
    case 96:  // line
      add(1, num(10), num(11));
      add(3, num(12), num(13));
      add(7, 0, 0);
      break;
    case 97:    // polyline
    case 98: {  // polygon
      if (Empty(v[14])) return 0;
      std::vector<__DK_POS> pts;
      if (PointStrToList(v[14], pts) < 1) return 0;
      for (size_t i = 0; i < pts.size(); ++i) add(i == 0 ? 1 : 3, pts[i].x, pts[i].y);
      // The closing item carries 1 for a polygon and 0 for a polyline, which keeps the latter
      // open. A path's Z also writes 1.
      add(7, shape == 98 ? 1 : 0, 0);
      break;
    }
    case 99:  // path
      if (Empty(v[15]) || PathStrToList(v[15], items) < 1) return 0;
      break;
    default:
      return 0;
  }
  auto owned = std::make_unique<__EKGRAPHNODE>();
  __EKGRAPHNODE* node = owned.get();
  node->items = std::make_unique<__DKPATHDATA[]>(items.size());
  for (size_t i = 0; i < items.size(); ++i) node->items[i] = items[i];
  node->itemCount = static_cast<long>(items.size());
  // A shape without a fill attribute is filled and opaque. An unreadable colour leaves these
  // defaults in place, and only the word "none" turns filling off.
  node->fillOn = true;
  node->fill.kind = EK_COLOR_RGB;
  node->fill.alpha = 255;
  if (!Empty(v[16])) {
    const EKCSSREF range(v[16], v[16] + std::wcslen(v[16]));
    // Parsed into a separate variable so that a failed attempt cannot damage the default fill
    // already set in the node.
    __EKCOLORINFO color;
    if (Key()->SetDefaultColor(color, range)) {
      node->fill = color;
    } else if (EqualNoCase(v[16], L"none")) {
      node->fillOn = false;
    }
  }
  if (!Empty(v[17])) {
    const EKCSSREF range(v[17], v[17] + std::wcslen(v[17]));
    // Unlike the fill, the stroke is switched on only by a colour that could be read.
    if (Key()->SetDefaultColor(node->stroke, range)) node->strokeOn = true;
  }
  graph->nodes.push_back(std::move(owned));
  return 0;
}
