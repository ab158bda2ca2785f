// The base book: the process-wide styles, package reading, chapters, files, links and ids.
// The style registry is in CEKBaseBookStyles.cpp.
#include "engine/epub/CEKBaseBook.h"

#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"
#include "engine/epub/CE2XBookPageParser.h"
#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/CE2XPageStyleParser.h"
#include "engine/epub/CEKNCXParser.h"
#include "engine/epub/CEKOPFParser.h"
#include "engine/epub/CEKRootParser.h"
#include "engine/epub/CEKXMLParser.h"
#include "engine/epub/EKResult.h"
#include "engine/epub/EKVocabulary.h"
#include "engine/storage/COCFContainer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>

// Opens an EPUB book and serves its contents. The process-wide part must be made by Init before
// ParseBasicInfo will run; that call then reads the root file, the OPF, the NCX and the default
// sheet through the container and keeps the outcome in m_lStatus, so the package is read once.
// Chapters are parsed on demand, and each page carries its own state in parseStatus: 0 parsed, -1
// not yet parsed, -2 released, else the failure. The flag m_bNoMemory is cleared before a read and
// tested after it, turning an apparent success into an out-of-memory result.
long CEKBaseBook::m_nsInitStatus = 0;
std::unique_ptr<CE2XPageParserKey> CEKBaseBook::m_psPageParserKey;
std::unique_ptr<__EKCSSSTYLE> CEKBaseBook::m_psBlankStyle;
std::unique_ptr<__EKCSSSTYLE> CEKBaseBook::m_psDefaultStyle;

// Must stay plain ASCII, because ReadPackage widens it one char at a time. Rule order matters too:
// ul first gets "margin: 1.12em 0", which sets its left margin to 0, and the later "margin-left:
// 40px" puts the indent back, since in CSS the later of two equally specific rules wins.
const char* const CEKBaseBook::EK_DEFAULT_CSSDEF =
    "li\t{ display: list-item }\n"
    "table\t{ display: table }\n"
    "tr\t{ display: table-row }\n"
    "thead\t{ display: table-header-group }\n"
    "tbody\t{ display: table-row-group }\n"
    "tfoot\t{ display: table-footer-group }\n"
    "col\t{ display: table-column }\n"
    "colgroup\t{ display: table-column-group }\n"
    "td, th\t{ display: table-cell }\n"
    "caption\t{ display: table-caption }\n"
    "th\t{ font-weight: bolder; text-align: center }\n"
    "caption\t{ text-align: center }\n"
    "body\t{ margin: 8px }\n"
    "h1\t{ font-size: 2em; margin: .67em 0 }\n"
    "h2\t{ font-size: 1.5em; margin: .75em 0 }\n"
    "h3\t{ font-size: 1.17em; margin: .83em 0 }\n"
    "h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu\t{ margin: 1.12em 0 }\n"
    "h5\t{ font-size: .83em; margin: 1.5em 0 }\n"
    "h6\t{ font-size: .75em; margin: 1.67em 0 }\n"
    "h1, h2, h3, h4, h5, h6, b, strong\t{ font-weight: bold }\n"
    "blockquote\t{ margin-left: 40px; margin-right: 40px }\n"
    "i, cite, em, var, address\t{ font-style: italic }\n"
    "pre, tt, code, kbd, samp\t{ font-family: monospace }\n"
    "pre\t{ white-space: pre }\n"
    "button, textarea, input, select\t{ display: inline-block }\n"
    "sub\t{ vertical-align: sub }\n"
    "sup\t{ vertical-align: super }\n"
    "table\t{ border-spacing: 2px; }\n"
    "thead, tbody, tfoot\t{ vertical-align: middle }\n"
    "td, th, tr\t{ vertical-align: inherit }\n"
    "s, strike, del\t{ text-decoration: line-through }\n"
    "hr\t{ margin: 0.5em 0; border: 1px inset; }\n"
    "ol, ul, dir, menu, dd\t{ margin-left: 40px }\n"
    "ol\t{ list-style-type: decimal }\n"
    "ol ul, ul ol, ul ul, ol ol\t{ margin-top: 0; margin-bottom: 0 }\n"
    "u, ins\t{ text-decoration: underline }\n"
    "center\t{ text-align: center }\n"
    "a\t{ text-decoration: underline; color: blue; }\n"
    "big\t{ font-size: larger; }\n"
    "small\t{ font-size: smaller; }\n";

namespace {

__EKCSSDVALUE Len(int unit, double value) {
  __EKCSSDVALUE v;
  v.unit = unit;
  v.value = value;
  return v;
}

// Alpha is 255 whatever the kind, EK_COLOR_TRANSPARENT included, so code reading such a color must
// go by its kind and not its alpha.
__EKCOLORINFO KindColor(int kind) {
  __EKCOLORINFO c;
  c.kind = kind;
  c.alpha = 255;
  return c;
}

}  // namespace

// --- Process-wide part -----------------------------------------------------------------------

bool CEKBaseBook::Init() {
  // Any earlier outcome stands: after a failure the status is -1 and later calls answer false
  // without trying again, until UnInit sets it back to 0.
  if (m_nsInitStatus != 0) return m_nsInitStatus > 0;
  m_psPageParserKey.reset(new (std::nothrow) CE2XPageParserKey);
  if (m_psPageParserKey) m_psPageParserKey->RegInit();
  m_psBlankStyle.reset(new (std::nothrow) __EKCSSSTYLE);
  m_psDefaultStyle.reset(new (std::nothrow) __EKCSSSTYLE);
  // Has to follow the allocation above, as SetDefaultCSS fills m_psDefaultStyle in place and does
  // nothing while it is null.
  if (m_psDefaultStyle) SetDefaultCSS();
  // One missing object fails the whole initialization. Those that were made stay allocated until
  // UnInit.
  m_nsInitStatus = m_psPageParserKey && m_psBlankStyle && m_psDefaultStyle ? 1 : -1;
  return m_nsInitStatus > 0;
}

// Setting the status to 0 makes ParseBasicInfo answer EKR_BOOK_NOTINIT again and lets a later Init
// rebuild everything, even after a failed one.
void CEKBaseBook::UnInit() {
  m_psBlankStyle.reset();
  m_psPageParserKey.reset();
  m_psDefaultStyle.reset();
  m_nsInitStatus = 0;
}

// Assigns values outright instead of merging them, so running it again on the same style puts the
// same defaults back.
void CEKBaseBook::SetDefaultCSS() {
  __EKCSSSTYLE* s = m_psDefaultStyle.get();
  if (!s) return;
  __EKCSSFONTINFO* f = s->EnsureFont();
  f->families.clear();
  f->style = 1;
  f->weight = 400;
  f->size = Len(EK_UNIT_EM, 1.0);
  f->variant = 1;
  f->color = KindColor(EK_COLOR_NONE);
  // The value is 0 here as it is for the px paddings and margins below, so only the unit tells
  // this entry from a real zero length.
  f->lineHeight = Len(EK_UNIT_NOLENGTH, 0);
  f->fontItems.clear();

  __EKCSSTEXTINFO* t = s->EnsureText();
  t->align = -1;
  t->decoration = 16;
  t->transform = 1;
  t->indent = t->wordSpacing = t->letterSpacing = Len(EK_UNIT_NOLENGTH, 0);
  t->whiteSpace = 1;
  t->direction = 1;
  t->unicodeBidi = 0;

  __EKCSSLISTINFO* l = s->EnsureList();
  l->type = 2;
  l->position = 2;
  l->image.Empty();
  l->imageManifest = nullptr;

  __EKCSSTABLEINFO* tb = s->EnsureTable();
  tb->borderCollapse = 1;
  tb->hSpacing = tb->vSpacing = Len(EK_UNIT_NONE, 0);
  tb->captionSide = 1;
  tb->emptyCells = 2;
  tb->tableLayout = 1;

  __EKCSSBOXINFO* b = s->EnsureBox();
  b->display = 1;
  b->floatKind = 1;
  b->verticalAlign = -1;
  b->verticalAlignLength = Len(EK_UNIT_NONE, 0);
  b->width = b->minWidth = b->maxWidth = Len(EK_UNIT_NOLENGTH, 0);
  b->height = b->minHeight = b->maxHeight = Len(EK_UNIT_NOLENGTH, 0);

  __EKCSSDVALUE* extra = s->EnsureExtraLengths();
  __EKCSSDVALUE* padding = s->EnsurePadding();
  __EKCSSDVALUE* margin = s->EnsureMargin();
  for (int i = 0; i < 4; ++i) extra[i] = padding[i] = margin[i] = Len(EK_UNIT_PX, 0);

  __EKCSSBACKGROUNDINFO* bg = s->EnsureBackground();
  bg->color = KindColor(EK_COLOR_TRANSPARENT);
  bg->image.Empty();
  bg->imageManifest = nullptr;
  bg->repeat = 1;
  bg->attachment = 1;
  bg->x = bg->y = Len(EK_UNIT_PERCENT, 0);

  __EKCSSBORDERINFO* border = s->EnsureBorder();
  for (int i = 0; i < 4; ++i) {
    border[i].widthKind = 3;
    border[i].width = Len(EK_UNIT_NONE, 0);
    border[i].lineStyle = 0;
    border[i].color = KindColor(EK_COLOR_NONE);
  }

  __EKCSSOUTLINEINFO* o = s->EnsureOutline();
  o->widthKind = 3;
  o->width = Len(EK_UNIT_NONE, 0);
  o->lineStyle = 1;
  o->color = KindColor(EK_COLOR_INVERT);
  o->offset = Len(EK_UNIT_NONE, 0);

  int* pb = s->EnsurePageBreak();
  pb[EK_PAGEBREAK_BEFORE] = pb[EK_PAGEBREAK_INSIDE] = pb[EK_PAGEBREAK_AFTER] = 1;

  __EKCSSRUBYINFO* r = s->EnsureRuby();
  r->position = 1;
  r->align = 1;
}

// --- Construction ----------------------------------------------------------------------------

CEKBaseBook::CEKBaseBook()
    : m_pPageParser(new CE2XBookPageParser), m_pStyleParser(new CE2XPageStyleParser) {}

// Only creates the container; the file is loaded later by ReadPackage. A null path is stored as an
// empty string, which ParseBasicInfo relies on to tell a book without a path from one whose
// container could not be allocated.
CEKBaseBook::CEKBaseBook(const wchar_t* path, const wchar_t* workDir)
    : m_pPageParser(new CE2XBookPageParser),
      m_pStyleParser(new CE2XPageStyleParser),
      m_strPath(path ? path : L"") {
  OCF_CONTAINER_PARAM param;
  param.tempFolder = workDir;
  param.reserved = nullptr;
  m_ownedContainer.reset(new (std::nothrow) COCFContainer(param));
  // A plain pointer beside the owning one: ReadPackageFiles may point it at a caller's container
  // without touching what the book owns.
  container = m_ownedContainer.get();
}

CEKBaseBook::~CEKBaseBook() {
  for (auto& kv : pageMap) FreePageData(kv.second.get());
  // Page-reference styles may share groups with the default style: they go before it could.
  m_pageRefStyles.clear();
  // The rule lists hold plain pointers to these styles, so no style lookup may run after this.
  m_stylesById.clear();
  m_pPageParser.reset();
  m_pStyleParser.reset();
  // Unloading deletes every temporary file the container extracted.
  m_ownedContainer.reset();
}

// Drops the parsed content only. The page record stays in pageMap, so the pointers to it in
// chapters remain valid.
void CEKBaseBook::FreePageData(__EKHTMLPAGE* page) {
  if (!page) return;
  page->pageData.reset();
}

// --- Package ---------------------------------------------------------------------------------

long CEKBaseBook::ReadPackageFiles(COCFContainer* c, long* ncxResult) {
  // Set before any step can fail, so the caller reads -1 both when the OPF names no NCX and when
  // reading stopped earlier.
  if (ncxResult) *ncxResult = -1;
  // Stays set after the call returns, so the caller must keep its container alive as long as the
  // book may use it for files or chapters.
  container = c;
  rootFiles.clear();
  long rc = CEKRootParser().Parse(c, EK_EPUBROOT_LOC, &rootFiles);
  if (rc != EKR_OK) return rc;
  // Only the first root file is ever opened; further ones stay listed in rootFiles but are not
  // read.
  if (rootFiles.empty() || rootFiles.front().IsEmpty()) return EKR_PKG_NOROOTFILE;
  rc = CEKOPFParser().Parse(c, rootFiles.front(), this);
  if (rc != EKR_OK) return rc;
  if (navFile) {
    rc = CEKNCXParser().Parse(c, navFile->href, this);
    if (ncxResult) *ncxResult = rc;
  }
  return EKR_OK;
}

// The steps depend on each other: the root file names the OPF, and the OPF fills the texts and
// navFile used after it. Load, root and OPF failures each pass through DKSiteCode with a code of
// their own, so the result can be traced to its step.
long CEKBaseBook::ReadPackage(COCFContainer* c) {
  m_bNoMemory = false;
  long rc = c->Load(m_strPath.GetBuffer());
  if (rc != 0) return DKSiteCode(rc, EKR_BOOK_LOAD);
  rootFiles.clear();
  rc = CEKRootParser().Parse(c, EK_EPUBROOT_LOC, &rootFiles);
  if (rc != EKR_OK) return DKSiteCode(rc, EKR_BOOK_ROOT);
  if (rootFiles.empty() || rootFiles.front().IsEmpty()) return EKR_BOOK_NOROOTFILE;
  rc = CEKOPFParser().Parse(c, rootFiles.front(), this);
  if (rc != EKR_OK) return DKSiteCode(rc, EKR_BOOK_OPF);
  // Runs after the OPF because it takes pointers into the metadata texts that reading the OPF
  // fills in.
  if (!InitBookInfoContnet()) return EKR_OUTOFMEMORY;
  // A missing or broken NCX leaves the book without (some) navigation points, nothing more;
  // one cut short by low memory would pass for the whole table.
  if (navFile && CEKNCXParser().Parse(c, navFile->href, this) == EKR_OUTOFMEMORY)
    return EKR_OUTOFMEMORY;
  std::wstring css;
  for (const char* p = EK_DEFAULT_CSSDEF; *p; ++p) css += static_cast<wchar_t>(*p);
  if (!css.empty() && m_pStyleParser) {
    // Registered as sheet 0, the id of the default sheet. A failure other than lack of memory is
    // passed over, so the book still opens with the rules registered so far.
    rc = m_pStyleParser->Parse(CUnicodeString(css.c_str()), CUnicodeString(L"@DefaultCSS"), 0,
                               this);
    if (rc == EKR_OUTOFMEMORY) return rc;
  }
  // A style copy that ran out of memory reports it only through the flag, so the flag is checked
  // even though every step above succeeded.
  return m_bNoMemory ? EKR_OUTOFMEMORY : EKR_OK;
}

// Status -1 means not read yet, 0 read, anything else an earlier failure, which is answered with
// EKR_BOOK_FAILEDBEFORE rather than read again.
long CEKBaseBook::ParseBasicInfo() {
  if (m_nsInitStatus < 1) return EKR_BOOK_NOTINIT;
  if (m_lStatus == 0) return EKR_OK;
  if (m_lStatus != -1) return EKR_BOOK_FAILEDBEFORE;
  // A book made for a path always made its container: without one, memory ran out.
  if (!container) {
    // Neither result here is stored in m_lStatus, so a later call checks the container afresh.
    if (m_ownedContainer || m_strPath.IsEmpty()) return EKR_BOOK_NOCONTAINER;
    return EKR_OUTOFMEMORY;
  }
  m_pBookInfo.reset();
  m_lStatus = ReadPackage(container);
  return m_lStatus;
}

// The record borrows the buffers of the info strings, so it must be rebuilt after any of those
// texts is replaced. Rebuilding frees the old record, and pointers from GetBookInfo go with it.
__EKBOOKINFO* CEKBaseBook::InitBookInfoContnet() {
  m_pBookInfo.reset(new (std::nothrow) __EKBOOKINFO);
  if (!m_pBookInfo) return nullptr;
  // Kinds start at 1 and entries at 0: the title, kind 1, lands in texts[0], and the last kind,
  // 20, in texts[19].
  for (int k = 0; k < EK_META_COUNT - 1; ++k) {
    m_pBookInfo->texts[k] = info[k + 1] ? info[k + 1]->GetBuffer() : nullptr;
  }
  return m_pBookInfo.get();
}

// --- Chapters --------------------------------------------------------------------------------

long CEKBaseBook::ParseChapter(long chapter) {
  // Chapters count from 1, so chapter 1 is chapters[0] and the chapter count itself is still
  // valid.
  if (chapter < 1 || chapter > GetChapterCount()) return EKR_BOOK_CHAPTERRANGE;
  if (!m_pPageParser || !m_pStyleParser) return EKR_BOOK_NOPARSER;
  __EKHTMLPAGE* page = chapters[static_cast<size_t>(chapter - 1)];
  const long status = page->parseStatus;
  if (status == 0) return EKR_OK;
  // Both a page never parsed (-1) and a released one (-2) are parsed now. Any other nonzero status
  // is an old failure and is returned without a retry; ReleaseChapter turns it into -2, which
  // allows one.
  if (status == -1 || status == -2) return DKSiteCode(ParsePageData(page), EKR_BOOK_CHAPTERPARSE);
  return DKSiteCode(status, EKR_BOOK_CHAPTERFAILED);
}

long CEKBaseBook::ParsePageData(__EKHTMLPAGE* page) {
  if (!page || !page->manifest) return EKR_BOOK_NOMANIFEST;
  if (!m_pPageParser) return EKR_BOOK_NOPARSER;
  m_bNoMemory = false;
  long rc = DKSiteCode(m_pPageParser->Parse(container, page->manifest->href, this, page),
                 EKR_BOOK_PAGEPARSE);
  // The page parser can succeed while a style copy failed, so the flag overrides its result and
  // the page is not taken as parsed.
  if (rc == EKR_OK && m_bNoMemory) rc = EKR_OUTOFMEMORY;
  page->parseStatus = rc;
  if (rc == EKR_OK) {
    // Frame pages naming each other: each page is parsed at most once per run, and a page
    // already parsed is left alone, so a cycle ends.
    std::set<__EKHTMLPAGE*> seen{page};
    // Goes by index and rereads the size because parsing a pending page can append more through
    // AddPendingPage, which may reallocate the vector and would break iterators.
    for (size_t i = 0; i < m_pendingPages.size(); ++i) {
      __EKHTMLPAGE* pending = m_pendingPages[i];
      if (!pending || pending->parseStatus == 0 || !seen.insert(pending).second) continue;
      if (!pending->manifest) {
        // Failures of pending pages are kept in those pages alone; the caller gets the result of
        // the page it asked for.
        pending->parseStatus = EKR_BOOK_NOMANIFEST;
        continue;
      }
      // Cleared for each page, so a shortage met in one is not charged to the next.
      m_bNoMemory = false;
      pending->parseStatus = DKSiteCode(
          m_pPageParser->Parse(container, pending->manifest->href, this, pending),
          EKR_BOOK_PAGEPARSE);
      if (pending->parseStatus == EKR_OK && m_bNoMemory) pending->parseStatus = EKR_OUTOFMEMORY;
    }
    m_pendingPages.clear();
  }
  return rc;
}

// A page named twice in the spine is one shared record, so releasing either chapter releases both.
// Status -1 is kept, as there was nothing to release.
void CEKBaseBook::ReleaseChapter(long chapter) {
  if (chapter < 1 || chapter > GetChapterCount()) return;
  __EKHTMLPAGE* page = chapters[static_cast<size_t>(chapter - 1)];
  FreePageData(page);
  if (page->parseStatus != -1) page->parseStatus = -2;
}

// --- Files -----------------------------------------------------------------------------------

long CEKBaseBook::ExtractFile(const wchar_t* path, const wchar_t*& file) {
  file = nullptr;
  if (!container || !path || !*path) return EKR_BOOK_EXTRACTARG;
  const wchar_t* out = nullptr;
  const long rc = container->ExtractFile(path, out);
  if (rc != 0) return DKSiteCode(rc, EKR_BOOK_EXTRACT);
  file = out;
  return EKR_OK;
}

__DKFILEINFO* CEKBaseBook::GetFileInfo(const wchar_t* path) {
  if (!container || !path || !*path) return nullptr;
  OCF_PACKAGEFILEINFO entry;
  if (container->GetFileInfo(path, entry) != 0) return nullptr;
  // Whole-file reads stay under the readers' ceiling, whatever the entry claims after.
  if (static_cast<long long>(entry.uncompressedSize) > CEKXMLParser::GetMaxDocumentSize()) {
    return nullptr;
  }
  // Copied into a stream of our own: the container's cached data for the entry (a temporary
  // file someone was handed by ExtractFile) stays as it is.
  IEosStream* copy = nullptr;
  unsigned char* data = nullptr;
  long long length = 0;
  // Each step needs the one before it, and the first failure stops the chain. The stream is filled
  // first and then opened for reading.
  bool ok = IEosStream::CreateEosStream(copy, DK_STREAM_DYNAMICMEMORY, nullptr,
                                        DK_OPENMODE_NONE) == 0 &&
            copy && container->ExtractFile(path, copy) == 0 &&
            copy->Open(DK_OPENMODE_READ) == 0;
  if (ok) {
    // The length is checked again because the bytes extracted may differ from the size the entry
    // declared. The INT32_MAX limit keeps the cast to the record's 32-bit length from overflowing.
    ok = IEosStream::NewBufferForStreamData(copy, data, length) == 0 &&
         length <= CEKXMLParser::GetMaxDocumentSize() && length <= INT32_MAX;
    copy->Close();
  }
  delete copy;
  if (!ok) {
    // The buffer can exist even on failure, for instance when it was read but is too long;
    // deleting a null one does nothing.
    delete[] data;
    return nullptr;
  }
  __DKFILEINFO* rec = new (std::nothrow) __DKFILEINFO;
  if (!rec) {
    delete[] data;
    return nullptr;
  }
  // From here the record owns the buffer, and ReleaseFileInfo frees both.
  rec->data = data;
  rec->length = static_cast<int32_t>(length);
  const wchar_t* dot = std::wcsrchr(path, L'.');
  if (dot) {
    // At most 31 characters are kept, so "text/ch1.xhtml" gives "xhtml". wcsncpy writes no
    // terminator when the source fills the limit, hence the explicit one after it.
    std::wcsncpy(rec->name, dot + 1, 31);
    rec->name[31] = 0;
  }
  return rec;
}

void CEKBaseBook::ReleaseFileInfo(__DKFILEINFO* info) {
  if (!info) return;
  delete[] info->data;
  delete info;
}

// Takes the uncompressed size from the container's entry, so the chapter need not be parsed. The
// size stays 0 on every failure.
long CEKBaseBook::GetPageFileSize(long chapter, long& size) {
  size = 0;
  if (chapter < 1 || chapter > GetChapterCount()) return EKR_BOOK_SIZERANGE;
  const __EKHTMLPAGE* page = chapters[static_cast<size_t>(chapter - 1)];
  if (!page->manifest) return EKR_BOOK_NOMANIFEST;
  if (!container) return EKR_BOOK_NOCONTAINER;
  OCF_PACKAGEFILEINFO entry;
  const long rc = container->GetFileInfo(page->manifest->href.GetBuffer(), entry);
  if (rc != 0) return DKSiteCode(rc, EKR_BOOK_SIZEINFO);
  size = static_cast<long>(entry.uncompressedSize);
  return EKR_OK;
}

// --- Links -----------------------------------------------------------------------------------

void CEKBaseBook::MapHrefToManifest(__EKHTMLHREFINFO& target) const {
  // For "ch2.xhtml#s1" the hash is at 9: the path is the first 9 characters, and the anchor starts
  // at 10 with length 12 - 9 - 1 = 2, giving "s1". Without a hash the whole href is the path and
  // the anchor is empty. The manifest stays null when no item has that path.
  target.manifest = nullptr;
  const int hash = target.href.Find(L'#');
  CUnicodeString path = hash < 0 ? target.href : target.href.Left(static_cast<unsigned>(hash));
  target.anchor = hash < 0 ? CUnicodeString()
                           : target.href.Mid(static_cast<unsigned>(hash) + 1,
                                             target.href.Length() - static_cast<unsigned>(hash) - 1);
  target.manifest = FindByHref(path);
}

__EKEPUBMANIFEST* CEKBaseBook::FindById(const CUnicodeString& id) const {
  auto it = idMap.find(id);
  return it == idMap.end() ? nullptr : it->second;
}

// The href is looked up as given, with no decoding and no resolving against a base, so callers
// must pass it in the form used as key in hrefMap.
__EKEPUBMANIFEST* CEKBaseBook::FindByHref(const CUnicodeString& href) const {
  auto it = hrefMap.find(href);
  return it == hrefMap.end() ? nullptr : it->second;
}

// Answers null for kinds outside 1 to 20 and for texts the book lacks. The pointer belongs to the
// info string and lasts only as long as that text.
const wchar_t* CEKBaseBook::GetInfo(int kind) const {
  if (kind <= 0 || kind >= EK_META_COUNT || !info[kind]) return nullptr;
  return info[kind]->GetBuffer();
}
