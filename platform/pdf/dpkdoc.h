// The PDF engine's document and page interfaces: open (with a password), page boxes,
// rendering into the kit's 32-bit buffers, structured text (selection, runs, search) and the
// outline. Page space is the page as it is shown, y upwards: PDF user space turned by the
// page's /Rotate, its bottom-left corner kept where the box has it, so an unrotated page's page
// space is its user space. Boxes, renders, text and annotations all speak it; MuPDF's types
// stay inside platform/pdf.
//
// Threads: any thread may call any document; each call takes the document's own lock, so the
// outline thread, the drawing threads and the main thread are serialised per document. Pages
// come from a small cache and stay valid while held (GetPage ... ReleasePage).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/dpk.h"

class IDPKAnnotList;  // platform/pdf/dpkannot.h

/// Document, page and answer codes besides the documented 1 / -1.
enum : long {
  DPKR_OK = 1,
  DPKR_FAILED = 0,
  DPKR_DRAWN = -1,
  DPKR_NEEDS_PASSWORD = 3,  // an encrypted document the password given does not open
  DPKR_ABORTED = 4,         // a render stopped by AbortRender: the bitmap holds part of it
};

enum DPK_FILEOPENMODE_TYPE { DPK_FILEOPENMODE_READ = 0, DPK_FILEOPENMODE_READWRITE = 1 };
enum DPK_PAGEBOX_TYPE { DPK_PAGEBOX_MEDIA = 0, DPK_PAGEBOX_CROP = 1 };
enum DPK_TEXTCONTENT_MODE { DPK_TEXT_LINES = 1, DPK_TEXT_CHARS = 2 };

/// The file-operation callback the kit gives the engine for writing a book back.
class IDPKCBFileOP {
 public:
  virtual long AddRef() = 0;
  virtual long Release() = 0;
  virtual int64_t GetFileLength() = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  virtual void Close() = 0;
  virtual int IsLocalFile() = 0;
  virtual int ChangeMode(DPK_FILEOPENMODE_TYPE mode) = 0;
  virtual int64_t GetCurPdfDataPos() = 0;
  virtual void BeginWriteStream() = 0;
  virtual size_t WriteStream(const void* buffer, size_t count) = 0;
  virtual void EndWriteStream() = 0;
  virtual ~IDPKCBFileOP() = default;
};

struct __DK_POS_D {
  double x = 0, y = 0;
};

/// A 32-bit pixel buffer to draw into: blue, green, red, ignored (kept opaque).
struct __DK_BITMAPINFO {
  int lWidth = 0;
  int lHeight = 0;
  int nPixelFormat = 1;  // 1: four bytes a pixel
  int lStride = 0;       // bytes a row, width x 4
  int nDPI = 72;
  uint8_t* pbyData = nullptr;
};

/// One render: the page area (page space) drawn at the zoom into the bitmap's top-left.
struct __DK_RENDERINFO {
  int nPageNum = 0;
  int nReserved = 1;
  __DK_BITMAPINFO* pBitmap = nullptr;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double dZoomX = 1, dZoomY = 1;
  int nUnused[6] = {0, 0, 0, 0, 0, 0};
  int nOptions = 0;
  double dTextGamma = 1.0;
};

/// Integer rectangle of a text answer: top is the upper edge (the larger y).
struct __DPK_RECT {
  int left = 0, top = 0, right = 0, bottom = 0;
};

/// A double box in page space: top is the upper edge (the larger y).
struct __DPK_BOX {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct __DPKCHARINFO {
  uint32_t code = 0;
  __DPK_BOX box;
};

/// One line of text as it stands on the page.
struct __DPKTEXTINFO {
  std::wstring text;
  double y = 0;  // the line's vertical middle, page space
  std::vector<__DPKCHARINFO> chars;
};

struct __DPK_SEARCHOPTION {
  const wchar_t* pText = nullptr;
  bool bMatchCase = false;
  bool bWholeWord = false;
  bool bBackward = false;
  int nContextLength = 20;
  int nReserved = 0;
};

struct __DPK_SEARCHRESULT {
  std::vector<__DPK_BOX> rects;  // one per line the hit covers
  std::wstring context;
  int nMatchStart = 0;
  int nMatchLength = 0;
};

struct __DPKOUTLINEITEMINFO {
  uint16_t index = 0;
  std::wstring title;
  bool hasChild = false;
};

class IDPKPageDistiller {
 public:
  virtual ~IDPKPageDistiller() = default;
  /// 1 when a character's box holds the page point.
  virtual long CheckPointOnText(double x, double y) = 0;
};

class IDPKPage {
 public:
  virtual ~IDPKPage() = default;
  /// Fills x0, y0, x1, y1 of the media (0) or crop (1) box; 1 = filled.
  virtual long GetPageBBox(int type, double box[4]) = 0;
  /// The page's text distiller (owned by the page), or null.
  virtual IDPKPageDistiller* GetPageDistiller() = 0;
  /// The text between two page points: per line (mode 1) or per character (mode 2) rectangles
  /// and the text. 1 = done; 0 when nothing lies between them.
  virtual long GetTextContentEx(__DK_POS_D start, __DK_POS_D end, int mode, bool wholeChars,
                                std::vector<__DPK_RECT>* rects, std::wstring* text) = 0;
  /// Every line of the page in reading order; non-zero = there are runs.
  virtual long GetPageTextContentStream(std::vector<__DPKTEXTINFO>* runs, int flags) = 0;
  /// The hits of the option's text on the page in reading order; 1 = done (maybe no hits).
  virtual long FindTextInPage(const __DPK_SEARCHOPTION& option,
                              std::vector<__DPK_SEARCHRESULT>* results) = 0;
  /// The page's annotations (owned by the page, read again at each call), or null when the
  /// page has no annotation array.
  virtual IDPKAnnotList* GetAnnotList() { return nullptr; }
  /// As GetAnnotList, making an empty array when the page has none.
  virtual IDPKAnnotList* CreateAnnotList() { return nullptr; }
};

/// A document's outline; index 0 is the root, items are numbered in document order.
class IDPKOutline {
 public:
  virtual ~IDPKOutline() = default;
  /// The number of items below the root.
  virtual long GetOutlineOpenCount() = 0;
  /// The first child (0) or next sibling (1) of the item at `index`; 1 = found.
  virtual long GetOutlineNextItemInfo(uint16_t index, __DPKOUTLINEITEMINFO* item, int how) = 0;
  /// The item's target page from 1, or 0 when it points nowhere in the document.
  virtual long GetOutlineDestPageNum(uint16_t index) = 0;
};

class IDPKDoc {
 public:
  virtual ~IDPKDoc() = default;
  /// 1 opened; DPKR_NEEDS_PASSWORD when the document is encrypted and the password (none
  /// counts as the empty one) is not one of its passwords; 0 for anything else that fails.
  /// The password bytes (UTF-8, `length` of them) are used once and not kept.
  virtual long OpenDoc(const wchar_t* path, const char* password, size_t length) = 0;
  virtual long IsEncryptPDF() = 0;
  virtual long GetPageCount() = 0;
  virtual void SetPageCacheCapacity(int capacity) = 0;
  /// The registered face used for a charset when a document names a face without embedding
  /// it and the face table does not hold it.
  virtual void SetDefaultFontFaceName(const wchar_t* face, int charset) = 0;
  /// 1 with the title and author (either may be empty).
  virtual long GetDocMetaData(std::wstring* title, std::wstring* author) = 0;
  /// Page n (from 1) held until ReleasePage, or null.
  virtual IDPKPage* GetPage(int n) = 0;
  virtual void ReleasePage(IDPKPage* page, bool dropNow) = 0;
  /// -1 = drawn. Refuses (0) a bitmap past the pixel caps or an area with no extent;
  /// DPKR_ABORTED when AbortRender stopped it.
  virtual long RenderPage(const __DK_RENDERINFO& info, void* dependency) = 0;
  /// From any thread: stops the renders in progress (a page of millions of operators draws
  /// for tens of seconds, and closing the book waits for it). Renders started afterwards
  /// draw as usual.
  virtual void AbortRender() {}
  /// Whether a render is in progress (for a caller that waits to abort it).
  virtual bool IsRendering() { return false; }
  /// The outline (owned by the document), or null when the document has none.
  virtual IDPKOutline* GetOutline() = 0;
  virtual void CloseDoc() = 0;
  /// Appends the changes to the opened file as an incremental update (written beside the
  /// file and renamed over it). 1 = saved or nothing changed; 0 for an encrypted document,
  /// one opened from memory, or a failed write (the file then stays as it was).
  virtual long SaveChange(bool incremental) {
    (void)incremental;
    return DPKR_FAILED;
  }
  /// Whether renders leave out the annotation kinds the kit draws itself (text, popup,
  /// highlight, underline, strike-out, ink). The annotations and their flags stay as they are.
  virtual void SetKitAnnotsHidden(bool hidden) { (void)hidden; }
};

/// Holds page n of a document for the guard's life (GetPage ... ReleasePage). get() is null
/// without a document or when the page does not load.
class DPKHeldPage {
 public:
  DPKHeldPage(IDPKDoc* doc, int n)
      : doc_(doc), page_(doc && n >= 1 ? doc->GetPage(n) : nullptr) {}
  ~DPKHeldPage() {
    if (page_) doc_->ReleasePage(page_, false);
  }
  DPKHeldPage(const DPKHeldPage&) = delete;
  DPKHeldPage& operator=(const DPKHeldPage&) = delete;
  IDPKPage* get() const { return page_; }

 private:
  IDPKDoc* doc_;
  IDPKPage* page_;
};

extern "C" {
/// A new empty document in *doc, or 10 (and null) while the engine is stopped.
long DPK_CreateDoc(IDPKDoc** doc);
/// Frees the document and clears the pointer.
void DPK_DestroyDoc(IDPKDoc** doc);
}

/// Caps on one render's bitmap: no side past `side` pixels, no more than `total` pixels.
void DPKSetPixelLimits(int side, int64_t total);
void DPKGetPixelLimits(int* side, int64_t* total);
/// Whether a bitmap of width x height lies within the caps (multiplication checked).
bool DPKPixelsAllowed(int64_t width, int64_t height);

/// Opens a document held in memory (the bytes are copied), as OpenDoc does a file; for tools
/// and the fuzz target.
long DPKOpenDocBytes(IDPKDoc* doc, const uint8_t* data, size_t size);

/// UTF-8 as 4-byte characters (invalid sequences become U+FFFD).
std::wstring DPKWideFromUtf8(const char* text);
