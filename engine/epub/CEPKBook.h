// CEPKBook: one EPUB file as the reader opens it. Open makes an in-memory KTVF file with one
// empty document, reads the package through the base book, and makes the layout driver, the
// outline and one chapter object per spine entry; chapters lay out and build their pages into
// the document only when asked. The book keeps the reader's layout settings and the tables that
// let every page share document resources: fonts, text draw parameters, extracted images.
//
// Locking: one reader-writer lock guards the book and its chapters. Public operations that
// change state take it for writing, GetCover for reading; the chapters take the same lock for
// their operations and then call the book's unlocked helpers below (ParseAndLayoutChapter, ...),
// which the layout callbacks reach as well. The lock is never taken twice on one thread.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"
#include "engine/epub/EKLayoutRecords.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EKResult.h"
#include "engine/epub/IEPKBook.h"

#include <map>
#include <memory>
#include <vector>

class CEKBaseBook;
class CEKLayoutProcessor;
class CEKOutline;
class CEPKCallBack;
class CEPKChapter;
class CXEKEPubHelper;
class CXPLDocument;
class CXPLDrawParam;
class CXPLFont;
class IXEKDoc;
class IXEKKTVFFile;
struct __EKCSSFONTITEM;
struct __EKCSSSTYLE;

/// An image a page shows: its extracted file and its pixel size (0 until measured).
struct __EKTMPIMAGEDATA {
  CUnicodeString path;
  long width = 0;
  long height = 0;
};

/// Book states.
enum : long { EK_BOOK_CLOSED = 0, EK_BOOK_FAILING = 1, EK_BOOK_OPEN = 2 };

class CEPKBook : public IEPKBook {
 public:
  /// path is copied; nothing is opened yet.
  explicit CEPKBook(const wchar_t* path);
  ~CEPKBook() override;
  CEPKBook(const CEPKBook&) = delete;
  CEPKBook& operator=(const CEPKBook&) = delete;

  // --- IEPKBook ---
  long Open(long* status = nullptr) override;
  long GetChapterCount() override;
  CEPKChapter* GetChapter(long chapter) override;
  const __EKBOOKINFO* GetBookInfo() override;
  CEKOutline* GetOutline() override;
  long GetCover(__DKFILEINFO*& cover, long& coverPage) override;
  void ReleaseCoverFileInfo(__DKFILEINFO*& cover) override;
  long GetChapterNumFromActionURL(const wchar_t* url, long& chapter) override;
  float GetXEKPageUnit() override;
  long SetDefaultLayoutParam(const __EKLAYOUTPARAM* param) override;
  long SetLayoutZoom(double zoom, bool relative) override;
  long SetLayoutScreen(int direction, const __DK_BOX* box, const __EKMARGIN* margin) override;
  long UseCustompParagraphStyle(const __EKPARAGRAPHSTYLE* style) override;
  long UseCustomFonts(const __EKFONTFORCHARSET* fonts, unsigned count) override;
  long UseCustomFrontColor(const __DK_ARGBCOLOR* color) override;
  long ClearAllChapters(bool keepParseData) override;
  long OpenForTimeTest() override;
  const __EKTIMERECORD* GetTimeRecord() override { return &m_timeRecord; }

  // --- For chapters and the layout callbacks; the caller holds the lock. ---
  long GetState() const { return m_lState; }
  /// The lock handle chapters take (null when it could not be made: refuse then).
  DK_RWLOCK_HANDLE GetLock() const { return m_hLock; }
  IXEKKTVFFile* GetFile() const { return m_pFile; }
  IXEKDoc* GetDoc() const { return m_pDoc; }
  CXPLDocument* GetDocument() const;
  CXEKEPubHelper* GetConverter() const { return m_pConverter; }
  CEKBaseBook* GetBaseBook() const { return m_params.baseBook; }
  CEKLayoutProcessor* GetLayoutProcessor() const { return m_pLayout.get(); }
  __EKLAYOUTPARAMFORBOOK& GetBookParams() { return m_params; }
  const __EKLAYOUTPARAM& GetLayoutParam() const { return m_params.param; }
  /// The reader's text colour (kind 2 when set).
  const __EKCOLORINFO& GetCustomTextColor() const { return m_params.textColor; }
  unsigned GetKeepPageCount() const { return m_params.param.keepPageCount; }

  /// Lays chapter n out from its start: about one page, or (pageCount given) the whole chapter
  /// measured without delivering anything, its page count stored. box gets the page box in
  /// document units.
  long ParseAndLayoutChapter(long chapter, __DK_BOX& box, long* pageCount);
  /// Parses chapter n's content as ParseAndLayoutChapter does first, laying nothing out; a
  /// chapter parsed already is left as it is.
  long ParseChapter(long chapter);
  /// Layouts from now on measure only (deliver nothing) until switched off.
  void SetMeasuring(bool on);
  /// Measures a chapter whose layout is under way on to its end without delivering anything;
  /// count gets its page count. False (nothing changed) when the chapter has no layout to go
  /// on from.
  bool CountChapterOn(long chapter, long& count);
  /// Lays out more of a chapter in progress; pageCount gets the pages known. 1 while the chapter
  /// is not finished, 0 when it is.
  long ContinueLayoutChapter(long chapter, long stopPage, long stopIndex, long& pageCount);
  void ReleaseChapterParseData(long chapter);
  /// Chapter file sizes and their total, computed once; takes the lock (write).
  long GenerateChapterInfo();
  /// The same without the lock, for a caller that holds it.
  long GenerateChapterInfoLocked();
  long GetTotalChapterSize() const { return m_lTotalChapterSize; }
  double MMToKTVFUnit(double mm) const;
  /// Registers the package image under the id, extracting the entry once per open.
  void AddImageTmpFile(const wchar_t* path, long imageId);
  /// The image of an id, or null.
  __EKTMPIMAGEDATA* FindImage(long imageId);
  /// The font unit of a variant or face (weight and slant from the style), added to the
  /// document once per key; null and id 0 when none.
  CXPLFont* FindOrAddFontInPackage(long& id, const __EKCSSFONTITEM* variant, const wchar_t* name,
                                   const __EKCSSSTYLE* style);
  /// A font unit by the id FindOrAddFontInPackage gave; null when unknown.
  CXPLFont* FindFontById(long id) const;
  /// Generic family names (any case) become the faces configured for the charset, in place.
  void PreProcessFontNames(const wchar_t** names, unsigned count, int charset) const;
  /// The shared fill draw parameter of a text colour (kind 1 opaque black, 2 the colour), made
  /// in the document's resources on first use; null for kind 0 or on failure.
  CXPLDrawParam* GetTextDrawParam(const __EKCOLORINFO& color);
  /// A chapter's cache (1..count), else the book's own.
  __EKCHAPTERCACHDATA& GetChapterCache(long chapter);
  void ClearChapterCache(long chapter) { GetChapterCache(chapter).Clear(); }

  /// The style-font cache: (style id, charset) → (id, font).
  typedef std::map<__EKSTYLEFONTCACHKEY, std::pair<long, CXPLFont*>, EKCompareStyleFontKey>
      StyleFontCache;
  StyleFontCache& GetStyleFontCache() { return m_styleFonts; }
  /// The reader's fonts per charset (UseCustomFonts).
  const std::vector<__EKFONTFORCHARSET>& GetCustomFonts() const { return m_customFonts; }
  /// The configured face of a generic family for a charset, or null.
  const wchar_t* GetGenericFace(long kind, int charset) const;
  /// The layout parameters' default face for a language charset (EK_CHARSET_JAPANESE,
  /// _KOREAN, _TRADITIONAL), or null.
  const wchar_t* GetLanguageFace(int charset) const;
  /// Package entries extracted so far.
  size_t ExtractedFileCount() const { return m_extracted.size(); }
  /// Adds ms to one of the time record's sums (0 open, 1 parse, 2 layout, 3 build) when timing.
  void AddTime(int which, double ms);
  bool IsTiming() const { return m_pTimeCounter != nullptr; }

 private:
  long DoOpen();
  void Close();
  long ReplaceFontSettings(const __EKFONTFORCHARSET* fonts, unsigned count, bool updateDoc);
  void SetDocDefaultFont();
  void RebuildGenericFaces(bool updateDoc);

  struct ColorLess {
    bool operator()(const __EKCOLORINFO& a, const __EKCOLORINFO& b) const;
  };
  struct FontCharsetLess {
    bool operator()(const __EKFONTFORCHARSET& a, const __EKFONTFORCHARSET& b) const;
  };

  CUnicodeString m_strPath;
  __EKLAYOUTPARAMFORBOOK m_params;
  std::map<__EKFONTFORCHARSET, CUnicodeString, FontCharsetLess> m_genericFaces;
  std::unique_ptr<CEKLayoutProcessor> m_pLayout;
  long m_lState = EK_BOOK_CLOSED;
  DK_RWLOCK_HANDLE m_hLock = nullptr;
  IXEKKTVFFile* m_pFile = nullptr;  // XEK_DestroyKTVFFile
  IXEKDoc* m_pDoc = nullptr;        // the file's
  CXEKEPubHelper* m_pConverter = nullptr;  // XEK_DestroyEPubHelper
  std::unique_ptr<CEKOutline> m_pOutline;
  std::vector<std::unique_ptr<CEPKChapter>> m_chapters;
  long m_lTotalChapterSize = 0;
  std::map<long, CXPLFont*> m_fontsById;
  std::map<__EKEXTFONTKEY, std::pair<long, CXPLFont*>, EKCompareExtFontKey> m_packageFonts;
  std::vector<std::unique_ptr<wchar_t[]>> m_packageFontNames;  // the keys' faces
  StyleFontCache m_styleFonts;
  std::map<__EKCOLORINFO, CXPLDrawParam*, ColorLess> m_drawParams;
  std::map<CUnicodeString, CUnicodeString, CompareWString> m_extracted;
  std::map<long, __EKTMPIMAGEDATA> m_images;
  __EKCHAPTERCACHDATA m_bookCache;
  std::vector<__EKCHAPTERCACHDATA> m_chapterCaches;
  __EKTIMERECORD m_timeRecord;
  std::unique_ptr<CEKTimeCounter> m_pTimeCounter;

  // The layout parameters' font list and the reader's custom fonts, with their own names.
  std::vector<__EKFONTFORCHARSET> m_layoutFonts;
  std::vector<std::unique_ptr<wchar_t[]>> m_layoutFontNames;
  std::vector<__EKFONTFORCHARSET> m_customFonts;
  std::vector<std::unique_ptr<wchar_t[]>> m_customFontNames;
  std::unique_ptr<CEKBaseBook> m_pBaseBook;     // m_params.baseBook
  std::unique_ptr<CEPKCallBack> m_pCallBack;    // m_params.callback
};
