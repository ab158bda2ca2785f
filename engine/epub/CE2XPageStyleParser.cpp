// The CSS parser: a one-pass tokenizer over wide text that keeps tokens as slices, collects a
// rule's selector and declarations, and hands each finished rule to the book.
//
// Design note: comments are blanked to spaces in a working copy before the walk, so a comment
// anywhere acts as white space and never splits or swallows a token. The walk has five states
// (selector, property name, value, priority, skip to the next '}'); at-rules are handled at the
// point where a selector could start: @import, @charset and @namespace are consumed as
// statements; @media opens its block when its media list is for the screen and skips it
// otherwise; @font-face and @page go through the ordinary walk; other at-rules are skipped
// whole. Sheets come from downloaded books: url() and @import references are package look-up
// keys only, and a sheet is marked parsed before anything it imports is looked at.
#include "engine/epub/CE2XPageStyleParser.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/IEosStream.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKHelpers.h"
#include "engine/storage/COCFContainer.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The state says what the text since token.first is: in kName a property name, in kValue its
// value, and so on. DoParse files a finished token by the state it was read in and only then
// changes the state. kSkip files nothing and ends at the next '}'.
enum : unsigned { kSelector = 1, kName = 2, kValue = 3, kPriority = 4, kSkip = 5 };
// Written to a manifest item's type by AddSrcUrl, either for an item it creates or for one whose
// type is still 0.
enum : long { kMediaFont = 7, kMediaImage = 6 };
// 33,554,432 bytes. Parse tests the size given by the package before it extracts anything; a sheet
// of exactly this size still passes.
constexpr long long kMaxSheetBytes = 32LL << 20;  // far above any real sheet

bool IsSpace(wchar_t c) { return CE2XPageParserKey::IsCSSSpace(c); }
bool IsCombinator(wchar_t c) { return IsSpace(c) || c == L'>' || c == L'+' || c == L'~'; }

// The slice is half open and leaves out the closing zero. It borrows the text, so the text has to
// outlive the slice.
EKCSSREF Ref(const wchar_t* s) { return EKCSSREF(s, s + wcslen(s)); }

bool SameNoCase(const EKCSSREF& a, const wchar_t* b) {
  return EKCompareCSSRefStrNoCase::CompareRefStr(a, Ref(b)) == 0;
}

// Comments become spaces. The close is looked for from the second character after the '/', so
// "/*/" does not close itself; an unclosed comment blanks the rest of the text.
void BlankComments(std::wstring& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != L'/' || s[i + 1] != L'*') continue;
    size_t close = s.find(L"*/", i + 2);
    const size_t end = close == std::wstring::npos ? s.size() : close + 2;
    for (size_t k = i; k < end; ++k) s[k] = L' ';
    // The loop's own ++i then resumes right after the comment.
    i = end - 1;
  }
}

// Returns the first match that lies wholly before end, or null, so a range shorter than the word
// simply finds nothing.
const wchar_t* FindNoCase(const wchar_t* from, const wchar_t* end, const wchar_t* what) {
  const size_t n = wcslen(what);
  for (const wchar_t* p = from; p + n <= end; ++p) {
    if (SameNoCase(EKCSSREF(p, p + n), what)) return p;
  }
  return nullptr;
}

}  // namespace

// The look-up tables are one static object shared by all parsers and may not be set up yet, so
// callers test for null. StoreDeclaration is the exception: it dereferences the result and relies
// on ParseAndSaveCurCSS having tested it.
const CE2XPageParserKey* CE2XPageStyleParser::Key() const {
  return CEKBaseBook::m_psPageParserKey.get();
}

// Keeps bare pointers and copies nothing, so text and basePath must stay alive until
// ClearSettings. The container is not set here: Parse for a package file assigns it afterwards,
// and otherwise DoParse takes the book's.
void CE2XPageStyleParser::SetSettings(CEKBaseBook* book, long sourceId, const wchar_t* text,
                                      const CUnicodeString* basePath,
                                      __EKCSSINCLUDEDATA* record,
                                      std::vector<__EKCSSINCLUDEDATA*>* pending) {
  m_book = book;
  m_sourceId = sourceId;
  m_text = text;
  m_basePath = basePath;
  m_includeRecord = record;
  m_pendingIncludes = pending;
}

// Has to run before either Parse returns, since the members may point at that call's locals.
// Clearing m_container also matters for the next call: DoParse falls back to the book's container
// only when it finds none set.
void CE2XPageStyleParser::ClearSettings() {
  m_includeRecord = nullptr;
  m_book = nullptr;
  m_sourceId = 0;
  m_text = nullptr;
  m_basePath = nullptr;
  m_state = 0;
  m_pendingIncludes = nullptr;
  m_container = nullptr;
  m_selectorRange = EKCSSREF(nullptr, nullptr);
  m_declarations.clear();
}

// Turns raw sheet bytes into wide text. A two-byte mark at the start selects UTF-16 in either byte
// order; everything else is read as UTF-8. Both branches stop at the first zero character, and a
// sheet left with no text counts as a decode failure.
long CE2XPageStyleParser::DecodeSheet(const unsigned char* bytes, long long length,
                                      CUnicodeString& out) {
  out.Empty();
  if (!bytes || length <= 0) return EKR_CSS_DECODE;
  const bool le = length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool be = length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  std::wstring text;
  if (le || be) {
    text.reserve(static_cast<size_t>(length / 2));
    // Starts after the mark and takes two bytes at a time; an odd last byte is dropped because i +
    // 1 must be in range.
    for (long long i = 2; i + 1 < length; i += 2) {
      const unsigned u = le ? (bytes[i] | (bytes[i + 1] << 8)) : ((bytes[i] << 8) | bytes[i + 1]);
      if (u == 0) break;  // the text ends at its first zero, as a C text would
      // A high surrogate needs two more bytes for its partner. For D83D DE00 the sum is 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600, which needs a wchar_t wider than 16 bits to hold it.
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < length) {
        const unsigned lo = le ? (bytes[i + 2] | (bytes[i + 3] << 8))
                               : ((bytes[i + 2] << 8) | bytes[i + 3]);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          text += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          // Steps over the low half; the loop adds the other two bytes.
          i += 2;
          continue;
        }
      }
      // A surrogate without its partner becomes U+FFFD, the replacement character, so no half pair
      // reaches the tokenizer.
      text += static_cast<wchar_t>(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
  } else {
    wchar_t* wide = nullptr;
    const long n =
        UTF8ToWChar(wide, reinterpret_cast<const char*>(bytes), static_cast<long>(length));
    // Takes ownership before the result is checked, so each of the returns below frees the buffer.
    std::unique_ptr<wchar_t[]> hold(wide);
    if (n == DK_UTF8_NOMEMORY) return EKR_OUTOFMEMORY;
    if (n <= 0 || !wide) return EKR_CSS_DECODE;
    text.assign(wide, wcslen(wide));
    // The UTF-8 byte order mark decodes to this one character. Left in place it would become part
    // of the first selector, or hide an at-rule that opens the sheet.
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  }
  if (text.empty()) return EKR_CSS_DECODE;
  out = text.c_str();
  return 0;
}

// Loads one sheet from the package, decodes it and walks it. Imported sheets are only appended to
// pending for the caller to parse later. The record is marked parsed even on failure, so a broken
// sheet is not tried again on account of that flag.
long CE2XPageStyleParser::Parse(COCFContainer* container, __EKCSSINCLUDEDATA* record,
                                CEKBaseBook* book, std::vector<__EKCSSINCLUDEDATA*>* pending) {
  if (!record || !container || record->path.IsEmpty() || record->id == 0 || !book) {
    if (record) record->parsed = true;
    return EKR_CSS_BADARG;
  }
  // Marked first: a sheet that imports itself is then never queued again.
  record->parsed = true;
  // A local copy, because m_basePath points at it for the whole walk.
  const CUnicodeString path = record->path;
  long rc = 0;
  IEosStream* stream = nullptr;
  unsigned char* bytes = nullptr;
  long long length = 0;
  OCF_PACKAGEFILEINFO info;
  // A failure only sets rc and falls through, so the close, the cache release and ClearSettings
  // below run on every outcome.
  if (container->GetFileInfo(path.GetBuffer(), info) != 0 ||
      static_cast<long long>(info.uncompressedSize) > kMaxSheetBytes ||
      container->ExtractFile(path.GetBuffer(), stream) != 0 || !stream) {
    rc = EKR_CSS_READ;
    // Makes sure Close is not called on a stream that extraction did not deliver.
    stream = nullptr;
  } else if (stream->Open(1) != 0) {
    rc = EKR_CSS_READ;
  } else if (IEosStream::NewBufferForStreamData(stream, bytes, length) != 0 || length < 0) {
    rc = EKR_CSS_READ;
  }
  if (stream) stream->Close();
  container->ReleaseCachedData(path.GetBuffer());
  // The bytes are read after the stream is closed and the cache released, so this buffer must not
  // depend on either. It is owned here and freed with delete[].
  std::unique_ptr<unsigned char[]> holdBytes(bytes);

  CUnicodeString text;
  if (rc == 0) rc = DecodeSheet(bytes, length, text);
  // The text now stands on its own, so the raw bytes need not stay in memory during the walk. The
  // bytes pointer must not be used after this.
  holdBytes.reset();
  if (rc == 0) {
    // text and path are locals of this call, which is why ClearSettings follows before the return.
    SetSettings(book, record->id, text.GetBuffer(), &path, record, pending);
    m_container = container;
    // DoParse fails only when there is no text. A sheet with text but no usable rule still returns
    // 0.
    rc = DoParse() != 0 ? static_cast<long>(EKR_CSS_EMPTY) : 0L;
  }
  ClearSettings();
  return rc;
}

// Parses CSS that is already in memory, with no include record and no size limit. basePath is what
// relative references in it are resolved against.
long CE2XPageStyleParser::Parse(const CUnicodeString& css, const CUnicodeString& basePath,
                                long sourceId, CEKBaseBook* book) {
  if (!book) return EKR_CSS_BADARG;
  if (css.IsEmpty()) return EKR_CSS_NOBUFFER;
  SetSettings(book, sourceId, css.GetBuffer(), &basePath);
  const long rc = DoParse() != 0 ? static_cast<long>(EKR_CSS_EMPTY) : 0L;
  ClearSettings();
  return rc;
}

// Walks the text once and acts at delimiters. For "p{color:red!important}" the '{' files the
// selector p, ':' the name, '!' the value, and '}' files the priority and then saves the rule. The
// slices point into the local working copy, so whatever the book keeps has to be copied out before
// this returns.
long CE2XPageStyleParser::DoParse() {
  m_state = kSelector;
  m_selectorRange = EKCSSREF(nullptr, nullptr);
  m_declarations.clear();
  if (!m_text || !*m_text) return EKR_CSS_NOTEXT;
  if (!m_container && m_book) m_container = m_book->container;

  std::wstring work(m_text);
  BlankComments(work);
  const wchar_t* p = work.c_str();
  EKCSSREF token(p, p);
  unsigned ruleIndex = 0;

  while (*p) {
    const wchar_t c = *p;
    if (m_state == kSelector && c == L'@') {
      // An at-rule counts only where nothing but white space precedes it since the last delimiter.
      // The trim works on a copy and leaves token alone.
      EKCSSREF before(token.first, p);
      if (!TrimSpaceForWord(before)) {
        const wchar_t* at = p;
        ParseCSSPseudoClass(p, token);
        // A moved cursor means the rule was consumed and token restarted. An unmoved one means '@'
        // is to be read as ordinary selector text, as with @font-face and @page.
        if (p != at) continue;
      }
    }
    // The ':' counts only after a property name, so "a:hover" stays one selector and a ':' inside
    // a value stays in the value. Likewise '!' ends nothing but a value.
    const bool delimiter = c == L'{' || c == L'}' || c == L';' ||
                           (c == L':' && m_state == kName) || (c == L'!' && m_state == kValue);
    if (!delimiter) {
      ++p;
      continue;
    }
    // m_state still describes the token that just ended, so this must come before the switch. A
    // blank token files nothing: in "p{color:;}" the value keeps its initial slice.
    EKCSSREF t(token.first, p);
    if (TrimSpaceForWord(t)) {
      if (m_state == kSelector) {
        m_selectorRange = t;
      } else if (m_state == kName && !m_declarations.empty()) {
        m_declarations.back().name = t;
      } else if (m_state == kValue && !m_declarations.empty()) {
        m_declarations.back().value = t;
      } else if (m_state == kPriority && !m_declarations.empty()) {
        // The token starts after the '!' and is trimmed, so "! important" works as well. Any other
        // word leaves the declaration normal.
        m_declarations.back().important = SameNoCase(t, L"important");
      }
    }
    token.first = p + 1;

    switch (c) {
      case L':':
        m_state = kValue;
        break;
      case L'!':
        m_state = kPriority;
        break;
      case L';':
        if (m_state == kName || m_state == kValue || m_state == kPriority) {
          // The next entry is opened at once, so "p{color:red;}" ends with a second entry that has
          // no name. The code that saves rules must expect such entries.
          m_declarations.emplace_back();
          m_state = kName;
        } else {
          // A ';' where a selector is being read spoils that rule: "x; p{color:red}" is dropped up
          // to its '}'.
          m_state = kSkip;
        }
        break;
      case L'{':
        if (m_state == kSelector) {
          m_declarations.emplace_back();
          m_state = kName;
        } else {
          // A '{' inside a block gives up the rule. Skipping does not count depth; the first '}'
          // ends it.
          m_state = kSkip;
        }
        break;
      case L'}':
        // The '}' that closes an applying @media block arrives with no selector and so saves
        // nothing. This is what lets ParseCSSPseudoClass merely step into such a block.
        if (m_state != kSkip && m_selectorRange.first) {
          long atRule = 0;
          if (Key() && Key()->FindCSS(EK_CSSTAB_ATRULE, m_selectorRange, atRule) &&
              atRule == EK_ATRULE_FONTFACE) {
            ParseAndSaveCurFontFace();
          } else {
            // The index grows for each block that is not a font face, even if nothing of it is
            // stored. Numbers may therefore have gaps but keep the order of the sheet.
            ParseAndSaveCurCSS(ruleIndex++);
          }
        }
        m_state = kSelector;
        m_selectorRange = EKCSSREF(nullptr, nullptr);
        m_declarations.clear();
        break;
    }
    ++p;
  }
  // Both hold slices of work, which is destroyed on return. A rule whose '}' was missing is
  // dropped here.
  m_selectorRange = EKCSSREF(nullptr, nullptr);
  m_declarations.clear();
  return 0;
}

// Expects p at the opening '{' and returns the position after its matching '}'. With "{a{b}c}d"
// the depth goes 1, 2, 1, 0 and the result points at d. An unclosed block gives the closing zero,
// which ends the walk.
const wchar_t* CE2XPageStyleParser::SkipBlock(const wchar_t* p) {
  long depth = 0;
  for (; *p; ++p) {
    if (*p == L'{') {
      ++depth;
    } else if (*p == L'}' && --depth == 0) {
      return p + 1;
    }
  }
  return p;
}

// True if at least one query of the comma list is for the screen; an empty list applies too. Media
// features are not evaluated, so "screen and (min-width: 5px)" counts as plain "screen".
bool CE2XPageStyleParser::MediaListApplies(const EKCSSREF& list) {
  std::vector<EKCSSREF> queries;
  CE2XPageParserKey::GetGroupStrVec(queries, list, L',', true);
  if (queries.empty()) return true;
  for (const EKCSSREF& q : queries) {
    std::vector<EKCSSREF> words;
    CE2XPageParserKey::GetGroupStrVec(words, q, L' ', true);
    size_t i = 0;
    bool negate = false;
    if (i < words.size() && SameNoCase(words[i], L"only")) ++i;
    if (i < words.size() && SameNoCase(words[i], L"not")) negate = true, ++i;
    bool forScreen = true;  // a query of features alone is for every medium
    if (i < words.size() && *words[i].first != L'(') {
      forScreen = SameNoCase(words[i], L"screen") || SameNoCase(words[i], L"all");
    }
    // Differing flags mean the query holds: "not print" has forScreen false and negate true and
    // applies, while "not screen" has both true and does not.
    if (forScreen != negate) return true;
  }
  return false;
}

// Handles an at-rule, with cursor on its '@'. It either leaves cursor unmoved, to have the rule
// read by the ordinary walk, or moves it past what it consumed and restarts token there, so none
// of that text leaks into the next selector.
void CE2XPageStyleParser::ParseCSSPseudoClass(const wchar_t*& cursor, EKCSSREF& token) {
  const wchar_t* at = cursor;
  const wchar_t* p = at + 1;
  // Quotes and '(' end the keyword as well, so a reference written straight after @import without
  // a space is still seen.
  while (*p && !IsSpace(*p) && *p != L'{' && *p != L';' && *p != L'"' && *p != L'\'' &&
         *p != L'(') {
    ++p;
  }
  if (p == at + 1 || !*p) return;
  const EKCSSREF keyword(at, p);
  long kind = 0;
  const bool known = Key() && Key()->FindCSS(EK_CSSTAB_ATRULE, keyword, kind);
  // These two keep their block of declarations, so DoParse collects the keyword as if it were a
  // selector.
  if (known && (kind == EK_ATRULE_FONTFACE || kind == EK_ATRULE_PAGE)) return;

  // Unknown rules share the scan with @media: with a block they are skipped to its matching '}',
  // without one to the ';'.
  if (!known || kind == EK_ATRULE_MEDIA) {
    // The prelude runs to the block or to the end of the statement.
    const wchar_t* q = p;
    while (*q && *q != L'{' && *q != L';') ++q;
    if (*q == L'{') {
      if (known && MediaListApplies(EKCSSREF(p, q))) {
        cursor = q + 1;  // the block's rules are read as top-level rules
      } else {
        cursor = SkipBlock(q);
      }
    } else {
      cursor = *q ? q + 1 : q;
    }
    token.first = cursor;
    return;
  }

  // @import, @charset, @namespace: a statement up to ';' or the end of its line.
  const wchar_t* refFirst = nullptr;
  const wchar_t* refEnd = nullptr;
  const wchar_t* quote = nullptr;
  const wchar_t* paren = nullptr;
  bool haveQuoted = false;
  while (*p && *p != L';' && *p != L'\n' && *p != L'\r') {
    // A double-quoted string wins over parentheses. In url("x.css") the second quote sets the
    // reference to x.css and haveQuoted then makes the ')' harmless.
    if (!haveQuoted && *p == L'"') {
      if (!quote) {
        quote = p;
      } else {
        refFirst = quote + 1;
        refEnd = p;
        haveQuoted = true;
      }
    } else if (!haveQuoted && !refFirst && *p == L'(') {
      // Ignored once a reference is found, so in "url(x.css) screen and (color)" the second pair
      // does not replace the first.
      paren = p;
    } else if (!haveQuoted && !refFirst && paren && *p == L')') {
      refFirst = paren + 1;
      refEnd = p;
    }
    ++p;
  }
  // A statement cut off by the end of the text is consumed but not followed. Testing for it also
  // keeps the cursor from passing the closing zero.
  const bool ended = *p != 0;
  cursor = ended ? p + 1 : p;
  token.first = cursor;
  // Everything but a complete @import with a reference ends here. Without a pending list imports
  // are consumed and ignored.
  if (kind != EK_ATRULE_IMPORT || !ended || !m_pendingIncludes || !m_book || !refFirst) return;

  EKCSSREF ref(refFirst, refEnd);
  // url('x.css') and url("x.css") name the same sheet as url(x.css).
  while (ref.first < ref.second && (IsSpace(*ref.first) || *ref.first == L'"' ||
                                    *ref.first == L'\'')) {
    ++ref.first;
  }
  while (ref.second > ref.first && (IsSpace(ref.second[-1]) || ref.second[-1] == L'"' ||
                                    ref.second[-1] == L'\'')) {
    --ref.second;
  }
  if (ref.second <= ref.first) return;
  CUnicodeString resolved;
  const CUnicodeString href(std::wstring(ref.first, ref.second).c_str());
  const CUnicodeString base = m_basePath ? *m_basePath : CUnicodeString();
  // Only package paths: a URL with a scheme is no sheet of this book.
  if (GetPackagePath(resolved, href, base) != 1 || resolved.IsEmpty()) return;
  bool isNew = false;
  // The book holds one record per resolved path. A sheet it already knows is linked as an import
  // but not queued, so two sheets that import each other do not go round for ever.
  __EKCSSINCLUDEDATA* sheet = m_book->FindOrAddStyleFileRel(resolved, isNew);
  if (!sheet) return;
  if (m_includeRecord) m_includeRecord->imports.push_back(sheet);
  // Queued and not parsed on the spot, because this object's members hold the state of the sheet
  // being walked.
  if (isNew) m_pendingIncludes->push_back(sheet);
}

// Splits one selector, without commas, into its simple parts, each with the combinator that
// follows it. "div > p.a" gives div with '>' and then p.a. The ranges point into the selector's
// text.
void CE2XPageStyleParser::GetCSSFuncStrVec(std::vector<__EKCSSSTRREFWITHFUNC>& out,
                                           const EKCSSREF& selector) const {
  out.clear();
  if (!selector.first || selector.second <= selector.first) return;
  const wchar_t* start = nullptr;
  bool justEnded = false;  // the last entry was ended by a combinator just now
  for (const wchar_t* p = selector.first; p < selector.second; ++p) {
    const wchar_t c = *p;
    // Jumps to the closing bracket, so the '~' in [title~=x] or a space in an argument is not
    // taken for a combinator. If the bracket is unclosed, the part runs to the end of the
    // selector.
    if (c == L'[' || c == L'(') {
      // Attribute selectors and pseudo-class arguments are part of their simple selector.
      const wchar_t close = c == L'[' ? L']' : L')';
      if (!start) start = p;
      while (p + 1 < selector.second && *p != close) ++p;
      justEnded = false;
      continue;
    }
    if (IsCombinator(c)) {
      if (start) {
        __EKCSSSTRREFWITHFUNC item;
        // Tabs and line breaks are stored as a plain space, so later code has one descendant mark
        // to test.
        item.combinator = IsSpace(c) ? L' ' : c;
        item.range = EKCSSREF(start, p);
        TrimSpaceForWord(item.range);
        out.push_back(item);
        start = nullptr;
        // In "div > p" the space ends div with ' ' and the '>' after it then overrides that. The
        // flag is set only after a push, so out.back() exists; a combinator at the very start is
        // ignored.
        justEnded = true;
      } else if (justEnded && !IsSpace(c)) {
        out.back().combinator = c;
      }
      continue;
    }
    if (!start) start = p;
    justEnded = false;
  }
  if (start) {
    __EKCSSSTRREFWITHFUNC item;
    item.range = EKCSSREF(start, selector.second);
    TrimSpaceForWord(item.range);
    out.push_back(item);
  }
}

// Turns a selector list into one record per comma part. The rightmost simple selector fills the
// record itself and the rest go into chain, nearest first: "ul > li.x a" gives tag a, then li with
// ".x" and ' ', then ul with '>'.
void CE2XPageStyleParser::ParseCSSClassName(const EKCSSREF& selector,
                                            std::vector<__EKBASECSSADDVAL>& out) const {
  out.clear();
  std::vector<EKCSSREF> pieces;
  CE2XPageParserKey::GetGroupStrVec(pieces, selector, L',', true);
  std::vector<__EKCSSSTRREFWITHFUNC> simples;
  for (const EKCSSREF& piece : pieces) {
    GetCSSFuncStrVec(simples, piece);
    if (simples.empty()) continue;
    out.emplace_back();
    __EKBASECSSADDVAL& rec = out.back();
    // Counts down with an unsigned index; the test comes before the decrement, so index 0 is
    // handled and the loop still ends.
    for (size_t i = simples.size(); i-- > 0;) {
      const EKCSSREF& r = simples[i].range;
      // The type part ends at the first '.' or '#'. "p.a.b" splits into p and ".a.b", so the key
      // keeps its leading mark and tells a class from an id.
      const wchar_t* split = r.first;
      while (split < r.second && *split != L'.' && *split != L'#') ++split;
      const EKCSSREF type(r.first, split);
      int tagType = EK_TAG_ANY;
      // No name and "*" both mean any element. A name missing from the tag table becomes
      // EK_TAG_UNKNOWN instead, so it is not confused with the wildcard.
      if (split > r.first && !(split - r.first == 1 && *r.first == L'*')) {
        long v = 0;
        tagType = Key() && Key()->FindCSS(EK_CSSTAB_TAG, type, v) ? static_cast<int>(v)
                                                                 : EK_TAG_UNKNOWN;
      }
      const CUnicodeString classPart(std::wstring(split, r.second).c_str());
      if (i + 1 == simples.size()) {
        rec.tagType = tagType;
        rec.key = classPart;
        // A combinator ties a part to the one on its right, and the rightmost part has none.
        rec.combinator = 0;
      } else {
        __EKBASECSSADDVALITEM item;
        item.tagType = tagType;
        item.selectorText = classPart;
        item.combinator = simples[i].combinator;
        rec.chain.push_back(item);
      }
    }
  }
}

// Builds one style from the collected declarations and gives it to the book with all selectors of
// the rule. Nothing is stored when no property is known or no selector is left.
void CE2XPageStyleParser::ParseAndSaveCurCSS(unsigned ruleIndex) {
  if (!Key()) return;
  std::vector<__EKBASECSSADDVAL> selectors;
  ParseCSSClassName(m_selectorRange, selectors);
  std::unique_ptr<__EKCSSSTYLE> style(new __EKCSSSTYLE);
  std::unique_ptr<__EKCSSSTYLE> important;  // the important declarations, when there are any
  bool content = false;
  for (const Declaration& d : m_declarations) {
    if (!d.name.first) continue;
    long property = 0;
    // Unknown names are dropped one by one and do not spoil the rule. src has meaning only in a
    // font face.
    if (!Key()->FindCSS(EK_CSSTAB_PROPERTY, d.name, property) || property == EK_CSS_SRC) continue;
    content = true;
    // Kept apart so that order does not matter: in "color:red!important;color:blue" blue lands in
    // style, red in important, and the merge below puts red on top.
    if (d.important && !important) important.reset(new __EKCSSSTYLE);
    StoreDeclaration(d.important ? *important : *style, property, d.value);
  }
  if (!content || !m_book || selectors.empty()) return;
  if (important) {
    // Over the normal declarations whatever their order, each field it sets marked. With every
    // group present the merge goes field by field, so only fields holding a value are marked.
    style->EnsureGroupsOf(*important);
    important->important.set();
    style->MergeAllInfo(important.get(), false);
  }
  // Ownership of the style passes to the book, so it must not be touched after this call.
  m_book->AddBasicStyle(std::move(style), selectors, m_sourceId, ruleIndex);
}

// Writes one declaration into its group of the style. The first switch creates the group, and the
// second relies on that when it goes through s.font, s.text and the others. A property added below
// must therefore be mapped by GetPropertyGroup too, or it returns early and has no effect.
void CE2XPageStyleParser::StoreDeclaration(__EKCSSSTYLE& s, long property, const EKCSSREF& v) {
  const CE2XPageParserKey& key = *Key();
  long kw = 0;
  // A keyword property: the field takes the word's number, or stays as it was.
  auto keyword = [&](EK_CSSTABLE table, int& field) {
    if (key.FindCSS(table, v, kw)) field = static_cast<int>(kw);
  };
  switch (CE2XPageParserKey::GetPropertyGroup(static_cast<EK_CSSKEY_TYPE>(property))) {
    case EK_CSSGROUP_FONT: s.EnsureFont(); break;
    case EK_CSSGROUP_TEXT: s.EnsureText(); break;
    case EK_CSSGROUP_PAGEBREAK: s.EnsurePageBreak(); break;
    case EK_CSSGROUP_BOX: s.EnsureBox(); break;
    case EK_CSSGROUP_PADDING: s.EnsurePadding(); break;
    case EK_CSSGROUP_MARGIN: s.EnsureMargin(); break;
    case EK_CSSGROUP_BACKGROUND: s.EnsureBackground(); break;
    case EK_CSSGROUP_BORDER: s.EnsureBorder(); break;
    case EK_CSSGROUP_OUTLINE: s.EnsureOutline(); break;
    case EK_CSSGROUP_LIST: s.EnsureList(); break;
    case EK_CSSGROUP_TABLE: s.EnsureTable(); break;
    case EK_CSSGROUP_RUBY: s.EnsureRuby(); break;
    default: return;
  }
  // Comes after the group is created, so a known property with an empty value still leaves its
  // group present with the fields unchanged.
  if (!v.first || v.second <= v.first) return;

  switch (property) {
    case EK_CSS_COLOR: key.SetDefaultColor(s.font->color, v); break;
    case EK_CSS_FONTFAMILY: {
      std::vector<CUnicodeString> names;
      if (!CE2XPageParserKey::SetStringGroupVal(names, v)) break;
      // New names go ahead of those already there, so a later font-family takes precedence and the
      // earlier names remain as fallbacks.
      names.insert(names.end(), s.font->families.begin(), s.font->families.end());
      s.font->families.swap(names);
      break;
    }
    case EK_CSS_FONTWEIGHT: keyword(EK_CSSTAB_FONTWEIGHT, s.font->weight); break;
    case EK_CSS_FONTSTYLE: keyword(EK_CSSTAB_FONTSTYLE, s.font->style); break;
    case EK_CSS_FONTSIZE: key.SetFontSizeValue(s.font->size, v, 1.2); break;
    case EK_CSS_FONTVARIANT: keyword(EK_CSSTAB_FONTVARIANT, s.font->variant); break;
    case EK_CSS_FONT: key.SetFontVal(*s.font, v); break;
    case EK_CSS_LINEHEIGHT: key.SetNumberValue(s.font->lineHeight, v); break;

    case EK_CSS_TEXTALIGN: keyword(EK_CSSTAB_TEXTALIGN, s.text->align); break;
    case EK_CSS_TEXTDECORATION: {
      // Starts from zero so that a later declaration replaces an earlier one. Within one value the
      // words add up: "underline overline" sets both flags.
      s.text->decoration = 0;
      std::vector<EKCSSREF> words;
      CE2XPageParserKey::GetGroupStrVec(words, v, L' ', true);
      for (const EKCSSREF& w : words) {
        if (key.FindCSS(EK_CSSTAB_TEXTDECORATION, w, kw)) {
          s.text->decoration |= static_cast<int>(kw);
        }
      }
      break;
    }
    case EK_CSS_TEXTTRANSFORM: keyword(EK_CSSTAB_TEXTTRANSFORM, s.text->transform); break;
    case EK_CSS_TEXTINDENT: key.SetNumberValue(s.text->indent, v); break;
    case EK_CSS_LETTERSPACING:
    case EK_CSS_WORDSPACING: {
      __EKCSSDVALUE& f = property == EK_CSS_LETTERSPACING ? s.text->letterSpacing
                                                          : s.text->wordSpacing;
      EKCSSREF t = v;
      TrimSpaceForWord(t);
      // "normal" is stored as an explicit zero, so it can override spacing set elsewhere, unlike a
      // field left unset.
      if (SameNoCase(t, L"normal")) {
        f.unit = EK_UNIT_NUMBER;
        f.value = 0;
      } else {
        key.SetNumberValue(f, v);
      }
      break;
    }
    case EK_CSS_WHITESPACE: keyword(EK_CSSTAB_WHITESPACE, s.text->whiteSpace); break;
    case EK_CSS_DIRECTION: keyword(EK_CSSTAB_DIRECTION, s.text->direction); break;
    case EK_CSS_UNICODEBIDI: keyword(EK_CSSTAB_UNICODEBIDI, s.text->unicodeBidi); break;

    case EK_CSS_PAGEBREAKBEFORE:
      keyword(EK_CSSTAB_PAGEBREAK, s.pageBreak[EK_PAGEBREAK_BEFORE]);
      break;
    case EK_CSS_PAGEBREAKINSIDE:
      keyword(EK_CSSTAB_PAGEBREAK, s.pageBreak[EK_PAGEBREAK_INSIDE]);
      break;
    case EK_CSS_PAGEBREAKAFTER:
      keyword(EK_CSSTAB_PAGEBREAK, s.pageBreak[EK_PAGEBREAK_AFTER]);
      break;

    case EK_CSS_DISPLAY: keyword(EK_CSSTAB_DISPLAY, s.box->display); break;
    case EK_CSS_FLOAT: keyword(EK_CSSTAB_POSITION, s.box->floatKind); break;
    case EK_CSS_VERTICALALIGN:
      if (key.FindCSS(EK_CSSTAB_VERTICALALIGN, v, kw)) {
        s.box->verticalAlign = static_cast<int>(kw);
      } else if (key.SetNumberValue(s.box->verticalAlignLength, v)) {
        // A length replaces the keyword, so the keyword set by an earlier declaration must not
        // remain beside it.
        s.box->verticalAlign = 0;
      }
      break;
    case EK_CSS_WIDTH: key.SetNumberValue(s.box->width, v); break;
    case EK_CSS_MINWIDTH: key.SetNumberValue(s.box->minWidth, v); break;
    case EK_CSS_MAXWIDTH: key.SetNumberValue(s.box->maxWidth, v); break;
    case EK_CSS_HEIGHT: key.SetNumberValue(s.box->height, v); break;
    case EK_CSS_MINHEIGHT: key.SetNumberValue(s.box->minHeight, v); break;
    case EK_CSS_MAXHEIGHT: key.SetNumberValue(s.box->maxHeight, v); break;

    case EK_CSS_PADDINGLEFT: key.SetNumberValue(s.padding[EK_SIDE_LEFT], v); break;
    case EK_CSS_PADDINGTOP: key.SetNumberValue(s.padding[EK_SIDE_TOP], v); break;
    case EK_CSS_PADDINGRIGHT: key.SetNumberValue(s.padding[EK_SIDE_RIGHT], v); break;
    case EK_CSS_PADDINGBOTTOM: key.SetNumberValue(s.padding[EK_SIDE_BOTTOM], v); break;
    case EK_CSS_PADDING: key.SetGroupMarginVal(s.padding, v); break;
    case EK_CSS_MARGINLEFT: key.SetNumberValue(s.margin[EK_SIDE_LEFT], v); break;
    case EK_CSS_MARGINTOP: key.SetNumberValue(s.margin[EK_SIDE_TOP], v); break;
    case EK_CSS_MARGINRIGHT: key.SetNumberValue(s.margin[EK_SIDE_RIGHT], v); break;
    case EK_CSS_MARGINBOTTOM: key.SetNumberValue(s.margin[EK_SIDE_BOTTOM], v); break;
    case EK_CSS_MARGIN: key.SetGroupMarginVal(s.margin, v); break;

    case EK_CSS_BACKGROUNDCOLOR: key.SetDefaultColor(s.background->color, v); break;
    case EK_CSS_BACKGROUNDIMAGE:
      SetImage(v, &s.background->image, &s.background->imageManifest);
      break;
    case EK_CSS_BACKGROUNDREPEAT: keyword(EK_CSSTAB_BGREPEAT, s.background->repeat); break;
    case EK_CSS_BACKGROUNDATTACHMENT:
      keyword(EK_CSSTAB_BGATTACHMENT, s.background->attachment);
      break;
    case EK_CSS_BACKGROUNDPOSITION: SetBackgroundPos(s.background, v); break;
    case EK_CSS_BACKGROUND: SetBackground(s.background, v); break;

    case EK_CSS_BORDER:
      // The value is parsed once into the top side and copied to the other three. If it is not
      // accepted, those three stay as they were.
      if (key.SetBorderVal(s.border[EK_SIDE_TOP], v)) {
        s.border[EK_SIDE_LEFT] = s.border[EK_SIDE_RIGHT] = s.border[EK_SIDE_BOTTOM] =
            s.border[EK_SIDE_TOP];
      }
      break;
    case EK_CSS_BORDERLEFT: key.SetBorderVal(s.border[EK_SIDE_LEFT], v); break;
    case EK_CSS_BORDERTOP: key.SetBorderVal(s.border[EK_SIDE_TOP], v); break;
    case EK_CSS_BORDERRIGHT: key.SetBorderVal(s.border[EK_SIDE_RIGHT], v); break;
    case EK_CSS_BORDERBOTTOM: key.SetBorderVal(s.border[EK_SIDE_BOTTOM], v); break;
    case EK_CSS_BORDERCOLOR:
    case EK_CSS_BORDERWIDTH:
    case EK_CSS_BORDERSTYLE:
      key.SetGroupBorderVal(s.border, v, static_cast<EK_CSSKEY_TYPE>(property));
      break;
    case EK_CSS_BORDERTOPCOLOR: key.SetDefaultColor(s.border[EK_SIDE_TOP].color, v); break;
    case EK_CSS_BORDERBOTTOMCOLOR: key.SetDefaultColor(s.border[EK_SIDE_BOTTOM].color, v); break;
    case EK_CSS_BORDERLEFTCOLOR: key.SetDefaultColor(s.border[EK_SIDE_LEFT].color, v); break;
    case EK_CSS_BORDERRIGHTCOLOR: key.SetDefaultColor(s.border[EK_SIDE_RIGHT].color, v); break;
    case EK_CSS_BORDERTOPWIDTH: key.SetBorderWidthValue(&s.border[EK_SIDE_TOP], v); break;
    case EK_CSS_BORDERBOTTOMWIDTH: key.SetBorderWidthValue(&s.border[EK_SIDE_BOTTOM], v); break;
    case EK_CSS_BORDERLEFTWIDTH: key.SetBorderWidthValue(&s.border[EK_SIDE_LEFT], v); break;
    case EK_CSS_BORDERRIGHTWIDTH: key.SetBorderWidthValue(&s.border[EK_SIDE_RIGHT], v); break;
    case EK_CSS_BORDERTOPSTYLE:
    case EK_CSS_BORDERBOTTOMSTYLE:
    case EK_CSS_BORDERLEFTSTYLE:
    case EK_CSS_BORDERRIGHTSTYLE: {
      const int side = property == EK_CSS_BORDERTOPSTYLE      ? EK_SIDE_TOP
                       : property == EK_CSS_BORDERBOTTOMSTYLE ? EK_SIDE_BOTTOM
                       : property == EK_CSS_BORDERLEFTSTYLE   ? EK_SIDE_LEFT
                                                              : EK_SIDE_RIGHT;
      keyword(EK_CSSTAB_BORDERSTYLE, s.border[side].lineStyle);
      break;
    }

    case EK_CSS_OUTLINE:
    case EK_CSS_OUTLINEWIDTH: {
      // The outline reuses the border parsers through a temporary. It is loaded with the current
      // fields first, so setting the width alone writes the style and colour back unchanged.
      __EKCSSBORDERINFO b;
      b.widthKind = s.outline->widthKind;
      b.width = s.outline->width;
      b.lineStyle = s.outline->lineStyle;
      b.color = s.outline->color;
      if (property == EK_CSS_OUTLINE) {
        key.SetBorderVal(b, v);
      } else {
        key.SetBorderWidthValue(&b, v);
      }
      s.outline->widthKind = b.widthKind;
      s.outline->width = b.width;
      s.outline->lineStyle = b.lineStyle;
      s.outline->color = b.color;
      break;
    }
    case EK_CSS_OUTLINESTYLE: keyword(EK_CSSTAB_BORDERSTYLE, s.outline->lineStyle); break;
    case EK_CSS_OUTLINECOLOR: key.SetDefaultColor(s.outline->color, v); break;
    case EK_CSS_OUTLINEOFFSET: key.SetNumberValue(s.outline->offset, v); break;

    case EK_CSS_LISTSTYLE: SetListStyle(s.list, v); break;
    case EK_CSS_LISTSTYLETYPE: keyword(EK_CSSTAB_LISTSTYLETYPE, s.list->type); break;
    case EK_CSS_LISTSTYLEPOSITION: keyword(EK_CSSTAB_LISTSTYLEPOSITION, s.list->position); break;
    case EK_CSS_LISTSTYLEIMAGE: SetImage(v, &s.list->image, &s.list->imageManifest); break;

    case EK_CSS_BORDERCOLLAPSE: keyword(EK_CSSTAB_BORDERCOLLAPSE, s.table->borderCollapse); break;
    case EK_CSS_BORDERSPACING: {
      std::vector<EKCSSREF> words;
      CE2XPageParserKey::GetGroupStrVec(words, v, L' ', true);
      // One length serves both directions, and the vertical one is copied only if it parsed. "2px
      // 4px" means 2px horizontal and 4px vertical; more than two words are ignored.
      if (words.size() == 1) {
        if (key.SetNumberValue(s.table->hSpacing, words[0])) s.table->vSpacing = s.table->hSpacing;
      } else if (words.size() == 2) {
        key.SetNumberValue(s.table->hSpacing, words[0]);
        key.SetNumberValue(s.table->vSpacing, words[1]);
      }
      break;
    }
    case EK_CSS_CAPTIONSIDE: keyword(EK_CSSTAB_CAPTIONSIDE, s.table->captionSide); break;
    case EK_CSS_EMPTYCELLS: keyword(EK_CSSTAB_EMPTYCELLS, s.table->emptyCells); break;
    case EK_CSS_TABLELAYOUT: keyword(EK_CSSTAB_TABLELAYOUT, s.table->tableLayout); break;

    case EK_CSS_RUBYPOSITION: keyword(EK_CSSTAB_RUBYPOSITION, s.ruby->position); break;
    case EK_CSS_RUBYALIGN: keyword(EK_CSSTAB_RUBYALIGN, s.ruby->align); break;
    default: break;
  }
}

// Collects the declarations of an @font-face block into a font record. Priority marks play no part
// here, and the font is registered only with a family name and at least one source path inside the
// package.
void CE2XPageStyleParser::ParseAndSaveCurFontFace() {
  if (!Key() || !m_book) return;
  __EKCSSFONTINFO font;  // unset style and weight fit the normal variant
  std::vector<CUnicodeString> urls;
  std::vector<const __EKEPUBMANIFEST*> manifests;
  const CUnicodeString base = m_basePath ? *m_basePath : CUnicodeString();
  for (const Declaration& d : m_declarations) {
    if (!d.name.first) break;
    long property = 0;
    if (!Key()->FindCSS(EK_CSSTAB_PROPERTY, d.name, property)) continue;
    long kw = 0;
    if (property == EK_CSS_FONTFAMILY) {
      CE2XPageParserKey::SetStringGroupVal(font.families, d.value);
    } else if (property == EK_CSS_FONTWEIGHT) {
      if (Key()->FindCSS(EK_CSSTAB_FONTWEIGHT, d.value, kw)) font.weight = static_cast<int>(kw);
    } else if (property == EK_CSS_FONTSTYLE) {
      if (Key()->FindCSS(EK_CSSTAB_FONTSTYLE, d.value, kw)) font.style = static_cast<int>(kw);
    } else if (property == EK_CSS_SRC && d.value.first && d.value.second > d.value.first) {
      const CUnicodeString src(std::wstring(d.value.first, d.value.second).c_str());
      // AddSrcUrl clears both lists first, so a later src replaces an earlier one and does not add
      // to it.
      AddSrcUrl(m_book, src, base, urls, manifests, kMediaFont);
    }
  }
  // The font and the list are locals, so the pointers passed are good only for the duration of the
  // call.
  if (!urls.empty() && !font.families.empty()) m_book->AddFontInfo(&font, &manifests, false);
}

// Collects the url(...) references of a value in their order, resolves them to package paths and
// finds or creates a manifest item for each. Other functions such as format() are passed over. A
// path that is neither in the manifest nor in the container appears in urls only, so the two lists
// must not be paired by index.
void CE2XPageStyleParser::AddSrcUrl(CEKBaseBook* book, const CUnicodeString& text,
                                    const CUnicodeString& basePath,
                                    std::vector<CUnicodeString>& urls,
                                    std::vector<const __EKEPUBMANIFEST*>& manifests,
                                    long mediaKind) {
  urls.clear();
  manifests.clear();
  const wchar_t* rest = text.GetBuffer();
  const wchar_t* end = rest + text.Length();
  for (;;) {
    const wchar_t* open = FindNoCase(rest, end, L"url(");
    if (!open) break;
    // The 4 is the length of "url(". A reference without its ')' ends the search.
    const wchar_t* close = std::find(open + 4, end, L')');
    if (close == end) break;
    EKCSSREF ref(open + 4, close);
    // Moved on before the checks below, so that each continue makes progress.
    rest = close + 1;
    while (ref.first < ref.second && (*ref.first == L'"' || *ref.first == L'\'' ||
                                      IsSpace(*ref.first))) {
      ++ref.first;
    }
    while (ref.second > ref.first && (ref.second[-1] == L'"' || ref.second[-1] == L'\'' ||
                                      IsSpace(ref.second[-1]))) {
      --ref.second;
    }
    if (ref.second <= ref.first) continue;
    CUnicodeString resolved;
    const CUnicodeString href(std::wstring(ref.first, ref.second).c_str());
    // Only package paths; a URL with a scheme names nothing inside the book.
    if (GetPackagePath(resolved, href, basePath) != 1 || resolved.IsEmpty()) continue;
    urls.push_back(resolved);
  }
  if (!book) return;
  // During a parse this is the container the sheet came from; the book's is used when none is set.
  COCFContainer* container = m_container ? m_container : book->container;
  for (const CUnicodeString& url : urls) {
    auto it = book->hrefMap.find(url);
    if (it != book->hrefMap.end()) {
      // Fills in a missing type only; a type the item already has is kept.
      if (it->second->type == 0) it->second->type = mediaKind;
      manifests.push_back(it->second);
    } else if (container && container->FileExists(url.GetBuffer())) {
      std::unique_ptr<__EKEPUBMANIFEST> item(new __EKEPUBMANIFEST);
      item->href = url;
      item->type = mediaKind;
      // Taken before the move, which empties item. The book's manifest owns the object, while
      // hrefMap and the output list only point to it. With the map entry, the same path met again
      // finds this item and makes no duplicate.
      __EKEPUBMANIFEST* raw = item.get();
      book->manifest.push_back(std::move(item));
      book->hrefMap[url] = raw;
      manifests.push_back(raw);
    }
  }
}

// Takes the first usable image of a value. True means a package path was found, even if no
// manifest item belongs to it; on false, as for "none", the outputs are untouched. SetBackground
// and SetListStyle use the result to decide whether a word was an image.
bool CE2XPageStyleParser::SetImage(const EKCSSREF& value, CUnicodeString* path,
                                   const __EKEPUBMANIFEST** manifest) {
  if (!value.first || value.second <= value.first) return false;
  const CUnicodeString text(std::wstring(value.first, value.second).c_str());
  std::vector<CUnicodeString> urls;
  std::vector<const __EKEPUBMANIFEST*> manifests;
  const CUnicodeString base = m_basePath ? *m_basePath : CUnicodeString();
  AddSrcUrl(m_book, text, base, urls, manifests, kMediaImage);
  // An item found in the book is preferred to a bare path, so with several references a later one
  // that exists beats an earlier one that does not.
  if (!manifests.empty()) {
    if (path) *path = manifests.front()->href;
    if (manifest) *manifest = manifests.front();
    return true;
  }
  if (!urls.empty()) {
    if (path) *path = urls.front();
    return true;
  }
  return false;
}

// Reads one or two words. Keywords choose their own axis and may come in either order; lengths go
// by place, first x and then y. False can come after the first field was written, as when the
// second word is neither keyword nor number.
bool CE2XPageStyleParser::SetBackgroundPos(__EKCSSBACKGROUNDINFO* bg, const EKCSSREF& value) {
  if (!bg || !Key()) return false;
  std::vector<EKCSSREF> words;
  CE2XPageParserKey::GetGroupStrVec(words, value, L' ', true);
  if (words.empty() || words.size() > 2) return false;
  bool xSet = false, ySet = false;
  auto percent = [](__EKCSSDVALUE& f, double v) {
    f.unit = EK_UNIT_PERCENT;
    f.value = v;
  };
  for (size_t i = 0; i < words.size(); ++i) {
    long kw = 0;
    if (Key()->FindCSS(EK_CSSTAB_BGPOSITION, words[i], kw)) {
      // Codes 3 and 4 set y to 0% and 100%, and 5 and 6 do the same for x. Other known words set
      // no axis and leave it to the 50% below.
      switch (kw) {
        case 3: percent(bg->y, 0), ySet = true; break;
        case 4: percent(bg->y, 100), ySet = true; break;
        case 5: percent(bg->x, 0), xSet = true; break;
        case 6: percent(bg->x, 100), xSet = true; break;
        default: break;
      }
      continue;
    }
    __EKCSSDVALUE& field = i == 0 ? bg->x : bg->y;
    if (!Key()->SetNumberValue(field, words[i])) return false;
    (i == 0 ? xSet : ySet) = true;
  }
  // An axis not named is centred: "25%" alone gives x 25% and y 50%.
  if (!xSet) percent(bg->x, 50);
  if (!ySet) percent(bg->y, 50);
  return true;
}

// Matches words against five slots in fixed order: colour, image, repeat, attachment, position.
// Each word is tried from the current slot on, and a match moves past that slot. "red url(a.png)
// left top" takes slots 0 and 1, then "left" falls through to 4. Fields whose slot stays empty
// keep their earlier values.
bool CE2XPageStyleParser::SetBackground(__EKCSSBACKGROUNDINFO* bg, const EKCSSREF& value) {
  if (!bg || !Key()) return false;
  std::vector<EKCSSREF> words;
  CE2XPageParserKey::GetGroupStrVec(words, value, L' ', true);
  int step = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    // The position is the last slot and may have used the following word too, so nothing is left
    // to match.
    if (step >= 5) break;
    const EKCSSREF& w = words[i];
    bool accepted = false;
    for (int s = step; s <= 4 && !accepted; ++s) {
      long kw = 0;
      switch (s) {
        case 0: accepted = Key()->SetDefaultColor(bg->color, w); break;
        case 1: accepted = SetImage(w, &bg->image, &bg->imageManifest); break;
        case 2:
          if (Key()->FindCSS(EK_CSSTAB_BGREPEAT, w, kw)) {
            bg->repeat = static_cast<int>(kw);
            accepted = true;
          }
          break;
        case 3:
          if (Key()->FindCSS(EK_CSSTAB_BGATTACHMENT, w, kw)) {
            bg->attachment = static_cast<int>(kw);
            accepted = true;
          }
          break;
        case 4: {
          // The position needs both of its words at once. The words are slices of the same text in
          // order, so one slice can span from this word to the end of the next.
          const EKCSSREF pos = i + 1 < words.size() ? EKCSSREF(w.first, words[i + 1].second) : w;
          accepted = SetBackgroundPos(bg, pos);
          break;
        }
      }
      if (accepted) step = s + 1;
    }
    // A word that fits no slot still uses up the current one.
    if (!accepted) ++step;
  }
  // Tells only that the value had words, not that one of them was taken.
  return !words.empty();
}

// Works like SetBackground with three slots, type, position and image, so "square inside" fills
// the first two. Here a word that fits nothing does not use up a slot.
void CE2XPageStyleParser::SetListStyle(__EKCSSLISTINFO* list, const EKCSSREF& value) {
  if (!list || !Key()) return;
  std::vector<EKCSSREF> words;
  CE2XPageParserKey::GetGroupStrVec(words, value, L' ', true);
  int step = 0;
  for (const EKCSSREF& w : words) {
    for (int s = step; s <= 2; ++s) {
      long kw = 0;
      bool ok = false;
      if (s == 0) {
        if ((ok = Key()->FindCSS(EK_CSSTAB_LISTSTYLETYPE, w, kw))) {
          list->type = static_cast<int>(kw);
        }
      } else if (s == 1) {
        if ((ok = Key()->FindCSS(EK_CSSTAB_LISTSTYLEPOSITION, w, kw))) {
          list->position = static_cast<int>(kw);
        }
      } else {
        ok = SetImage(w, &list->image, &list->imageManifest);
      }
      if (ok) {
        step = s + 1;
        break;
      }
    }
  }
}
