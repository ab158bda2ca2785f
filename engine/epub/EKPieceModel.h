// The piece model a chapter's XHTML becomes: page data holding a flat list of styled pieces,
// the content records hanging off them, the per-element tag info that drives CSS matching, and
// the parser's and book's small support types (text cache, id generator, chapter cache, timer).
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/epub/EKCSSStyle.h"
#include "engine/epub/EKPackageRecords.h"

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

/// Kinds of piece. Begin kinds are even from 6 on; their end is the next value.
enum EK_HTMLPIECE_TYPE : long {
  EK_PIECE_NONE = 0,
  EK_PIECE_TEXT = 1,
  EK_PIECE_IMAGE = 2,
  EK_PIECE_GRAPH = 3,
  EK_PIECE_BREAK = 4,
  EK_PIECE_BODY = 5,
  EK_PIECE_BLOCK = 6, EK_PIECE_BLOCKEND = 7,
  EK_PIECE_LIST = 8, EK_PIECE_LISTEND = 9,
  EK_PIECE_LISTITEM = 10, EK_PIECE_LISTITEMEND = 11,
  EK_PIECE_FRAMESET = 12, EK_PIECE_FRAMESETEND = 13,
  EK_PIECE_FRAME = 14, EK_PIECE_FRAMEEND = 15,
  EK_PIECE_TABLE = 16, EK_PIECE_TABLEEND = 17,
  EK_PIECE_TABLEPART = 18, EK_PIECE_TABLEPARTEND = 19,
  EK_PIECE_RUBY = 20, EK_PIECE_RUBYEND = 21,
  EK_PIECE_RUBYPART = 22, EK_PIECE_RUBYPARTEND = 23,
  EK_PIECE_FLOAT = 24, EK_PIECE_FLOATEND = 25,
};

/// Flag bits of pieces and tag infos; an element's bits pass to everything inside it.
enum : unsigned long {
  EK_PIECEFLAG_TEXT = 0x1,
  EK_PIECEFLAG_IMAGE = 0x4,
  EK_PIECEFLAG_LINK = 0x8,
  EK_PIECEFLAG_SUP = 0x10,
  EK_PIECEFLAG_SUB = 0x20,
  EK_PIECEFLAG_TABLE = 0x40,
  EK_PIECEFLAG_OL = 0x100,
  EK_PIECEFLAG_UL = 0x200,
  EK_PIECEFLAG_DL = 0x400,
  EK_PIECEFLAG_HEADING = 0x800,
  // The language of the text where its face depends on it (xml:lang or lang); an element's
  // own language replaces its parent's. Simplified Chinese and other languages have none.
  EK_PIECEFLAG_LANGUAGE = 0x70000,
  EK_PIECEFLAG_JAPANESE = 0x10000,
  EK_PIECEFLAG_KOREAN = 0x20000,
  EK_PIECEFLAG_TRADITIONAL = 0x30000,  // Chinese in traditional characters
};

/// One drawing-path item: its kind and a point.
struct __DKPATHDATA {
  long type = 0;
  __DK_POS pos;
};

struct __EKHTMLPIECEIMAGEINFO {
  CUnicodeString path;  // package location: a key into the container
  const __EKEPUBMANIFEST* manifest = nullptr;
  long imageId = 0;
  __EKCSSDVALUE width, height;
};

struct __EKHTMLCONTENT {
  __EKHTMLCONTENT() = default;
  ~__EKHTMLCONTENT();
  __EKHTMLCONTENT(const __EKHTMLCONTENT&) = delete;
  __EKHTMLCONTENT& operator=(const __EKHTMLCONTENT&) = delete;

  CUnicodeString text;
  std::unique_ptr<__EKHTMLPIECEIMAGEINFO> image;
  std::unique_ptr<__EKHTMLHREFINFO> link;
  std::unique_ptr<CUnicodeString> transformed;  // made by the layout
  // Small capitals: the text as its text-transform leaves it, whose lower case is drawn small;
  // made by the layout when the transform changes the case.
  std::unique_ptr<CUnicodeString> capsCase;
};

struct __EKHTMLBRINFO {
  long clear = 0;  // 0 none, 1 left, 2 right, 3 all
};

struct __EKHTMLFRAMESETINFO {
  std::vector<__EKCSSDVALUE> cols, rows;
};

struct __EKHTMLFRAMEINFO {
  bool frameBorder = false;
  long marginHeight = 0;
  long marginWidth = 0;
  CUnicodeString name;
  bool noResize = false;
  long scrolling = 0;  // 0 not given, 1 auto, 2 no, 3 yes
  __EKHTMLPAGE* page = nullptr;  // the book's
};

struct __EKHTMLTABLEINFO {
  __EKCSSDVALUE border, cellPadding, cellSpacing;
  CUnicodeString dir;
  long frame = 0;
  long rules = 0;
};

struct __EKHTMLCELLINFO {
  long colspan = 1;
  long rowspan = 1;
};

struct __EKGRAPHVIEWBOX {
  __DK_BOX box;
  long alignX = 0, alignY = 0;  // 0 none, 1 min, 2 mid, 3 max
  bool slice = false;
};

struct __EKGRAPHNODE {
  bool strokeOn = false;
  __EKCOLORINFO stroke;
  bool fillOn = false;
  __EKCOLORINFO fill;
  std::unique_ptr<__DKPATHDATA[]> items;
  long itemCount = 0;
  long dash = 0;  // 0 solid, 2 dotted, 3 dashed
  double strokeWidth = 0;
};

struct __EKGRAPHCONTENT {
  __EKGRAPHCONTENT() = default;
  ~__EKGRAPHCONTENT();
  __EKGRAPHCONTENT(const __EKGRAPHCONTENT&) = delete;
  __EKGRAPHCONTENT& operator=(const __EKGRAPHCONTENT&) = delete;

  double x = 0, y = 0;
  __EKCSSDVALUE width, height;
  std::unique_ptr<__EKGRAPHVIEWBOX> viewBox;
  std::unique_ptr<__DK_BOX> background;
  __DK_BOX drawBox;
  std::vector<std::unique_ptr<__EKGRAPHNODE>> nodes;
  std::vector<std::unique_ptr<__EKHTMLPIECEIMAGEINFO>> images;
};

/// What a piece owns, one record kind per piece kind: text, image and list-item pieces an
/// __EKHTMLCONTENT, graphs an __EKGRAPHCONTENT, breaks, framesets, frames, tables and cells their
/// attribute records.
using EKPieceContent =
    std::variant<std::monostate, std::unique_ptr<__EKHTMLCONTENT>,
                 std::unique_ptr<__EKGRAPHCONTENT>, std::unique_ptr<__EKHTMLBRINFO>,
                 std::unique_ptr<__EKHTMLFRAMESETINFO>, std::unique_ptr<__EKHTMLFRAMEINFO>,
                 std::unique_ptr<__EKHTMLTABLEINFO>, std::unique_ptr<__EKHTMLCELLINFO>>;

struct __EKHTMLPIECE {
  void FreeContent() { content = std::monostate(); }
  bool HasContent() const {
    return std::visit(
        [](const auto& c) {
          if constexpr (std::is_same_v<std::decay_t<decltype(c)>, std::monostate>) {
            return false;
          } else {
            return c != nullptr;
          }
        },
        content);
  }
  /// The content when it is a T, else null.
  template <class T>
  T* ContentAs() const {
    const std::unique_ptr<T>* p = std::get_if<std::unique_ptr<T>>(&content);
    return p ? p->get() : nullptr;
  }
  __EKHTMLCONTENT* Content() const;  // null unless type 1, 2 or 10
  __EKGRAPHCONTENT* Graph() const;   // null unless type 3

  const __EKCSSSTYLE* style = nullptr;  // the book's
  long elementIndex = 0;
  EK_HTMLPIECE_TYPE type = EK_PIECE_NONE;
  long tagType = 0;
  unsigned long flags = 0;
  long paragraphIndex = 0;
  EKPieceContent content;
};

struct __EKHTMLPAGEDATA {
  CUnicodeString title;
  std::vector<std::unique_ptr<__EKHTMLPIECE>> pieces;  // in document order
  std::map<CUnicodeString, long, CompareWString> anchors;
};

/// One selector text of an element: "#id" (group 0) or ".class" (groups 1 to 3).
struct __EKCLASSANDID {
  CUnicodeString selector;
  long group = 0;
};

/// One open element of the body, as CSS matching sees it.
struct __EKPAGEPARSERTAGINFO {
  void ClearChildren() { children.clear(); }

  long tagType = 0;
  unsigned long styleDepth = 0;
  unsigned long flags = 0;
  const __EKCSSSTYLE* style = nullptr;  // the book's
  std::vector<__EKCLASSANDID> classAndIds;
  std::vector<std::unique_ptr<__EKPAGEPARSERTAGINFO>> children;  // ended children, oldest first
};

/// Character data gathered between two cuts, in chunks as it arrived.
class CParserStrCache {
 public:
  /// Each 16-bit unit widens to one character. A null source or a count below 1 stores an
  /// empty chunk.
  void Add(const unsigned short* source, long count);
  /// The only chunk's buffer (the caller may trim it in place), or null.
  wchar_t* GetTheOnlyString();
  CUnicodeString& ToStr(CUnicodeString& out) const;
  void Clear();
  long TotalLength() const { return m_total; }
  long ChunkCount() const { return m_count; }

 private:
  struct Chunk {
    std::unique_ptr<wchar_t[]> text;
    long length;
  };
  std::list<Chunk> m_chunks;
  long m_total = 0;
  long m_count = 0;
};

class CEKIDGenerator {
 public:
  virtual ~CEKIDGenerator() = default;
  long Next() { return m_next++; }
  long Peek() const { return m_next; }

 private:
  long m_next = 1;
};

/// Memory a chapter's layout callbacks allocate, living until the chapter is released.
struct __EKCHAPTERCACHDATA {
  void Clear();

  std::vector<std::unique_ptr<wchar_t[]>> strings;
  std::vector<std::pair<__EKHTMLHREFINFO*, std::unique_ptr<__EKOUTLINEDEST>>> destinations;
};

/// Elapsed time on the monotonic clock since construction or the last Restart.
class CEKTimeCounter {
 public:
  CEKTimeCounter() { Restart(); }
  void Restart() { m_start = std::chrono::steady_clock::now(); }
  /// Milliseconds since the start.
  long GetTime() const;

 private:
  std::chrono::steady_clock::time_point m_start;
};

/// Style id lists by value: shorter first, then the first differing id.
struct EKCompareCSSIDVec {
  bool operator()(const std::vector<long>* a, const std::vector<long>* b) const;
};

/// Colours by kind, then by their remaining fields as memory.
struct EKCompareCOLORINFO {
  bool operator()(const __EKCOLORINFO* a, const __EKCOLORINFO* b) const;
};

/// 16-bit names with A-Z folded.
struct EKCompareXMLString16 {
  bool operator()(const unsigned short* a, const unsigned short* b) const;
};

/// A face chosen for a charset and generic family (0 the charset's default face).
struct __EKFONTFORCHARSET {
  const wchar_t* faceName = nullptr;
  int charset = 0;
  long genericFamily = 0;
};

/// A package font unit: variant id, face, weight, font-style.
struct __EKEXTFONTKEY {
  long fontId = 0;
  const wchar_t* faceName = nullptr;
  long weight = 0;
  long style = 0;
};

/// A style's resolved font per charset.
struct __EKSTYLEFONTCACHKEY {
  long fontId = 0;
  int charset = 0;
};

/// By charset, generic family, then face without case; a missing face first.
struct EKCompareFontCharset {
  bool operator()(const __EKFONTFORCHARSET& a, const __EKFONTFORCHARSET& b) const;
};
/// By font id, style, weight, then face; a missing face first.
struct EKCompareExtFontKey {
  bool operator()(const __EKEXTFONTKEY& a, const __EKEXTFONTKEY& b) const;
};
/// By charset, then font id.
struct EKCompareStyleFontKey {
  bool operator()(const __EKSTYLEFONTCACHKEY& a, const __EKSTYLEFONTCACHKEY& b) const;
};

/// Frees a page content node and its data record.
struct __EKDATANODE;
void EKReleaseNode(__EKDATANODE* node);

/// One piece of laid-out page content.
struct __EKDATANODE {
  int kind = 0;  // 0 text (__EKTEXTNODEDATA), 1 image (__EKIMAGENODEDATA), 2 graph list
  void* data = nullptr;
  __EKOUTLINEDEST* linkTarget = nullptr;
  const wchar_t* linkUrl = nullptr;
  long structureId = 0;
};

struct __EKTEXTNODEDATA {
  long id = 0;
  long fontId = 0;
  float fontSize = 0;
  int charset = 0;
  int color[5] = {0, 0, 0, 0, 0};
  bool importantColor = false;  // the book declares the colour important: no reader's colour
  bool rubyText = false;        // a ruby reading: drawn over its base, not read as text
  const wchar_t* text = nullptr;  // not owned
  std::unique_ptr<__DK_POS[]> positions;  // millimetres
  int count = 0;
  int capacity = 0;
};

struct __EKIMAGENODEDATA {
  long id = 0;
  double x = 0, y = 0, width = 0, height = 0;
  long imageId = 0;
};

/// Kind 2: a record owning one array of path items.
struct __EKPATHNODEDATA {
  long id = 0;
  std::unique_ptr<__DKPATHDATA[]> items;
  long count = 0;
};
