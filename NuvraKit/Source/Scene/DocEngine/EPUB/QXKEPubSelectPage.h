// QXKEPubSelectPage: text under a touch on one laid-out EPUB page: the lines between two points,
// the whole page, or the word (or run of CJK characters) under a finger, found through the
// page's distiller. The chapter pages make one per request; the page it takes from the chapter
// goes back before the request returns.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKPageObject.h"
#include "engine/base/DKBaseTypes.h"
#include "platform/ui/geometry.h"

class IEPKBook;
class CXPLPage;
class CXPLPageDistiller;

/// One text item of a page as the word rule reads it: its box and where each character ends
/// (page units), every code point kept.
struct QXKEPubTextItem {
  __DK_BOX box;
  std::wstring text;
  std::vector<double> ends;  // one per character
};

class QXKEPubSelectPage {
 public:
  /// `book` is borrowed; `chapter` counts from 1.
  QXKEPubSelectPage(IEPKBook* book, int chapter) : book_(book), nChapter_(chapter) {}

  // The three requests below take chapter page `page` (from 1), hold the kit's EPUB lock from
  // fetching it (which may lay the chapter out) until it is handed back, and answer null when
  // the chapter, the page or its distiller is missing. Call them without holding the EPUB lock
  // (the render lock may be held: it comes first). `pageRect` is the page's visible box as
  // x, y, width, height; `viewRect` is the page view's rectangle. The caller owns the answer.

  /// The lines between two view points; the points come back as view points.
  std::unique_ptr<QXKPageTextObject> hitTestByLine(int page, const qx::ui::Rect& pageRect,
                                                   const qx::ui::Rect& viewRect,
                                                   qx::ui::Point start, qx::ui::Point end,
                                                   qx::ui::Point* outStart,
                                                   qx::ui::Point* outEnd);
  /// All text of the page, from its first item's top-left corner to its last item's
  /// bottom-right corner (both (0, 0) on a page without text), given back as view points.
  std::unique_ptr<QXKPageTextObject> getSelectAll(int page, const qx::ui::Rect& pageRect,
                                                  const qx::ui::Rect& viewRect,
                                                  qx::ui::Point* outStart,
                                                  qx::ui::Point* outEnd);
  /// The word under a view point: letters and digits around a letter or digit, or the run
  /// between punctuation and white space around any other character; a punctuation mark alone
  /// is the single point (both out points the given one); a blank gives null. The out points
  /// are the centres of the first and last characters.
  std::unique_ptr<QXKPageTextObject> getWordByPointFixed(int page, const qx::ui::Rect& pageRect,
                                                         const qx::ui::Rect& viewRect,
                                                         qx::ui::Point point,
                                                         qx::ui::Point* outStart,
                                                         qx::ui::Point* outEnd);

  /// The distiller's text between two page points as a text object in view points (boxes in
  /// order, the text in UTF-8); null when the distiller answers an error.
  static std::unique_ptr<QXKPageTextObject> getTextInfo(CXPLPageDistiller* distiller,
                                                        const qx::ui::Rect& pageRect,
                                                        float scale, const __DK_POS& start,
                                                        const __DK_POS& end);

  // The word rule, over the text items of a page.
  /// The page's text items in stream order.
  static std::vector<QXKEPubTextItem> pageTextItems(CXPLPage* page);
  /// The characters of the items whose box holds y strictly inside, in order.
  static std::vector<FixedTextInfo> lineAt(const std::vector<QXKEPubTextItem>& items, double y);
  /// The last character whose box widened by the slop on both sides holds x strictly inside;
  /// 0 when none does.
  static size_t hitIndex(const std::vector<FixedTextInfo>& line, double x);
  /// Widens [h, h] over its neighbours of the same class: letters and digits when `alnum`,
  /// otherwise characters that are none of letters, digits, white space and punctuation.
  static void wordAround(const std::vector<FixedTextInfo>& line, size_t h, bool alnum,
                         size_t* first, size_t* last);

  /// How far beside a character a finger still hits it, in page units.
  static constexpr double kSlop = 1.5;

 private:
  IEPKBook* book_;  // borrowed
  int nChapter_;
};
