// The page parser's document-level work: head, body and frameset states, the style sheets of
// the document, per-element class and style bookkeeping, and the cutting of text into pieces.
#include "engine/epub/CE2XBookPageParser.h"

#include "engine/base/DKLog.h"
#include "engine/base/DKValueText.h"
#include "engine/base/IEosStream.h"
#include "engine/epub/CE2XPageStyleParser.h"
#include "engine/epub/CEKXMLTagAction.h"
#include "engine/epub/EKHelpers.h"
#include "engine/epub/EKPackageEntry.h"
#include "engine/epub/EKResult.h"
#include "engine/epub/EKXHTMLTags.h"
#include "engine/storage/COCFContainer.h"

#include <cstdio>
#include <cwchar>
#include <new>

namespace {

// What the head's text is being collected for. The value on top of captureStack decides in
// OnCharacter whether text is kept and in OnEndElement what becomes of it.
enum : long { kCaptureStyle = 4, kCaptureTitle = 5 };
// Numbers FindXML answers from the common attribute table. They also index the values array in
// ParseTagCSSInfo, whose 26 slots just fit the highest, 25; a larger number needs a larger array.
enum : long {
  kAttrClass = 0, kAttrStyle = 1, kAttrAlign = 2, kAttrId = 3, kAttrWidth = 6, kAttrHeight = 7,
  kAttrValign = 24, kAttrBorder = 25,
};
enum : long { kLinkHref = 5, kLinkRel = 8, kLinkType = 9 };
enum : long {
  kFrameBorder = 10, kFrameNoResize = 11, kFrameMarginH = 12, kFrameMarginW = 13,
  kFrameName = 14, kFrameScrolling = 15, kFrameSrc = 16,
};
// Tested against a tag's flags in AddCtrlPiece: while any of these bits is set, a break or block
// piece stays in the current paragraph.
const unsigned long kInListOrTable = 0x740;

bool Blank(const EK_XMLCHAR* s) { return !s || !*s; }

// Folds only A to Z; other letters must match exactly. The terminators are compared too, so a
// string that is merely the start of the other is unequal. Neither argument may be null.
bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b) {
  auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + 32 : c; };
  for (;; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
    if (!*a) return true;
  }
}

// The bit an element adds to those it inherits. Text inside a list in a table so carries both
// bits. The heading test relies on the six heading tags having consecutive numbers.
unsigned long OwnFlag(EK_XHTMLTAG_TYPE tag) {
  if (tag >= kTagH1 && tag <= kTagH6) return EK_PIECEFLAG_HEADING;
  switch (tag) {
    case kTagDl: return EK_PIECEFLAG_DL;
    case kTagUl: return EK_PIECEFLAG_UL;
    case kTagOl: return EK_PIECEFLAG_OL;
    case kTagTable: return EK_PIECEFLAG_TABLE;
    case kTagSub: return EK_PIECEFLAG_SUB;
    case kTagSup: return EK_PIECEFLAG_SUP;
    case kTagImg: return EK_PIECEFLAG_IMAGE;
    default: return 0;
  }
}

// "px" goes after a bare number only: "50" is pixels, "50%" and "50px" already say their unit.
std::wstring LengthDeclaration(const wchar_t* value) {
  std::wstring v(value);
  if (!v.empty()) {
    const wchar_t last = v.back();
    // A trailing point counts as part of a bare number, so "12." becomes "12.px".
    if ((last >= L'0' && last <= L'9') || last == L'.') v += L"px";
  }
  return v;
}

// The language bits an element's xml:lang (else lang) gives; inherited when it has neither.
unsigned long LanguageOf(const EK_XMLCHAR** attrs, unsigned long inherited) {
  // xml:lang wins wherever it stands in the list and ends the search; a plain lang is only
  // remembered until the end, the first one counting.
  const EK_XMLCHAR* lang = nullptr;
  for (const EK_XMLCHAR** a = attrs; a && a[0] && a[1]; a += 2) {
    if (EqualIgnoringCase(a[0], L"xml:lang")) {
      lang = a[1];
      break;
    }
    if (!lang && EqualIgnoringCase(a[0], L"lang")) lang = a[1];
  }
  return lang ? EKLanguageFlag(lang) : inherited;
}

// Class name for a rule made from an element's attributes: page 12 and count 0 give "@CSSIN12_0".
// The page id keeps chapters apart and the count keeps elements apart. Two 64-bit numbers need at
// most 47 characters, so the buffer holds them.
std::wstring Generated(long pageId, long count) {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"@CSSIN%ld_%ld", pageId, count);
  return buf;
}

}  // namespace

CE2XBookPageParser::~CE2XBookPageParser() { ClearParseVars(); }

// Also the index the next appended piece will get, and it is used that way for elementIndex and
// for anchors.
long CE2XBookPageParser::PiecesCount() const {
  return page && page->pageData ? static_cast<long>(page->pageData->pieces.size()) : 0;
}

// The index may be one past the last piece, naming a piece that is still to come. Without page
// data the ids stay pending.
void CE2XBookPageParser::PointPendingAnchors(long index) {
  if (m_pendingAnchors.empty() || !page || !page->pageData) return;
  for (const CUnicodeString& id : m_pendingAnchors) page->pageData->anchors.emplace(id, index);
  m_pendingAnchors.clear();
}

// The caller must have checked that page data exists and have set elementIndex first, since
// appending raises the count.
void CE2XBookPageParser::AppendPiece(std::unique_ptr<__EKHTMLPIECE> piece) {
  page->pageData->pieces.push_back(std::move(piece));
}

// Reads one chapter into pg. The size is checked before extraction, the page gets its id before
// any style is registered under it, and the reader's result is then sorted into success, partial
// success or an error. The parser only borrows the path, book and page, and each exit after the
// argument check drops them through ClearParseVars.
long CE2XBookPageParser::Parse(COCFContainer* container, const CUnicodeString& path,
                               CEKBaseBook* bk, __EKHTMLPAGE* pg) {
  if (!container || path.IsEmpty() || !bk || !pg) return EKR_PAGE_BADARG;
  ClearParseVars();
  // Kept apart from m_readInPart, which ClearParseVars resets, so the answer can still be asked
  // for after the parse.
  m_lastReadInPart = false;
  chapterPath = &path;
  book = bk;
  page = pg;
  page->pageData.reset(new (std::nothrow) __EKHTMLPAGEDATA);
  if (!page->pageData) {
    ClearParseVars();
    return EKR_OUTOFMEMORY;
  }
  // How far the document inflates is known before a byte is: one that would hold more text
  // than a chapter may is damaged, and is not read at all.
  OCF_PACKAGEFILEINFO info;
  const long found = container->GetFileInfo(path.GetBuffer(), info);
  if (found != 0) {
    ClearParseVars();
    return DKOrOutOfMemory(found, EKR_PAGE_EXTRACT);
  }
  if (EKDocumentInflatesTooFar(info)) {
    DKLogError("epub: %ls damaged: inflates from %lu to %lu bytes", path.GetBuffer(),
               static_cast<unsigned long>(info.compressedSize),
               static_cast<unsigned long>(info.uncompressedSize));
    ClearParseVars();
    return EKR_PAGE_OVERSIZED;
  }
  IEosStream* stream = nullptr;
  const long extracted = container->ExtractFile(path.GetBuffer(), stream);
  if (extracted != 0 || !stream) {
    container->ReleaseCachedData(path.GetBuffer());
    ClearParseVars();
    return DKOrOutOfMemory(extracted, EKR_PAGE_EXTRACT);
  }
  if (page->pageId == 0) {
    page->pageId = book->GenerateID();
    styleSheetIds.assign(1, page->pageId);
  } else {
    // A page read again keeps its id and its list of sheets. With parseStatus -2 its links and
    // style blocks are not processed again, so the list could not be rebuilt from the document.
    styleSheetIds = page->styleSheetIds;
    if (styleSheetIds.empty()) styleSheetIds.push_back(page->pageId);
  }
  long rc = ParseStream(stream);
  if (rc == EKR_XML_PARSE && ExpansionRefused()) {
    // Nothing of it is kept: the text read so far may already be megabytes of one entity.
    DKLogError("epub: %ls damaged: entities expand past the bound", path.GetBuffer());
    // The page is left without data, so users of the page record must accept a null pageData after
    // this error.
    page->pageData.reset();
    rc = EKR_XML_EXPANSION;
  } else if (rc == EKR_XML_PARSE) {
    if (headSeen && bodyBegun) {
      // What was read stays, the text not yet cut included; the caller cannot see the cut in
      // the result, so it is logged.
      if (parseState == 2) SaveAndCreatePiece(true, false, false);
      // Too deep nesting sets the same mark in OnStartElement, so both kinds of loss reach the log
      // below.
      m_readInPart = true;
      rc = EKR_OK;
    } else {
      // A syntax error before the body began leaves nothing worth showing, so it is reported as a
      // missing body.
      rc = EKR_PAGE_NOBODY;
    }
  } else if (rc == 1) {
    rc = EKR_PAGE_READER;
  }
  if (m_readInPart) {
    DKLogError("epub: %ls read in part", path.GetBuffer());
  }
  m_lastReadInPart = m_readInPart;
  stream->Close();
  container->ReleaseCachedData(path.GetBuffer());
  // Has to come before ClearParseVars, which empties the working list.
  page->styleSheetIds = styleSheetIds;
  ClearParseVars();
  return rc;
}

// Returns the parser to the state before a document. Nulling book and page also makes the element
// and text handlers return early if they are called outside a parse.
void CE2XBookPageParser::ClearParseVars() {
  currentPiece.reset();
  openTags.clear();
  openTagOwners.clear();
  linkStack.clear();
  currentGraph.reset();
  styleIdStack.clear();
  styleSheetIds.clear();
  captureStack.clear();
  textCache.clear();
  baseHref.Empty();
  chapterPath = nullptr;
  book = nullptr;
  page = nullptr;
  currentTag = 0;
  currentAction = nullptr;
  parseState = 0;
  inlineStyleCount = 0;
  paragraphIndex = 0;
  lastTextEndedWord = false;
  bodyBegun = false;
  headSeen = false;
  m_depth = 0;
  m_skipFrom = 0;
  m_hiddenFrom = 0;
  m_rootLanguage = 0;
  m_readInPart = false;
  m_pendingAnchors.clear();
}

// Dispatches by parseState: 0 outside head and body, 1 in the head, 2 in the body, 3 in a
// frameset. The depth is counted ahead of every early return, because OnEndElement lowers it for
// unknown and skipped elements too.
long CE2XBookPageParser::OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attrs) {
  ++m_depth;
  // The first element deeper than kMaxDepth is dropped with everything inside it, and reading
  // resumes after its end tag. A sibling at that same depth starts a new skip.
  if (m_skipFrom == 0 && m_depth > kMaxDepth) {
    m_skipFrom = m_depth;
    m_readInPart = true;
  }
  if (m_skipFrom != 0) return 0;
  // The tag records begin only with the body, so the root element's language is kept here for
  // ParseTagCSSInfo to inherit.
  if (m_depth == 1) m_rootLanguage = LanguageOf(attrs, 0);
  currentTag = 0;
  currentAction = nullptr;
  if (Blank(name) || !book || !CEKBaseBook::m_psPageParserKey) return 0;
  const EK_XHTMLTAG_TYPE tag = CEKBaseBook::m_psPageParserKey->FindTag(name);
  // An unknown tag gets no record in openTags, and OnEndElement pops none for it. The two tests
  // must stay alike or the stack would drift.
  if (tag == EK_TAG_UNKNOWN || tag == EK_TAG_ANY) return 0;
  currentTag = tag;
  currentAction = CEKXMLTagActionBase::Find(tag);
  const bool released = page->parseStatus == -2;
  switch (parseState) {
    case 0:
      if (tag == kTagHead) {
        // A second head, a body ahead of the head and a second body all end with an error code.
        if (headSeen) return EKR_PAGE_TAGREFUSED;
        parseState = 1;
        headSeen = true;
      } else if (tag == kTagBody || tag == kTagFrameset) {
        if (!headSeen || bodyBegun) return EKR_PAGE_TAGREFUSED;
        bodyBegun = true;
        if (tag == kTagBody) {
          parseState = 2;
          currentPiece = std::make_unique<__EKHTMLPIECE>();
          // The order matters: the tag record must exist before its style can be looked up, and
          // the style must be on the stack before the body piece takes its own from it.
          // EK_SAVEPIECE_NEVER resolves the style without cutting a piece.
          ParseTagCSSInfo(attrs, tag);
          SavePieceAndAddClass(tag, EK_SAVEPIECE_NEVER, attrs, false);
          AddCtrlPiece(EK_PIECE_BODY, tag);
          PointPendingAnchors(PiecesCount());
        } else {
          parseState = 3;
          currentPiece.reset();
          AddCtrlPiece(EK_PIECE_FRAMESET, tag, ParseFrameSetAttrs(attrs));
        }
      }
      return 0;
    case 1:
      if (tag == kTagBase) {
        const EK_XMLCHAR* href = AttrValue(attrs, L"href");
        // A base without href clears an earlier one. Links are resolved as they are read, so a
        // base affects only those after it.
        baseHref = href ? href : L"";
      } else if (tag == kTagLink) {
        if (!released) ParseLinkedCSS(attrs);
      } else if (tag == kTagMeta) {
        // Once the text has been transcoded the declared charset is ignored, otherwise the re-read
        // would meet the same element and restart again.
        if (IsTranscoded()) return 0;
        const EK_XMLCHAR* content = AttrValue(attrs, L"content");
        if (Blank(content)) return 0;
        // Moves to just after the last blank, semicolon or equals sign: "text/html; charset=utf-8"
        // leaves "utf-8". A value without separators is looked up whole.
        const EK_XMLCHAR* cs = content;
        for (const EK_XMLCHAR* p = content; *p; ++p) {
          if (*p == L' ' || *p == L';' || *p == L'=') cs = p + 1;
        }
        long codePage = 0;
        if (CEKBaseBook::m_psPageParserKey->FindXML(EK_XMLTAB_CHARSET, cs, codePage) &&
            SetRestartWithTranscoding(static_cast<DK_MULTIBYTE_TYPE>(codePage)) == EKR_XML_RESTART) {
          // The reading is abandoned inside the head, so meta and head are closed by hand, which
          // brings parseState back to 0. With headSeen left set, the head of the second reading
          // would be refused.
          OnEndElement(L"meta");
          OnEndElement(L"head");
          headSeen = false;
          m_depth = 0;  // the re-read starts again at the root
        }
      } else if (tag == kTagStyle) {
        textCache.clear();
        captureStack.push_back(kCaptureStyle);
      } else if (tag == kTagTitle) {
        textCache.clear();
        captureStack.push_back(kCaptureTitle);
      }
      return 0;
    case 2:
      // A script's source and a style sheet in the body are never text of the page.
      if ((tag == kTagScript || tag == kTagStyle) && m_hiddenFrom == 0) m_hiddenFrom = m_depth;
      // Runs for each known body tag, with or without an action, to match the pop in OnEndElement.
      // It precedes the action so that the action finds its own element on top of openTags.
      ParseTagCSSInfo(attrs, tag);
      if (currentAction) currentAction->OnStartElement(this, attrs);
      // With 7 pieces stored and text pending, an action that cuts that text makes it piece 7, and
      // the anchor then names piece 8. If the action added a control piece, the anchors already
      // point there and the list is empty.
      PointPendingAnchors(PiecesCount());
      return 0;
    case 3:
      if (tag == kTagFrame) AddCtrlPiece(EK_PIECE_FRAME, tag, ParseFrameItemAttrs(attrs));
      return 0;
    default:
      return 0;
  }
}

// The depth before lowering is that of the closing element, which is what m_hiddenFrom and
// m_skipFrom recorded at its start.
long CE2XBookPageParser::OnEndElement(const EK_XMLCHAR* name) {
  const long depth = m_depth;
  if (m_depth > 0) --m_depth;
  if (depth == m_hiddenFrom) m_hiddenFrom = 0;
  if (m_skipFrom != 0) {
    if (depth == m_skipFrom) m_skipFrom = 0;
    // The end tag of the skipped element is ignored as well, because its start tag never made a
    // record.
    return 0;
  }
  if (!book || !CEKBaseBook::m_psPageParserKey) return 0;
  const EK_XHTMLTAG_TYPE tag =
      Blank(name) ? EK_TAG_UNKNOWN : CEKBaseBook::m_psPageParserKey->FindTag(name);
  const bool known = tag != EK_TAG_UNKNOWN && tag != EK_TAG_ANY;
  switch (parseState) {
    case 3:
      if (known) currentTag = tag;
      if (tag == kTagFrameset) parseState = 0;
      return 0;
    case 1:
      if (known) currentTag = tag;
      if (tag == kTagHead) {
        parseState = 0;
        return 0;
      }
      if (captureStack.empty()) return 0;
      // Only the end tag that matches the top of the capture stack finishes a capture; other
      // elements ending inside leave the collected text alone.
      if (captureStack.back() == kCaptureStyle && tag == kTagStyle) {
        if (!textCache.empty() && page->parseStatus != -2) RegisterCSS(textCache);
        textCache.clear();
        captureStack.pop_back();
      } else if (captureStack.back() == kCaptureTitle && tag == kTagTitle) {
        page->pageData->title = CUnicodeString(textCache.c_str());
        textCache.clear();
        captureStack.pop_back();
      }
      return 0;
    case 2: {
      if (!known) {
        currentTag = 0;
        currentAction = nullptr;
        return 0;
      }
      currentTag = tag;
      currentAction = CEKXMLTagActionBase::Find(tag);
      // Runs before the record is popped, so text cut by the action still takes the flags and
      // styles of the closing element.
      if (currentAction) currentAction->OnEndElement(this);
      if (openTags.empty()) return 0;
      // openTags holds bare pointers to what openTagOwners owns, so both shrink together. The
      // owner is moved out first to keep the record alive for the steps below.
      std::unique_ptr<__EKPAGEPARSERTAGINFO> info = std::move(openTagOwners.back());
      openTagOwners.pop_back();
      openTags.pop_back();
      // Drops whatever styles were pushed since the element opened: with 3 at the start and 4 now,
      // one goes. Elements that pushed none lose none.
      if (styleIdStack.size() > info->styleDepth) styleIdStack.resize(info->styleDepth);
      if (!openTags.empty()) {
        // A closed element stays with its parent as an earlier child, but without its own
        // children, so the kept records do not grow into the whole tree.
        info->ClearChildren();
        openTags.back()->children.push_back(std::move(info));
      }
      return 0;
    }
    default:
      return EKR_PAGE_TAGREFUSED;
  }
}

// Text may come in several calls and is only gathered here; SaveAndCreatePiece later turns it into
// one piece.
long CE2XBookPageParser::OnCharacter(const EK_XMLCHAR* text, int length) {
  if (!text || length < 1 || !page) return 0;
  if (parseState == 2) {
    if (m_hiddenFrom != 0) return 0;
    if (!currentPiece) currentPiece = std::make_unique<__EKHTMLPIECE>();
    // The first text turns a fresh piece into a text piece. Pieces of types other than text and
    // image take none.
    if (currentPiece->type == EK_PIECE_NONE) {
      currentPiece->type = EK_PIECE_TEXT;
      currentPiece->content = std::make_unique<__EKHTMLCONTENT>();
    }
    if ((currentPiece->type == EK_PIECE_TEXT || currentPiece->type == EK_PIECE_IMAGE) &&
        currentPiece->HasContent()) {
      textCache.append(text, static_cast<size_t>(length));
    }
  } else if (parseState == 1 && !captureStack.empty()) {
    // The title is collected on each reading, but style text is skipped for a page whose rules are
    // already registered.
    if (captureStack.back() == kCaptureTitle ||
        (captureStack.back() == kCaptureStyle && page->parseStatus != -2)) {
      textCache.append(text, static_cast<size_t>(length));
    }
  }
  return 0;
}

// Files the rules under the page's own id, which Parse puts into styleSheetIds, so style blocks
// and generated classes are found by the same lookup as linked sheets.
void CE2XBookPageParser::RegisterCSS(const std::wstring& css) {
  CE2XPageStyleParser styles;
  styles.SetSettings(book, page->pageId, css.c_str(), chapterPath);
  styles.DoParse();
  styles.ClearSettings();
}

// Pushes the element's record, then lists its selectors: the id in group 0, then the style
// attribute, the classes and the presentational attributes in rising groups.
void CE2XBookPageParser::ParseTagCSSInfo(const EK_XMLCHAR** attrs, EK_XHTMLTAG_TYPE tag) {
  auto owned = std::make_unique<__EKPAGEPARSERTAGINFO>();
  __EKPAGEPARSERTAGINFO* info = owned.get();
  info->tagType = tag;
  // The size OnEndElement cuts the style stack back to.
  info->styleDepth = styleIdStack.size();
  const unsigned long inherited = openTags.empty() ? m_rootLanguage : openTags.back()->flags;
  // Language bits are replaced by the element's own, while all other inherited bits accumulate
  // with its own flag.
  info->flags = (inherited & ~EK_PIECEFLAG_LANGUAGE) | OwnFlag(tag) |
                LanguageOf(attrs, inherited & EK_PIECEFLAG_LANGUAGE);
  // Both stacks grow before the return for missing attributes, so each known start tag leaves one
  // record to pop.
  openTagOwners.push_back(std::move(owned));
  openTags.push_back(info);
  if (!attrs) return;
  const EK_XMLCHAR* values[26] = {};
  bool hasClass = false;
  for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
    long which = -1;
    if (!CEKBaseBook::m_psPageParserKey->FindXML(EK_XMLTAB_COMMONATTR, a[0], which)) continue;
    if (which < 0 || which >= 26) continue;
    // When several names map to one number, the first value is kept.
    if (!values[which]) values[which] = a[1];
    if (which == kAttrClass) hasClass = true;
  }
  if (!Blank(values[kAttrId])) {
    __EKCLASSANDID entry;
    entry.group = 0;
    entry.selector = CUnicodeString((std::wstring(L"#") + values[kAttrId]).c_str());
    info->classAndIds.push_back(entry);
    // The anchor names the element's own first piece, which is known once text pending
    // before the element has been cut.
    m_pendingAnchors.emplace_back(values[kAttrId]);
  }
  if (!hasClass && Blank(values[kAttrStyle]) && Blank(values[kAttrAlign]) &&
      Blank(values[kAttrValign]) && Blank(values[kAttrWidth]) && Blank(values[kAttrHeight]) &&
      Blank(values[kAttrBorder])) {
    return;
  }
  // Presentational attributes become one CSS rule: align "center" with width "50" gives
  // "text-align:center;width:50px;".
  std::wstring decl;
  if (!Blank(values[kAttrAlign])) decl += std::wstring(L"text-align:") + values[kAttrAlign] + L";";
  if (!Blank(values[kAttrValign])) {
    decl += std::wstring(L"vertical-align:") + values[kAttrValign] + L";";
  }
  if (!Blank(values[kAttrWidth])) decl += L"width:" + LengthDeclaration(values[kAttrWidth]) + L";";
  if (!Blank(values[kAttrHeight])) {
    decl += L"height:" + LengthDeclaration(values[kAttrHeight]) + L";";
  }
  if (!Blank(values[kAttrBorder])) decl += std::wstring(L"border:") + values[kAttrBorder] + L";";
  const bool released = page->parseStatus == -2;
  std::vector<std::wstring> groups;
  if (!Blank(values[kAttrStyle])) {
    // The counter advances even when the rule is not registered again. A second reading so arrives
    // at the same names as the first and finds the rules stored then.
    const std::wstring name = Generated(page->pageId, inlineStyleCount++);
    if (!released) RegisterCSS(L"." + name + L"{" + values[kAttrStyle] + L"}");
    groups.push_back(name);
  }
  // Takes a group number even when empty, so attributes get group 3 after a style attribute and
  // group 2 without one.
  groups.push_back(values[kAttrClass] ? values[kAttrClass] : L"");
  if (!decl.empty()) {
    const std::wstring name = Generated(page->pageId, inlineStyleCount++);
    if (!released) RegisterCSS(L"." + name + L"{" + decl + L"}");
    groups.push_back(name);
  }
  long group = 1;
  for (const std::wstring& g : groups) {
    size_t i = 0;
    while (i < g.size()) {
      while (i < g.size() && g[i] == L' ') ++i;
      size_t j = i;
      while (j < g.size() && g[j] != L' ') ++j;
      // Runs of blanks yield no entry: "note  big" gives ".note" and ".big", both in the same
      // group.
      if (j > i) {
        __EKCLASSANDID entry;
        entry.group = group;
        entry.selector = CUnicodeString((L"." + g.substr(i, j - i)).c_str());
        info->classAndIds.push_back(entry);
      }
      i = j;
    }
    ++group;
  }
}

// Finds the style first, then cuts the pending text, and only then pushes the style. Text ahead of
// the element therefore keeps the style that was valid before it.
const __EKCSSSTYLE* CE2XBookPageParser::SavePieceAndAddClass(EK_XHTMLTAG_TYPE,
                                                             EK_XHTML_SAVEPICE_TYPE kind,
                                                             const EK_XMLCHAR**, bool isEnd) {
  const __EKCSSSTYLE* style = book->FindBasicStyleRef(openTags, styleSheetIds);
  if (!openTags.empty()) openTags.back()->style = style;
  // With EK_SAVEPIECE_IFSTYLED, an element that matches no rule does not split the text around it.
  if (kind == EK_SAVEPIECE_ALWAYS || (kind == EK_SAVEPIECE_IFSTYLED && style)) {
    SaveAndCreatePiece(isEnd, false, false);
  }
  // A style equal to the top is not stacked twice. No count of pushes is needed, because the end
  // tag restores a recorded size.
  if (style && (styleIdStack.empty() || styleIdStack.back() != style->id)) {
    styleIdStack.push_back(style->id);
  }
  return style;
}

// Turns the gathered text or image into a stored piece and leaves a current piece ready for more.
// isEnd says whose flags apply; keepPiece leaves an unsaved text piece as it is.
void CE2XBookPageParser::SaveAndCreatePiece(bool isEnd, bool inlineEnd, bool keepPiece) {
  if (!page || !page->pageData) return;
  if (currentPiece) {
    __EKHTMLPIECE* piece = currentPiece.get();
    bool save = false;
    if (piece->type == EK_PIECE_IMAGE) {
      piece->style = book->FindOrAddPageRefStyle(styleIdStack, 2, false);
      save = true;
    } else if (piece->type == EK_PIECE_TEXT && piece->HasContent()) {
      if (!textCache.empty()) {
        const bool inheritedOnly =
            !inlineEnd && !styleIdStack.empty() && styleIdStack.back() != 0;
        piece->style = book->FindOrAddPageRefStyle(styleIdStack, 1, inheritedOnly);
        long mode = 1;
        if (piece->style && piece->style->text && piece->style->text->whiteSpace > 0) {
          mode = piece->style->text->whiteSpace;
        }
        __EKHTMLCONTENT* content = piece->Content();
        // These two modes keep the text untouched, blanks included. In the others it is trimmed in
        // place, and a piece with nothing left is not saved.
        if (mode == 2 || mode == 4) {
          content->text = CUnicodeString(textCache.c_str());
          save = true;
        } else {
          // lastTextEndedWord carries over from piece to piece, so the trimming can take account
          // of the text before the cut.
          const long n = TrimTextWhiteSpace(&textCache[0], static_cast<long>(textCache.size()),
                                            mode, &lastTextEndedWord);
          if (n > 0) {
            textCache.resize(static_cast<size_t>(n));
            content->text = CUnicodeString(textCache.c_str());
            save = true;
          }
        }
        // Cleared whether or not a piece was saved, so dropped blanks do not turn up at the front
        // of the next text.
        textCache.clear();
      }
    }
    if (save) {
      auto* content = piece->Content();
      if (content && !linkStack.empty() && linkStack.back() && !content->link) {
        // The piece gets its own copy of the innermost link, as the stack's entry is gone once the
        // link or the parse ends.
        content->link.reset(new __EKHTMLHREFINFO(*linkStack.back()));
      }
      piece->elementIndex = PiecesCount();
      unsigned long flags = 0;
      if (isEnd) {
        flags = openTags.empty() ? 0 : openTags.back()->flags;
      } else if (openTags.size() >= 2) {
        // At a start tag the new element is already on the stack, but the text precedes it. For
        // body, p and b, text before the b takes the flags of p. With a single open tag the flags
        // stay 0.
        flags = openTags[openTags.size() - 2]->flags;
      }
      if (piece->type == EK_PIECE_TEXT) flags |= EK_PIECEFLAG_TEXT;
      if (piece->type == EK_PIECE_IMAGE) flags |= EK_PIECEFLAG_IMAGE;
      if (content && content->link) flags |= EK_PIECEFLAG_LINK;
      piece->flags = flags;
      piece->paragraphIndex = paragraphIndex;
      AppendPiece(std::move(currentPiece));
      currentPiece = std::make_unique<__EKHTMLPIECE>();
    } else if (!keepPiece && piece->type == EK_PIECE_TEXT) {
      // Nothing was worth saving, so the same text piece is reused without its text and style.
      if (auto* content = piece->Content()) content->text.Empty();
      piece->style = nullptr;
    }
  } else {
    currentPiece = std::make_unique<__EKHTMLPIECE>();
  }
  if (currentGraph) {
    // A graph with neither nodes nor images is discarded. Otherwise it follows the text that was
    // pending before it.
    if (!currentGraph->nodes.empty() || !currentGraph->images.empty()) {
      auto piece = std::make_unique<__EKHTMLPIECE>();
      piece->type = EK_PIECE_GRAPH;
      piece->content = std::move(currentGraph);
      piece->elementIndex = PiecesCount();
      piece->paragraphIndex = paragraphIndex;
      AppendPiece(std::move(piece));
    }
    currentGraph.reset();
  }
}

// Appends a piece that marks structure and advances paragraphIndex where a paragraph begins. It
// does not cut pending text, so a caller must do that first or the text would land after the mark.
void CE2XBookPageParser::AddCtrlPiece(EK_HTMLPIECE_TYPE type, EK_XHTMLTAG_TYPE tag,
                                      EKPieceContent content) {
  if (!page || !page->pageData) return;
  const unsigned long flags = openTags.empty() ? 0 : openTags.back()->flags;
  const bool inListOrTable = (flags & kInListOrTable) != 0;
  switch (type) {
    case EK_PIECE_BREAK:
      if (tag == 43 && !inListOrTable) ++paragraphIndex;
      break;
    case EK_PIECE_BLOCK:
      if (!inListOrTable) ++paragraphIndex;
      // Whatever content was passed is dropped for this type; frames, tables, table parts and
      // breaks keep theirs.
      content = std::monostate();
      break;
    case EK_PIECE_LIST:
      ++paragraphIndex;
      content = std::monostate();
      break;
    case EK_PIECE_FRAMESET:
    case EK_PIECE_FRAME:
    case EK_PIECE_TABLE:
      ++paragraphIndex;
      break;
    case EK_PIECE_TABLEPART:
      break;
    default:
      content = std::monostate();
      break;
  }
  auto piece = std::make_unique<__EKHTMLPIECE>();
  piece->type = type;
  piece->tagType = tag;
  piece->flags = flags;
  piece->content = std::move(content);
  piece->style = book ? book->FindOrAddPageRefStyle(styleIdStack, 4, false) : nullptr;
  piece->elementIndex = PiecesCount();
  piece->paragraphIndex = paragraphIndex;
  // The element's own mark becomes the target of ids waiting for a piece.
  PointPendingAnchors(piece->elementIndex);
  AppendPiece(std::move(piece));
}

// Rewrites href in place to a package path. The base is joined by plain concatenation, "text/" and
// "a.png" giving "text/a.png", before the path is resolved against the chapter.
void CE2XBookPageParser::HrefSrcToPacLoc(CUnicodeString& href) const {
  CUnicodeString value = href;
  if (!baseHref.IsEmpty()) {
    value = CUnicodeString((std::wstring(baseHref.GetBuffer()) + href.GetBuffer()).c_str());
  }
  CUnicodeString out;
  GetPackagePath(out, value, chapterPath ? *chapterPath : CUnicodeString());
  href = out;
}

// Answers the manifest entry of an image and its id, making either when absent. Null with id 0
// means there is no book or no memory.
const __EKEPUBMANIFEST* CE2XBookPageParser::GetImageManiFest(const CUnicodeString& path,
                                                              long& imageId) {
  imageId = 0;
  if (!book) return nullptr;
  __EKEPUBMANIFEST* item = book->FindByHref(path);
  if (!item) {
    std::unique_ptr<__EKEPUBMANIFEST> made(new (std::nothrow) __EKEPUBMANIFEST);
    if (!made) return nullptr;
    made->href = path;
    made->type = EK_MANIFEST_IMAGE;
    item = made.get();
    // The bare pointer was taken before the move and stays valid, since moving the owner does not
    // move the entry. The map below lets the next lookup of this path find it.
    book->manifest.push_back(std::move(made));
    book->hrefMap[path] = item;
  } else if (item->type == EK_MANIFEST_OTHER) {
    item->type = EK_MANIFEST_IMAGE;
  }
  auto found = book->imageMap.find(path);
  if (found != book->imageMap.end()) {
    // Repeated use of one path yields the same id, even from different chapters.
    imageId = found->second.first;
  } else {
    imageId = book->GenerateID();
    book->imageMap[path] = std::make_pair(imageId, item);
  }
  return item;
}

void CE2XBookPageParser::ParseLinkedCSS(const EK_XMLCHAR** attrs) {
  if (!attrs) return;
  const EK_XMLCHAR* href = nullptr;
  bool rel = false, type = false;
  for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
    long which = -1;
    if (!CEKBaseBook::m_psPageParserKey->FindXML(EK_XMLTAB_LINKATTR, a[0], which)) continue;
    if (which == kLinkHref) {
      href = a[1];
    } else if (which == kLinkType) {
      if (!EqualIgnoringCase(a[1], L"text/css")) return;
      type = true;
    } else if (which == kLinkRel) {
      // The whole value has to match, so "alternate stylesheet" is passed over. The type attribute
      // is required as well.
      if (!EqualIgnoringCase(a[1], L"stylesheet")) return;
      rel = true;
    }
  }
  if (!rel || !type || !href) return;
  CUnicodeString path(href);
  HrefSrcToPacLoc(path);
  bool isNew = false;
  __EKCSSINCLUDEDATA* include = book->FindOrAddStyleFileRel(path, isNew);
  if (!include) return;
  // The include record is shared through the book, so a sheet already parsed for another chapter
  // only contributes its ids here.
  if (!include->parsed && book->container) {
    std::vector<__EKCSSINCLUDEDATA*> pending;
    CE2XPageStyleParser styles;
    styles.Parse(book->container, include, book, &pending);
    // Counts by index because parsing a sheet can add more to the list while it is being walked,
    // which would invalidate iterators.
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i] && !pending[i]->parsed) {
        styles.Parse(book->container, pending[i], book, &pending);
      }
    }
  }
  include->CollectVecID(styleSheetIds);
}

std::unique_ptr<__EKHTMLFRAMESETINFO> CE2XBookPageParser::ParseFrameSetAttrs(
    const EK_XMLCHAR** attrs) {
  const EK_XMLCHAR* cols = AttrValue(attrs, L"cols");
  const EK_XMLCHAR* rows = AttrValue(attrs, L"rows");
  if (Blank(cols) && Blank(rows)) return nullptr;
  auto info = std::make_unique<__EKHTMLFRAMESETINFO>();
  auto split = [](const EK_XMLCHAR* v, std::vector<__EKCSSDVALUE>& out) {
    if (Blank(v)) return;
    std::vector<EKCSSREF> items;
    // The parts point into the attribute's own text without copying, so they are turned into
    // values within the call. "20%,*" gives two.
    CE2XPageParserKey::GetGroupStrVec(items, EKCSSREF(v, v + wcslen(v)), L',', false);
    for (const EKCSSREF& item : items) {
      __EKCSSDVALUE value;
      CEKBaseBook::m_psPageParserKey->SetNumberValue(value, item);
      out.push_back(value);
    }
  };
  split(cols, info->cols);
  split(rows, info->rows);
  return info;
}

std::unique_ptr<__EKHTMLFRAMEINFO> CE2XBookPageParser::ParseFrameItemAttrs(
    const EK_XMLCHAR** attrs) {
  if (!attrs || !attrs[0]) return nullptr;
  auto info = std::make_unique<__EKHTMLFRAMEINFO>();
  for (const EK_XMLCHAR** a = attrs; a[0] && a[1]; a += 2) {
    long which = -1;
    if (!CEKBaseBook::m_psPageParserKey->FindXML(EK_XMLTAB_FRAMEATTR, a[0], which)) continue;
    const EK_XMLCHAR* v = a[1];
    switch (which) {
      case kFrameBorder: info->frameBorder = v[0] == L'1'; break;
      case kFrameMarginH: info->marginHeight = Str2Int(v); break;
      case kFrameMarginW: info->marginWidth = Str2Int(v); break;
      case kFrameName: info->name = CUnicodeString(v); break;
      case kFrameNoResize: info->noResize = EqualIgnoringCase(v, L"noresize"); break;
      case kFrameScrolling:
        // 1 for auto, 2 for no, 3 for yes, and 0 for anything else.
        info->scrolling = EqualIgnoringCase(v, L"auto") ? 1 : EqualIgnoringCase(v, L"no") ? 2
                        : EqualIgnoringCase(v, L"yes") ? 3 : 0;
        break;
      case kFrameSrc: {
        CUnicodeString src(v);
        HrefSrcToPacLoc(src);
        __EKEPUBMANIFEST* item = book->FindByHref(src);
        // A source the manifest does not list leaves the frame without a page, while its other
        // attributes are still read.
        if (!item) break;
        if (item->type == EK_MANIFEST_OTHER || item->type == EK_MANIFEST_XHTML) item->type = 5;
        auto found = book->pageMap.find(item->href);
        __EKHTMLPAGE* target = nullptr;
        // Frames showing the same document share one page record, which pageMap owns and the frame
        // only borrows.
        if (found != book->pageMap.end()) {
          target = found->second.get();
        } else {
          std::unique_ptr<__EKHTMLPAGE> made(new __EKHTMLPAGE);
          made->manifest = item;
          made->parseStatus = -1;
          target = made.get();
          book->pageMap[item->href] = std::move(made);
        }
        // A frame that names its own document is not queued, as that page is being read right now.
        if (target != page) book->AddPendingPage(target);
        info->page = target;
        break;
      }
      default: break;
    }
  }
  return info;
}
