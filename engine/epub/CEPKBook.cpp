/*
 * Keeps one EPUB open as an in-memory document and serves its chapters, cover, outline, fonts and
 * colours to the reader. Opening builds a chain in which each link needs the one before: file,
 * document, converter, callback and base book, layout processor, outline, chapters; closing takes
 * it down roughly in reverse. Settings live in m_params, whose address the layout processor is
 * given, and they survive a close, so they may be set before opening. Methods named for a locked
 * state, and the parsing and layout helpers, expect the caller to hold m_hLock, while the public
 * setters take it themselves. Chapter numbers run from 1 everywhere, with chapter n at index n -
 * 1.
 */
#include "engine/epub/CEPKBook.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>

#include "engine/base/DKFile.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "engine/epub/CEKOutline.h"
#include "engine/epub/CEPKCallBack.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/structure/CXEKEPubHelper.h"

namespace {

const wchar_t kActionHead[] = L"ePub2KTVF://";
// The division counts the terminating zero as well, so one is taken off: 13 array elements give a
// prefix of 12 characters.
const size_t kActionHeadLength = sizeof(kActionHead) / sizeof(wchar_t) - 1;

// The generic family words by the font list's kinds (1..5).
const wchar_t* const kGenericWords[] = {nullptr, L"serif", L"sans-serif", L"monospace",
                                        L"cursive", L"fantasy"};

// Folds A to Z and leaves other characters alone, so the result does not depend on the locale.
int FoldAscii(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c;
}

// Null counts as equal to null and smaller than any text, which keeps this a full ordering that
// FontCharsetLess can build on even when a record has no face name.
int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    const int x = FoldAscii(*a), y = FoldAscii(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

/// The font-list kind of a generic family word, else 0.
long GenericKind(const wchar_t* name) {
  // Starts at the first real kind because entry 0 of the word table is null. A null name matches
  // no word and falls through to 0.
  for (long k = EK_FONTKIND_SERIF; k <= EK_FONTKIND_FANTASY; ++k)
    if (CompareNoCase(name, kGenericWords[k]) == 0) return k;
  return 0;
}

// A null result means either null input or no memory, so callers that must tell them apart also
// test the source pointer.
std::unique_ptr<wchar_t[]> CopyText(const wchar_t* text) {
  if (!text) return nullptr;
  const size_t n = wcslen(text);
  std::unique_ptr<wchar_t[]> out(new (std::nothrow) wchar_t[n + 1]);
  if (out) wmemcpy(out.get(), text, n + 1);
  return out;
}

// The comparisons are negated so that a NaN edge counts as degenerate too, along with equal or
// swapped edges: x0 = 10 and x1 = 10 gives width 0 and is refused.
bool Degenerate(const __DK_BOX& box) {
  // A box without area lays out nothing and would make every page an endless loop of breaks.
  return !(box.x1 - box.x0 > 0) || !(box.y1 - box.y0 > 0);
}

CXPLResourceEditor* ResourceEditorOf(CXPLResourceCollection* list) {
  return list ? dynamic_cast<CXPLResourceEditor*>(list->GetEditorObj()) : nullptr;
}

}  // namespace

// Compares field by field, so two colours share a map entry only when kind, alpha and all three
// channels agree.
bool CEPKBook::ColorLess::operator()(const __EKCOLORINFO& a, const __EKCOLORINFO& b) const {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.alpha != b.alpha) return a.alpha < b.alpha;
  if (a.red != b.red) return a.red < b.red;
  if (a.green != b.green) return a.green < b.green;
  return a.blue < b.blue;
}

// The face is compared by its text and not by its pointer, without regard to ASCII case, so a key
// built on the spot from kGenericWords finds the stored one. The text a stored key points at must
// live as long as the key.
bool CEPKBook::FontCharsetLess::operator()(const __EKFONTFORCHARSET& a,
                                           const __EKFONTFORCHARSET& b) const {
  if (a.charset != b.charset) return a.charset < b.charset;
  if (a.genericFamily != b.genericFamily) return a.genericFamily < b.genericFamily;
  return CompareNoCase(a.faceName, b.faceName) < 0;
}

CEPKBook::CEPKBook(const wchar_t* path) : m_strPath(path ? path : L"") {
  // Without its lock the book refuses every locked operation (DKR_LOCK_FAILED).
  if (CDKRWLock::InitializeLock(m_hLock) != DKR_OK) m_hLock = nullptr;
}

CEPKBook::~CEPKBook() {
  {
    // The inner scope lets go of the lock before DestroyLock below; the lock object must not
    // outlive the handle it holds.
    CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
    Close();
  }
  // param.fonts points into m_layoutFonts, and those records point into m_layoutFontNames, so the
  // references go first and the text they rely on last.
  m_params.param.fonts = nullptr;
  m_params.param.fontCount = 0;
  m_layoutFonts.clear();
  m_layoutFontNames.clear();
  m_customFonts.clear();
  m_customFontNames.clear();
  m_pTimeCounter.reset();
  CDKRWLock::DestroyLock(m_hLock);
}

// ---- Opening and closing

long CEPKBook::Open(long* status) {
  long rc;
  {
    CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
    if (!m_hLock || lock.Failed()) {
      rc = DKR_LOCK_FAILED;
    } else {
      // A second open starts from nothing; the settings stay, because Close does not touch them.
      Close();
      rc = DKSiteCode(DoOpen(), EKR_EPKBOOK_OPEN);
    }
  }
  // The caller learns a failure from the status too: a status of 0 after a failed open would
  // send it on to chapters that do not exist.
  if (status) *status = rc;
  return rc;
}

// Opens like Open but first creates the time counter. Its presence is what makes AddTime record
// anything, and Close leaves it in place, so later parsing and layout of this book are timed as
// well.
long CEPKBook::OpenForTimeTest() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  Close();
  m_timeRecord = __EKTIMERECORD();
  m_pTimeCounter.reset(new (std::nothrow) CEKTimeCounter);
  if (!m_pTimeCounter) return EKR_OUTOFMEMORY;
  m_pTimeCounter->Restart();
  const long rc = DoOpen();
  if (m_pTimeCounter) m_timeRecord.open += m_pTimeCounter->GetTime();
  return DKSiteCode(rc, EKR_EPKBOOK_TIMETEST);
}

long CEPKBook::DoOpen() {
  auto fail = [this](long rc) {
    // Close returns at once in the closed state, so the state has to be something else here or a
    // half-built book would not be taken down. Every failure after this point goes through this
    // helper.
    m_lState = EK_BOOK_FAILING;
    Close();
    return rc;
  };
  if (m_strPath.IsEmpty() || !DKFileExists(m_strPath.GetBuffer()) || EPKResourceFolderW().empty())
    return fail(EKR_EPKBOOK_NOFILE);
  m_lState = EK_BOOK_FAILING;

  long rc = XEK_CreateKTVFFile(m_pFile);
  if (rc != 0 || !m_pFile) return fail(rc != 0 ? DKSiteCode(rc, EKR_EPKBOOK_CREATEFILE)
                                               : EKR_EPKBOOK_CREATEFILE);
  auto* file = dynamic_cast<CXPLKTVFFile*>(m_pFile);
  auto* fileEditor =
      file ? dynamic_cast<IXEKKTVFFileEditor*>(file->GetEditorObj()) : nullptr;
  if (!fileEditor) return fail(EKR_OUTOFMEMORY);
  rc = fileEditor->InsertDoc(0, m_pDoc);
  if (rc != 0 || !m_pDoc) {
    // Close uses m_pDoc to decide whether the file has a document to close, so a failed insert
    // must not leave a pointer behind.
    m_pDoc = nullptr;
    return fail(rc != 0 ? rc : EKR_EPKBOOK_NODOC);
  }

  // Default faces configured before the book was opened reach the new document here; while m_pDoc
  // was null, RebuildGenericFaces had no document to give them to.
  SetDocDefaultFont();
  if (!GetDocument() || !GetDocument()->GetResourceCollection())
    return fail(EKR_EPKBOOK_NORESOURCE);
  rc = XEK_CreateEPubHelperFromDoc(m_pDoc, m_pConverter);
  if (rc != 0 || !m_pConverter) {
    m_pConverter = nullptr;
    return fail(rc != 0 ? DKSiteCode(rc, EKR_EPKBOOK_CONVERTER) : EKR_EPKBOOK_CONVERTER);
  }

  m_pCallBack.reset(new (std::nothrow) CEPKCallBack(this));
  const std::wstring working = EPKWorkingFolderW();
  m_pBaseBook.reset(new (std::nothrow) CEKBaseBook(m_strPath.GetBuffer(),
                                                   working.empty() ? nullptr : working.c_str()));
  if (!m_pCallBack || !m_pBaseBook) return fail(EKR_OUTOFMEMORY);
  // Both pointers are filled in before the layout processor is built on the address of m_params.
  m_params.callback = m_pCallBack.get();
  m_params.baseBook = m_pBaseBook.get();
  m_pLayout.reset(new (std::nothrow) CEKLayoutProcessor(&m_params));
  if (!m_pLayout) return fail(EKR_OUTOFMEMORY);

  rc = m_pBaseBook->ParseBasicInfo();
  if (rc != 0) return fail(DKSiteCode(rc, EKR_EPKBOOK_PACKAGE));
  const long count = m_pBaseBook->GetChapterCount();
  if (!m_pLayout->InitBlockProcessor(count)) return fail(EKR_EPKBOOK_NOCHAPTERS);

  m_pOutline.reset(new (std::nothrow) CEKOutline(m_pBaseBook.get()));
  if (!m_pOutline) return fail(EKR_OUTOFMEMORY);
  // The outcome is not checked: a book without a usable table of contents still opens.
  m_pOutline->Parse();

  m_chapterCaches.clear();
  // One cache per chapter, sized before the chapters are made, so that GetChapterCache finds a
  // slot for each number from 1 to count.
  m_chapterCaches.resize(static_cast<size_t>(count));
  m_chapters.clear();
  m_chapters.reserve(static_cast<size_t>(count));
  for (long n = 1; n <= count; ++n) {
    std::unique_ptr<CEPKChapter> chapter(new (std::nothrow) CEPKChapter(this, n));
    if (!chapter) return fail(EKR_OUTOFMEMORY);
    m_chapters.push_back(std::move(chapter));
  }
  // Set last: until now GetChapter, GetOutline and the others answer as if no book were there.
  m_lState = EK_BOOK_OPEN;
  return EKR_OK;
}

// Expects the write lock to be held. It copes with a partly built book, since each pointer is
// tested or reset on its own, and a second call does nothing. Layout parameters, custom fonts and
// the text colour are kept for the next open.
void CEPKBook::Close() {
  if (m_lState == EK_BOOK_CLOSED) return;
  // Chapters give their pages back to the document and their layouts to the driver, so they
  // go while both still exist.
  m_chapters.clear();
  // These maps hold plain pointers to units that belong to the document, so they are emptied
  // before the file is destroyed. m_packageFonts goes before m_packageFontNames because its keys
  // point at that text.
  m_fontsById.clear();
  m_drawParams.clear();
  m_packageFonts.clear();
  m_packageFontNames.clear();
  m_styleFonts.clear();
  m_extracted.clear();
  m_images.clear();
  // Zero is the mark for "not measured yet" that GenerateChapterInfoLocked looks for, so a
  // reopened book is measured again.
  m_lTotalChapterSize = 0;
  m_bookCache.Clear();
  for (__EKCHAPTERCACHDATA& cache : m_chapterCaches) cache.Clear();
  m_chapterCaches.clear();
  // The outline was built on the base book and therefore goes before it.
  m_pOutline.reset();
  // The driver's block processors go back through the callback to the converter.
  m_pLayout.reset();
  m_params.callback = nullptr;
  m_pCallBack.reset();
  if (m_pFile) {
    // The converter was created from the document, so it is destroyed while the document is still
    // open.
    if (m_pConverter) XEK_DestroyEPubHelper(m_pConverter);
    m_pConverter = nullptr;
    if (m_pDoc) m_pFile->Close();
    m_pDoc = nullptr;
    XEK_DestroyKTVFFile(m_pFile);
    m_pFile = nullptr;
  }
  // The base book's container deletes the files it extracted into the working folder.
  m_params.baseBook = nullptr;
  m_pBaseBook.reset();
  m_lState = EK_BOOK_CLOSED;
}

// ---- What the reader reads

long CEPKBook::GetChapterCount() {
  return m_lState == EK_BOOK_OPEN ? static_cast<long>(m_chapters.size()) : 0;
}

// The pointer stays the book's own and is good until the next close or reopen; a number outside 1
// to the chapter count gives null.
CEPKChapter* CEPKBook::GetChapter(long chapter) {
  if (m_lState != EK_BOOK_OPEN || chapter < 1 || chapter > static_cast<long>(m_chapters.size()))
    return nullptr;
  return m_chapters[static_cast<size_t>(chapter - 1)].get();
}

const __EKBOOKINFO* CEPKBook::GetBookInfo() {
  return m_lState == EK_BOOK_OPEN && m_pBaseBook ? m_pBaseBook->GetBookInfo() : nullptr;
}

CEKOutline* CEPKBook::GetOutline() {
  return m_lState == EK_BOOK_OPEN ? m_pOutline.get() : nullptr;
}

// Finding no cover is not an error: the result is then EKR_OK with a null cover and page 0. A
// cover that is returned must go back through ReleaseCoverFileInfo.
long CEPKBook::GetCover(__DKFILEINFO*& cover, long& coverPage) {
  cover = nullptr;
  coverPage = 0;
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  if (m_lState != EK_BOOK_OPEN || !m_pBaseBook) return EKR_EPKBOOK_NOTOPEN;
  const CEKBaseBook& base = *m_pBaseBook;
  // The page named by the guide wins, and the one recognised by its id is used when the guide
  // gives none or its spine index is 0.
  if (base.guideCoverPage) coverPage = base.guideCoverPage->spineIndex;
  if (coverPage == 0 && base.idCoverPage) coverPage = base.idCoverPage->spineIndex;
  // Candidates are tried in this order, and the first one that is an image and whose data can be
  // read is taken, so an unreadable file falls through to the next.
  for (const __EKEPUBMANIFEST* item : {base.metaCover, base.idCoverImage, base.guideCoverImage}) {
    if (!item || item->type != EK_MANIFEST_IMAGE) continue;
    cover = m_pBaseBook->GetFileInfo(item->href.GetBuffer());
    if (cover) break;
  }
  return EKR_OK;
}

void CEPKBook::ReleaseCoverFileInfo(__DKFILEINFO*& cover) {
  CEKBaseBook::ReleaseFileInfo(cover);
  cover = nullptr;
}

long CEPKBook::GetChapterNumFromActionURL(const wchar_t* url, long& chapter) {
  chapter = 0;
  if (!url || wcsncmp(url, kActionHead, kActionHeadLength) != 0) return EKR_EPKBOOK_ACTIONURL;
  unsigned long value = 0;
  for (const wchar_t* p = url + kActionHeadLength; *p >= L'0' && *p <= L'9'; ++p) {
    // The bound is checked after each digit, so the multiplication cannot overflow: with a 32-bit
    // long, value is at most 214748364 and the next step at most 2147483649, which unsigned long
    // holds.
    value = value * 10 + static_cast<unsigned long>(*p - L'0');
    // A number past any chapter is no chapter, rather than a wrapped one.
    if (value > static_cast<unsigned long>(LONG_MAX / 10)) return EKR_EPKBOOK_ACTIONURL;
  }
  chapter = static_cast<long>(value);
  return EKR_OK;
}

float CEPKBook::GetXEKPageUnit() {
  return m_pFile && m_pDoc ? m_pDoc->GetDocUnit() : 0.1f;
}

CXPLDocument* CEPKBook::GetDocument() const {
  return dynamic_cast<CXPLDocument*>(m_pDoc);
}

// ---- Settings

long CEPKBook::SetDefaultLayoutParam(const __EKLAYOUTPARAM* param) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  // Everything is checked before anything is stored, so a refused record leaves the old settings
  // whole. The negated comparisons also turn away NaN.
  if (!param || param->dpi == 0 || !(param->defaultFontSize > 0.0001) || !(param->zoom > 0) ||
      (param->fontCount > 0 && !param->fonts))
    return EKR_EPKBOOK_BADPARAM;
  // The box is checked just for the direction in use; the other may be empty until SetLayoutScreen
  // supplies it.
  if (param->screenDirection == EK_SCREEN_LANDSCAPE && Degenerate(param->landscapeBox))
    return EKR_EPKBOOK_PARAMLANDSCAPE;
  if (param->screenDirection == EK_SCREEN_PORTRAIT && Degenerate(param->portraitBox))
    return EKR_EPKBOOK_PARAMPORTRAIT;
  // Copied before the book's own list is replaced: the caller may pass the book's record back.
  __EKLAYOUTPARAM copy = *param;
  std::vector<__EKFONTFORCHARSET> fonts(param->fonts, param->fonts + param->fontCount);
  std::vector<std::unique_ptr<wchar_t[]>> names;
  for (__EKFONTFORCHARSET& f : fonts) {
    // Growing the vector moves the owning pointers but not the text arrays, so the face pointers
    // stored in earlier records stay valid.
    names.push_back(CopyText(f.faceName));
    if (f.faceName && !names.back()) return EKR_OUTOFMEMORY;
    f.faceName = names.back().get();
  }
  m_params.param = copy;
  // Swapping keeps the buffers where they are, so the records still point at their names. The old
  // lists end up in the locals and are freed on return.
  m_layoutFonts.swap(fonts);
  m_layoutFontNames.swap(names);
  // The copied record still carries the caller's font pointer, so it is redirected to the book's
  // own list.
  m_params.param.fonts = m_layoutFonts.empty() ? nullptr : m_layoutFonts.data();
  m_params.param.fontCount = static_cast<unsigned>(m_layoutFonts.size());
  RebuildGenericFaces(true);
  m_styleFonts.clear();
  return EKR_OK;
}

long CEPKBook::SetLayoutZoom(double zoom, bool relative) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  if (!(zoom > 0)) return EKR_INVALIDARG;
  // A relative zoom multiplies the current one: 1.5 on a zoom of 2 gives 3. An absolute zoom
  // replaces it.
  m_params.param.zoom = relative ? zoom * m_params.param.zoom : zoom;
  return EKR_OK;
}

// Takes boxes in millimetres, which ParseAndLayoutChapter converts later. A null margin or box
// leaves the stored one for that direction as it was.
long CEPKBook::SetLayoutScreen(int direction, const __DK_BOX* box, const __EKMARGIN* margin) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  __EKLAYOUTPARAM& p = m_params.param;
  if (direction != EK_SCREEN_PORTRAIT && direction != EK_SCREEN_LANDSCAPE)
    return EKR_EPKBOOK_DIRECTION;
  const bool landscape = direction == EK_SCREEN_LANDSCAPE;
  p.screenDirection = direction;
  if (margin) (landscape ? p.landscapeMargin : p.portraitMargin) = *margin;
  if (box) {
    if (Degenerate(*box)) return landscape ? EKR_EPKBOOK_LANDSCAPEBOX : EKR_EPKBOOK_PORTRAITBOX;
    (landscape ? p.landscapeBox : p.portraitBox) = *box;
  }
  return EKR_OK;
}

long CEPKBook::UseCustompParagraphStyle(const __EKPARAGRAPHSTYLE* style) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  if (style)
    m_params.paragraphStyle = *style;
  else
    m_params.paragraphStyle.flags = 0;
  m_styleFonts.clear();
  return EKR_OK;
}

long CEPKBook::UseCustomFonts(const __EKFONTFORCHARSET* fonts, unsigned count) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  // The pointer and the count must agree: null with 0 removes the custom fonts, a list with a
  // count replaces them, and a mix is refused.
  if ((!fonts && count != 0) || (fonts && count == 0)) return EKR_INVALIDARG;
  if (m_customFonts.empty() && !fonts) return EKR_OK;
  std::vector<__EKFONTFORCHARSET> list(fonts, fonts + count);
  std::vector<std::unique_ptr<wchar_t[]>> names;
  for (__EKFONTFORCHARSET& f : list) {
    names.push_back(CopyText(f.faceName));
    if (f.faceName && !names.back()) return EKR_OUTOFMEMORY;
    f.faceName = names.back().get();
  }
  m_customFonts.swap(list);
  m_customFontNames.swap(names);
  // m_styleFonts is emptied whenever the layout fonts, the custom fonts or the paragraph style
  // change, so no entry from the former settings remains.
  m_styleFonts.clear();
  return EKR_OK;
}

long CEPKBook::UseCustomFrontColor(const __DK_ARGBCOLOR* color) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  __EKCOLORINFO& c = m_params.textColor;
  if (!color) {
    c.kind = EK_COLOR_NONE;
    return EKR_OK;
  }
  c.kind = EK_COLOR_RGB;
  c.alpha = color->alpha;
  c.red = color->red;
  c.green = color->green;
  c.blue = color->blue;
  return EKR_OK;
}

long CEPKBook::ClearAllChapters(bool keepParseData) {
  // The state and the chapter list are read under the lock: an open or a close on another
  // thread replaces both.
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  if (m_lState != EK_BOOK_OPEN) return EKR_OK;
  // The lock is already held here, hence the locked variant. The chapter objects and cache slots
  // remain and only their contents go, so pointers from GetChapter stay good.
  for (std::unique_ptr<CEPKChapter>& chapter : m_chapters) chapter->ClearLocked(keepParseData);
  m_bookCache.Clear();
  for (__EKCHAPTERCACHDATA& cache : m_chapterCaches) cache.Clear();
  return EKR_OK;
}

// ---- Fonts of the layout parameters

void CEPKBook::RebuildGenericFaces(bool updateDoc) {
  m_genericFaces.clear();
  for (const __EKFONTFORCHARSET& f : m_layoutFonts) {
    if (!f.faceName || !*f.faceName) continue;
    if (f.genericFamily == EK_FONTKIND_DEFAULT) {
      if (updateDoc && m_pDoc) m_pDoc->SetDefaultFontFaceName(f.faceName, f.charset);
    } else if (f.genericFamily >= EK_FONTKIND_SERIF && f.genericFamily <= EK_FONTKIND_FANTASY) {
      __EKFONTFORCHARSET key;
      // The key points at the constant word and so needs no copy, while the face itself is stored
      // as a string of its own.
      key.faceName = kGenericWords[f.genericFamily];
      key.charset = f.charset;
      key.genericFamily = f.genericFamily;
      m_genericFaces[key] = CUnicodeString(f.faceName);
    }
  }
}

void CEPKBook::SetDocDefaultFont() { RebuildGenericFaces(true); }

// The range check also guards the index into kGenericWords. The answer points into m_genericFaces
// and holds until the next rebuild.
const wchar_t* CEPKBook::GetGenericFace(long kind, int charset) const {
  if (kind < EK_FONTKIND_SERIF || kind > EK_FONTKIND_FANTASY) return nullptr;
  __EKFONTFORCHARSET key;
  key.faceName = kGenericWords[kind];
  key.charset = charset;
  key.genericFamily = kind;
  auto found = m_genericFaces.find(key);
  return found == m_genericFaces.end() ? nullptr : found->second.GetBuffer();
}

// Unlike the generic map, the first matching entry wins here. Charsets other than these three have
// no language face.
const wchar_t* CEPKBook::GetLanguageFace(int charset) const {
  if (charset != EK_CHARSET_JAPANESE && charset != EK_CHARSET_KOREAN &&
      charset != EK_CHARSET_TRADITIONAL) {
    return nullptr;
  }
  for (const __EKFONTFORCHARSET& f : m_layoutFonts) {
    if (f.charset == charset && f.genericFamily == EK_FONTKIND_DEFAULT && f.faceName &&
        *f.faceName) {
      return f.faceName;
    }
  }
  return nullptr;
}

// Rewrites the array in place. With a Korean default face and no serif face for Korean, "serif"
// becomes the Korean face, while a name that is no generic word has kind 0 and stays. The new
// pointers belong to the book and change with its layout fonts.
void CEPKBook::PreProcessFontNames(const wchar_t** names, unsigned count, int charset) const {
  for (unsigned i = 0; names && i < count; ++i) {
    const long kind = GenericKind(names[i]);
    const wchar_t* face = GetGenericFace(kind, charset);
    // A language's face stands for every generic family none is configured for.
    if (!face && kind != 0) face = GetLanguageFace(charset);
    if (face && *face) names[i] = face;
  }
}

// ---- Laying chapters out (the caller holds the lock)

long CEPKBook::ParseAndLayoutChapter(long chapter, __DK_BOX& box, long* pageCount) {
  if (m_lState != EK_BOOK_OPEN || !m_pBaseBook || !m_pLayout) return EKR_EPKBOOK_SIZENOTOPEN;
  if (chapter < 1 || chapter > m_pBaseBook->GetChapterCount()) return EKR_INVALIDARG;
  const __EKLAYOUTPARAM& p = m_params.param;
  const __DK_BOX& mm = p.screenDirection == EK_SCREEN_LANDSCAPE ? p.landscapeBox : p.portraitBox;
  box = __DK_BOX{MMToKTVFUnit(mm.x0), MMToKTVFUnit(mm.y0), MMToKTVFUnit(mm.x1),
                 MMToKTVFUnit(mm.y1)};
  const long rc = ParseChapter(chapter);
  if (rc != 0) return rc;
  __EKHTMLPAGEDATA* data = m_pBaseBook->chapters[static_cast<size_t>(chapter - 1)]->pageData.get();
  // A chapter without page data counts as success and leaves pageCount as the caller set it.
  if (!data) return EKR_OK;
  CEKTimeCounter layoutTime;
  m_pLayout->ReleaseChapter(chapter, true);
  if (pageCount) {
    m_pLayout->SetMeasureOnly(true);
    *pageCount = m_pLayout->CalcFixedLayoutData(data, chapter, 0, 0, -1);
    // What the measuring pass produced is released before the mode is switched back, so a real
    // layout does not start from it.
    m_pLayout->ReleaseChapter(chapter, true);
    m_pLayout->SetMeasureOnly(false);
  } else {
    m_pLayout->CalcFixedLayoutData(data, chapter, 0, 1, -1);
  }
  AddTime(2, layoutTime.GetTime());
  return EKR_OK;
}

long CEPKBook::ParseChapter(long chapter) {
  if (m_lState != EK_BOOK_OPEN || !m_pBaseBook || !m_pLayout) return EKR_EPKBOOK_SIZENOTOPEN;
  if (chapter < 1 || chapter > m_pBaseBook->GetChapterCount()) return EKR_INVALIDARG;
  CEKTimeCounter parseTime;
  const long rc = m_pBaseBook->ParseChapter(chapter);
  AddTime(1, parseTime.GetTime());
  return rc != 0 ? DKSiteCode(rc, EKR_EPKBOOK_CHAPTERPARSE) : EKR_OK;
}

// Answers 1 while there is more to lay out and 0 when the chapter has ended or was not started, so
// it can drive a loop; it is not an error code. On the early exits pageCount is left alone.
long CEPKBook::ContinueLayoutChapter(long chapter, long stopPage, long stopIndex,
                                     long& pageCount) {
  if (!m_pLayout) return 0;
  if (!m_pLayout->IsParseStarted(chapter) && !m_pLayout->IsParseEnded(chapter)) return 0;
  CEKTimeCounter layoutTime;
  pageCount = m_pLayout->CalcFixedLayoutData(nullptr, chapter, 0, stopPage, stopIndex);
  AddTime(2, layoutTime.GetTime());
  return m_pLayout->IsParseEnded(chapter) ? 0 : 1;
}

void CEPKBook::SetMeasuring(bool on) {
  if (m_pLayout) m_pLayout->SetMeasureOnly(on);
}

// Carries a started layout to its end in measuring mode, passing no page data, and then releases
// it. False means there is nothing to carry on from, and count is then untouched.
bool CEPKBook::CountChapterOn(long chapter, long& count) {
  if (m_lState != EK_BOOK_OPEN || !m_pLayout) return false;
  const __EKPIECEPAGEMAPDATA* map = m_pLayout->GetPageMap(chapter);
  if (!map || (!map->finished && !m_pLayout->IsParseStarted(chapter))) return false;
  CEKTimeCounter layoutTime;
  m_pLayout->SetMeasureOnly(true);
  count = m_pLayout->CalcFixedLayoutData(nullptr, chapter, 0, 0, 0);
  m_pLayout->ReleaseChapter(chapter, true);
  m_pLayout->SetMeasureOnly(false);
  AddTime(2, layoutTime.GetTime());
  return true;
}

void CEPKBook::ReleaseChapterParseData(long chapter) {
  if (m_pBaseBook) m_pBaseBook->ReleaseChapter(chapter);
}

long CEPKBook::GenerateChapterInfo() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (!m_hLock || lock.Failed()) return DKR_LOCK_FAILED;
  return GenerateChapterInfoLocked();
}

// Measures once per opened book and keeps the sum. A chapter whose size cannot be read is passed
// over: 300, unreadable, 500 gives a total of 800. It fails only when the total is still 0.
long CEPKBook::GenerateChapterInfoLocked() {
  if (m_lState != EK_BOOK_OPEN || !m_pBaseBook || m_chapters.empty())
    return EKR_EPKBOOK_SIZENOTOPEN;
  if (m_lTotalChapterSize == 0) {
    for (size_t i = 0; i < m_chapters.size(); ++i) {
      long size = 0;
      if (m_pBaseBook->GetPageFileSize(static_cast<long>(i + 1), size) != 0) continue;
      m_chapters[i]->SetFileSize(size);
      // Sizes come from the zip directory: a sum past LONG_MAX is no book we can read.
      if (size > 0 && m_lTotalChapterSize <= LONG_MAX - size) m_lTotalChapterSize += size;
    }
  }
  if (m_lTotalChapterSize > 0) return EKR_OK;
  return EKR_EPKBOOK_SIZEZERO;
}

// Divides by the size of one document unit in millimetres: at a unit of 0.1, 90 mm becomes about
// 900. A unit that is not positive is replaced by 0.1, which avoids a division by zero.
double CEPKBook::MMToKTVFUnit(double mm) const {
  const float unit = m_pDoc ? m_pDoc->GetDocUnit() : 0.1f;
  return unit > 0 ? mm / unit : mm / 0.1;
}

// A number that is no chapter gets the cache shared by the whole book, so callers always have a
// record to work with.
__EKCHAPTERCACHDATA& CEPKBook::GetChapterCache(long chapter) {
  if (chapter >= 1 && chapter <= static_cast<long>(m_chapterCaches.size()))
    return m_chapterCaches[static_cast<size_t>(chapter - 1)];
  return m_bookCache;
}

void CEPKBook::AddTime(int which, double ms) {
  if (!m_pTimeCounter) return;
  switch (which) {
    case 0: m_timeRecord.open += ms; break;
    case 1: m_timeRecord.parse += ms; break;
    case 2: m_timeRecord.layout += ms; break;
    case 3: m_timeRecord.build += ms; break;
    default: break;
  }
}

// ---- Shared resources

void CEPKBook::AddImageTmpFile(const wchar_t* path, long imageId) {
  if (!path || !m_pBaseBook) return;
  const CUnicodeString key(path);
  // Each package file is extracted once and shared by all image ids that name it. A failed
  // extraction is not recorded, so the next call tries again.
  auto found = m_extracted.find(key);
  if (found == m_extracted.end()) {
    const wchar_t* file = nullptr;
    if (m_pBaseBook->ExtractFile(path, file) != 0 || !file) return;
    found = m_extracted.emplace(key, CUnicodeString(file)).first;
  }
  __EKTMPIMAGEDATA& image = m_images[imageId];
  // The size belongs to the file, so it is reset when the id now stands for another one and kept
  // when the path is the same.
  if (image.path != found->second) {
    image.path = found->second;
    image.width = image.height = 0;
  }
}

__EKTMPIMAGEDATA* CEPKBook::FindImage(long imageId) {
  auto found = m_images.find(imageId);
  return found == m_images.end() ? nullptr : &found->second;
}

CXPLFont* CEPKBook::FindFontById(long id) const {
  auto found = m_fontsById.find(id);
  return found == m_fontsById.end() ? nullptr : found->second;
}

// Answers the document font for a variant or a plain face name, adding it on first use. A
// variant's family overrides the name passed in. Weight and style are part of the key, so bold and
// regular of one face are separate fonts; without style information they count as 400 and 1.
CXPLFont* CEPKBook::FindOrAddFontInPackage(long& id, const __EKCSSFONTITEM* variant,
                                           const wchar_t* name, const __EKCSSSTYLE* style) {
  id = 0;
  if (variant) name = variant->family;
  if (!name || !*name) return nullptr;
  __EKEXTFONTKEY key;
  key.fontId = variant ? variant->id : 0;
  key.faceName = name;
  key.weight = style && style->font ? style->font->weight : 400;
  key.style = style && style->font ? style->font->style : 1;
  // The search uses the caller's text directly; the copy is made only when an entry has to be
  // added.
  auto found = m_packageFonts.find(key);
  if (found != m_packageFonts.end()) {
    id = found->second.first;
    return found->second.second;
  }
  // The key keeps its own copy of the face: a family name may go with its style sheet.
  std::unique_ptr<wchar_t[]> copy = CopyText(name);
  if (!copy) return nullptr;
  key.faceName = copy.get();
  m_packageFontNames.push_back(std::move(copy));
  std::pair<long, CXPLFont*>& entry = m_packageFonts[key];

  CXPLDocument* doc = GetDocument();
  CXPLResourceEditor* resources = doc ? ResourceEditorOf(doc->GetResourceCollection()) : nullptr;
  IXEKBaseUnit* unit = resources ? resources->AddBaseUnit(XEK_UNIT_FONT) : nullptr;
  auto* font = unit ? dynamic_cast<CXPLFont*>(unit) : nullptr;
  if (!font) return nullptr;
  entry.first = m_pBaseBook ? m_pBaseBook->GenerateID() : 0;
  entry.second = font;
  if (auto* editor = dynamic_cast<IXEKFontEditor*>(font->GetEditorObj())) {
    if (variant && variant->hasFiles && !variant->files.empty() && variant->files.front() &&
        m_pBaseBook) {
      // The font's bytes reach the engine only through its own checked font readers.
      __DKFILEINFO* data = m_pBaseBook->GetFileInfo(variant->files.front()->href.GetBuffer());
      if (data) {
        // Embedding is forced only if the editor accepted the data; otherwise the font is left
        // with its name, weight and slant.
        if (editor->SetEmbeddedFontData(*data) == 0) editor->SetForceEmbedded(true);
        CEKBaseBook::ReleaseFileInfo(data);
      }
    }
    editor->SetFamilyName(key.faceName);
    editor->SetFontName(key.faceName);
    editor->SetWeight(static_cast<int>(key.weight));
    if (key.style == 2 || key.style == 3) editor->SetItalic(-1);
  }
  m_fontsById[entry.first] = font;
  id = entry.first;
  return font;
}

// Gives one shared draw parameter per colour, created on first use. Kinds other than default and
// RGB have no fill and give null.
CXPLDrawParam* CEPKBook::GetTextDrawParam(const __EKCOLORINFO& color) {
  if (color.kind != EK_COLOR_DEFAULT && color.kind != EK_COLOR_RGB) return nullptr;
  __EKCOLORINFO key = color;
  if (key.kind == EK_COLOR_DEFAULT) {
    // The default colour is opaque black. Its channels are set in the key so that leftover values
    // in the record do not create several entries for it.
    key.alpha = 255;
    key.red = key.green = key.blue = 0;
  }
  auto found = m_drawParams.find(key);
  if (found != m_drawParams.end()) return found->second;
  CXPLDocument* doc = GetDocument();
  CXPLResourceEditor* resources = doc ? ResourceEditorOf(doc->GetResourceCollection()) : nullptr;
  IXEKBaseUnit* unit = resources ? resources->AddBaseUnit(XEK_UNIT_DRAWPARAM) : nullptr;
  auto* param = unit ? dynamic_cast<CXPLDrawParam*>(unit) : nullptr;
  auto* editor = param ? dynamic_cast<IXEKDrawParamEditor*>(param->GetEditorObj()) : nullptr;
  if (!editor) return nullptr;
  __DK_ARGBCOLOR argb;
  argb.alpha = key.alpha;
  argb.red = key.red;
  argb.green = key.green;
  argb.blue = key.blue;
  if (editor->SetFillColor(argb) != 0) return nullptr;
  // Stored only after the fill colour has been accepted, so a failed attempt is not found by later
  // calls.
  m_drawParams[key] = param;
  return param;
}
