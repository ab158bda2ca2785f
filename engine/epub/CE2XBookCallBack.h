// CE2XBookCallBack: the one way the chapter layout reaches the book it lays out for: page
// announcements and content, images, the layout engine's block processors, fonts and image
// sizes. The layout knows nothing of the document its pages are built into.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/layout/stream/IHTMLBlockProcessor.h"

#include <memory>
#include <vector>

struct __EKCROSSPAGEGRAPHS;

/// Charsets a text run is fonted for (the engine's DK_CHARSET_TYPE numbers).
enum : int { EK_CHARSET_WESTERN = 0, EK_CHARSET_CHINESE = 134 };
/// Charsets that stand for the language of East Asian text other than Simplified Chinese.
enum : int { EK_CHARSET_JAPANESE = 128, EK_CHARSET_KOREAN = 129, EK_CHARSET_TRADITIONAL = 136 };

/// Frees a data node with everything it owns.
struct EKDataNodeDeleter {
  void operator()(__EKDATANODE* node) const { EKReleaseNode(node); }
};
typedef std::unique_ptr<__EKDATANODE, EKDataNodeDeleter> EKDataNodePtr;

/// Chapter numbers count from 1, page numbers from 1 within their chapter. Every call runs
/// inside a book or chapter operation that holds the book's lock; none takes a lock itself.
class CE2XBookCallBack {
 public:
  virtual ~CE2XBookCallBack() = default;

  /// 1 for a converter, 2 for the reader.
  virtual long GetAppType() = 0;
  /// A structure piece opened (a __EKSTRUCTUREPIECE, with the book's structure switch on).
  /// The record stays the layout's until the chapter is released with all; its node ids are
  /// complete once it closes. Does nothing unless a host wants structure records; 0.
  virtual long AddStructurePiece(void* structure) {
    (void)structure;
    return 0;
  }
  /// The chapter's borders and backgrounds that cross pages (the book's), or null when the
  /// number is not a chapter.
  virtual __EKCROSSPAGEGRAPHS* GetCrossPageGraphs(long chapter) = 0;
  /// Keeps an internal link's destination until the chapter's layout data is released.
  virtual void CachOutDst(const __EKHTMLHREFINFO* link, std::unique_ptr<__EKOUTLINEDEST> dest,
                          long chapter) = 0;
  /// 1 when the chapter now has page records up to `page`; 0 for numbers out of range.
  virtual long AddToPage(long page, long chapter) = 0;
  /// Announces the page as AddToPage does, then gives it the node: 1 placed; 0 when the page
  /// was refused or the node is null, the node freed then.
  virtual long AddNodeToPage(long page, long chapter, EKDataNodePtr node) = 0;
  /// Registers a package image under its id; always 0.
  virtual long AddImage(long chapter, const wchar_t* path, long imageId) = 0;
  /// A processor reading its pieces through `read` with `owner` as user data; null on
  /// failure. The box is not used: the caller sets one before each run.
  virtual IHTMLBlockProcessor* CreateMercProcessor(const __DK_BOX& box, void* owner,
                                                   MPReadContentProc read) = 0;
  /// Destroys a processor CreateMercProcessor made; null accepted.
  virtual void DestroyMercProcessor(IHTMLBlockProcessor* processor) = 0;
  /// Fills the font's kind and face for the style (may be null) and charset; the font id, 0
  /// when no font was found. useBookFonts off: system fonts only.
  virtual long SetMPFontFromFontInfo(__MP_FONT& font, const __EKCSSSTYLE* style, int charset,
                                     bool useBookFonts) = 0;
  /// As SetMPFontFromFontInfo for East Asian text in a language charset (EK_CHARSET_JAPANESE,
  /// _KOREAN, _TRADITIONAL): a host that keeps a face for the language gives it where the
  /// style names no face it has; by default the text is fonted as Chinese.
  virtual long SetMPFontForLanguage(__MP_FONT& font, const __EKCSSSTYLE* style, int charset,
                                    bool useBookFonts) {
    (void)charset;
    return SetMPFontFromFontInfo(font, style, EK_CHARSET_CHINESE, useBookFonts);
  }
  /// 1 with the image's size in pixels; 0 when the id has no readable file.
  virtual long GetImagePixel(long imageId, long& width, long& height) = 0;
  /// For a converter (application type 1), at the end of a chapter's layout: the borders and
  /// the background fills the layout drew in its own collection, layer 1 the inline layer's
  /// (__EKCROSSPAGEGRAPHS::borders[1] and fills[1]), then layer 3 the block layer's ([0]).
  /// Borrowed for the call: the layout clears them afterwards.
  virtual void AddGraphs(void* borders, void* backgrounds, long chapter, int layer) = 0;
  /// Places an SVG graph into the target box (pixels) on a page; 0 when the page was refused
  /// or the graph is null, else 1.
  virtual long AddGraphNodesToPage(long page, long chapter, __EKGRAPHCONTENT* graph,
                                   const __DK_BOX& target, std::vector<long>* ids) = 0;
};
