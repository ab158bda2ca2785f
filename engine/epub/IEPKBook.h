// IEPKBook: what the reader sees of one EPUB file made by EPK_CreateFile. Opening builds an
// in-memory KTVF document with one empty document into which chapters lay their pages out; the
// book keeps the reader's layout settings, which reach only chapters laid out afterwards (follow
// a change with ClearAllChapters).
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKColor.h"
#include "engine/base/DKFile.h"
#include "engine/epub/EKLayoutParam.h"

class CEKOutline;
class CEPKChapter;
struct __EKBOOKINFO;
struct __EKFONTFORCHARSET;

/// Milliseconds the book spent, summed since OpenForTimeTest.
struct __EKTIMERECORD {
  double open = 0;
  double parse = 0;
  double layout = 0;
  double build = 0;
};

class IEPKBook {
 public:
  /// Closes, then opens the package as a book. status, when given, receives the result too.
  virtual long Open(long* status = nullptr) = 0;
  /// 0 while closed.
  virtual long GetChapterCount() = 0;
  /// Chapter number from 1; null while closed or out of 1..count. Owned by the book.
  virtual CEPKChapter* GetChapter(long chapter) = 0;
  /// Entry k holds the text of metadata kind k + 1 (0 title, 4 author); null while closed.
  virtual const __EKBOOKINFO* GetBookInfo() = 0;
  /// Null while closed.
  virtual CEKOutline* GetOutline() = 0;
  /// The cover image's bytes (or none, with 0) and the cover page's spine index (0 none).
  /// Free the record with ReleaseCoverFileInfo.
  virtual long GetCover(__DKFILEINFO*& cover, long& coverPage) = 0;
  virtual void ReleaseCoverFileInfo(__DKFILEINFO*& cover) = 0;
  /// The chapter number of an "ePub2KTVF://N#anchor" URL; chapter is 0 on failure.
  virtual long GetChapterNumFromActionURL(const wchar_t* url, long& chapter) = 0;
  /// Millimetres per document unit; 0.1 while closed.
  virtual float GetXEKPageUnit() = 0;
  /// Copies the record (its font list into the book's own copy); refused whole when invalid.
  virtual long SetDefaultLayoutParam(const __EKLAYOUTPARAM* param) = 0;
  /// relative: multiplies the current zoom.
  virtual long SetLayoutZoom(double zoom, bool relative) = 0;
  /// Box and margins (either may be null) of a screen direction, which becomes current.
  virtual long SetLayoutScreen(int direction, const __DK_BOX* box, const __EKMARGIN* margin) = 0;
  /// Null clears the flag word only.
  virtual long UseCustompParagraphStyle(const __EKPARAGRAPHSTYLE* style) = 0;
  /// The book copies the list and its names.
  virtual long UseCustomFonts(const __EKFONTFORCHARSET* fonts, unsigned count) = 0;
  /// Null goes back to the book's colours.
  virtual long UseCustomFrontColor(const __DK_ARGBCOLOR* color) = 0;
  /// Drops every chapter's layout (and, unless kept, its parsed data).
  virtual long ClearAllChapters(bool keepParseData) = 0;
  /// Closes first.
  virtual ~IEPKBook() = default;
  /// Open with the time record restarted.
  virtual long OpenForTimeTest() = 0;
  virtual const __EKTIMERECORD* GetTimeRecord() = 0;
};

/// Generic families of __EKFONTFORCHARSET::genericFamily.
enum : long {
  EK_FONTKIND_DEFAULT = 0,
  EK_FONTKIND_SERIF = 1,
  EK_FONTKIND_SANSSERIF = 2,
  EK_FONTKIND_MONOSPACE = 3,
  EK_FONTKIND_CURSIVE = 4,
  EK_FONTKIND_FANTASY = 5,
};
