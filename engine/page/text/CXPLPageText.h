// CXPLPageText: a fixed-layout page as text and content lists for a reader: the page's text
// in stream order or in reading rows inside a box, linked lists of text, run, path and image
// records, the public enumerators, the fonts its text uses, and a text search answering each
// match with its boxes on the page and optional surrounding text.
//
// One object serves one page (borrowed) and owns what it hands out (text lists, search
// results) until the next call of the same kind or FreeAllTempData. The page's lock guards
// those stores; the text walks themselves take no lock (their callers keep the page still).
// A page keeps one of its own behind its IXEKPage (XPLTextStartHook makes it), so a client
// asks the page and the page frees what it handed out; tools and the structure use one
// directly.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLResource.h"
#include "engine/page/device/XPLPageResult.h"
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/CXEKEnumerators.h"
#include "engine/page/units/IXEKPage.h"
#include "engine/page/units/XEKDistillTypes.h"

#include <memory>
#include <string>
#include <vector>

class CXPLPage;
class CXPLGREnumerator;

/// Rows of units; the caller owns them.
using CTextRows = std::vector<std::vector<std::unique_ptr<CTextUnit>>>;

struct __XEK_TEXTNODE {
  __XEK_TEXTINFO info;
  __XEK_TEXTNODE* next = nullptr;
};
struct __XEK_TEXTCODENODE {
  __XEK_TEXTCODEINFO info;
  std::vector<double> ends;  // the node's own copy; info.ends points here
  __XEK_TEXTCODENODE* next = nullptr;
};
struct __XEK_PATHNODE {
  __XEK_PATHINFO info;
  __XEK_PATHNODE* next = nullptr;
};
struct __XEK_IMAGENODE {
  __XEK_IMAGEINFO info;
  __XEK_IMAGENODE* next = nullptr;
};

struct __XEK_SEARCHOPTION {
  const wchar_t* text = nullptr;
  bool matchCase = false;
  bool foldChinese = false;
  bool wholeWord = false;  // only when the text is letters and digits alone
  bool splitWords = false;
  int contextLength = -1;  // characters each side; negative: none
};

struct __XEK_SEARCHRESULT {
  __DK_BOX* boxes = nullptr;
  unsigned int boxCount = 0;
  wchar_t* context = nullptr;  // zero-terminated; null without context
  int matchOffset = 0;
  int matchLength = 0;
};

/// One search match: its boxes on the page and, when asked for, its surrounding text.
struct XPLTextMatch {
  std::vector<__DK_BOX> boxes;
  std::wstring context;
  bool hasContext = false;
  int offset = 0;  // of the match inside the context
  int length = 0;
};

// FindTextInPage answers only XEK_FIND_FOUND, XEK_FIND_NONE and XEK_FIND_FAILED (IXEKPage.h).

class CXPLPageText {
 public:
  explicit CXPLPageText(CXPLPage* page) : m_pPage(page) {}
  ~CXPLPageText();
  CXPLPageText(const CXPLPageText&) = delete;
  CXPLPageText& operator=(const CXPLPageText&) = delete;

  /// Stream order with rows; rows (cleared first) receive the units when given. 0, or
  /// DKR_OUTOFMEMORY.
  static long GetPageRawText(CXPLPage* page, std::wstring& out, bool newLines, CTextRows* rows);
  /// Reading rows of the text inside box (touching counts). 0, or DKR_OUTOFMEMORY.
  static long GetPageRectText(CXPLPage* page, std::wstring& out, const __DK_BOX& box,
                              bool newLines, CTextRows* rows);

  /// The page's text kept by the page; length counts the terminating zero. DKR_INVALIDARG
  /// for another type, DKR_OUTOFMEMORY without memory.
  long GetPageTextContent(const wchar_t*& text, int& length, bool newLines,
                          XEK_TEXT_SELECTION_TYPE type);

  long GetPageTextContentStream(__XEK_TEXTNODE*& head);
  long GetPageTextCodeContentStream(__XEK_TEXTCODENODE*& head);
  long GetPagePathContentStream(__XEK_PATHNODE*& head);
  long GetPageImageContentStream(__XEK_IMAGENODE*& head);

  // Enumerators belong to the caller until their Free.
  IXEKTextEnumerator* GetPageTextContentEnumerator();
  IXEKPathEnumerator* GetPagePathContentEnumerator();
  IXEKImageEnumerator* GetPageImageContentEnumerator();
  IXEKGraphicRefEnumerator* GetPageGraphicRefEnumerator(int type);
  IXEKGraphicRefEnumerator* GetPageAnnotEnumerator();
  IXEKGraphicRefEnumerator* GetPageCustomObjectEnumerator();
  static void FreePageTextContentEnumerator(IXEKTextEnumerator* e) { delete e; }
  static void FreePagePathContentEnumerator(IXEKPathEnumerator* e) { delete e; }
  static void FreePageImageContentEnumerator(IXEKImageEnumerator* e) { delete e; }
  static void FreePageGraphicRefEnumerator(IXEKGraphicRefEnumerator* e) { delete e; }

  /// The font list of the page's own resource parts (level 2): the parts in list order, the
  /// fonts of each by ascending id, with the face the font engine draws each font that is not
  /// embedded with. A new array for FreePageFontInfo (null with count 0 when the parts hold
  /// no font); 0, DKR_OUTOFMEMORY or DKR_LOCK_FAILED. A page that names no resource part of
  /// its own answers 0 and leaves the outputs as they were.
  long GetPageFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned int& count);
  /// Frees both strings of every entry and the array; nothing for null or a count of 0.
  static void FreePageFontInfo(__XEK_DOCFONTINFO* fonts, unsigned int count);

  /// XEK_FIND_FOUND with the results (kept until the next search), XEK_FIND_NONE, or
  /// XEK_FIND_FAILED.
  long FindTextInPage(const __XEK_SEARCHOPTION& option, __XEK_SEARCHRESULT*& results,
                      unsigned int& count);
  void FreeFindTextResult();
  void FreeAllTempData();
  /// The search over rows of units as raw text builds them (their texts joined in order):
  /// XEK_FIND_FOUND with the matches, XEK_FIND_NONE, or XEK_FIND_FAILED.
  static long SearchRows(const CTextRows& rows, const __XEK_SEARCHOPTION& option,
                         std::vector<XPLTextMatch>& found);

 private:
  /// The page's reference walk for a unit type at the measured level; null without content.
  static std::unique_ptr<CXPLGREnumerator> PageWalk(CXPLPage* page, int type);
  void FreeTextNodes();
  void FreeTextCodeNodes();
  void FreePathNodes();
  void FreeImageNodes();

  CXPLPage* m_pPage;
  __XEK_TEXTNODE* m_pTextNodes = nullptr;
  __XEK_TEXTCODENODE* m_pTextCodeNodes = nullptr;
  __XEK_PATHNODE* m_pPathNodes = nullptr;
  __XEK_IMAGENODE* m_pImageNodes = nullptr;
  std::vector<__XEK_SEARCHRESULT> m_results;
};
