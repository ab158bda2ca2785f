// QXKKTVFFlow: the reflowed pages of a KTVF book with flow content. A reflowed page has no
// stored identity: it is the flow position where it starts, and the structure lays it out from
// there for every request, into a bitmap or for its rows only. The strategy pages forwards and
// backwards, maps flow positions to fixed page numbers (the numbers the kit shows), searches
// paragraph by paragraph, and answers selections and highlights through QXKKTVFFlowPage.
//
// The structure keeps one layout state, so every layout and every query of the rows, boxes or
// text it left runs under the render lock (QXKLock), held from the layout to the last answer:
// a render on another thread in between would answer for its own page.
#pragma once
#include <memory>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"

class CXPLDocument;
class IXEKStructureDoc;
class QXKKTVFEngine;
struct __DK_FLOWRENDEROPTION;

class QXKKTVFFlow : public QXKDocFlow {
 public:
  /// Everything is borrowed from the engine, which outlives the strategy.
  QXKKTVFFlow(QXKKTVFEngine* engine, CXPLDocument* doc, IXEKStructureDoc* structDoc,
              int totalPageNumber);
  IXEKStructureDoc* structDoc() const { return structDoc_; }

  /// The reading settings into the structure's style table: font-size cap, hyphenation,
  /// font usage, text colour and line and paragraph spacing. Takes the render lock; every
  /// layout applies them too, so pages break where drawn pages break.
  void applyReflowProperty();
  /// Kind, resolution, paint box, render scale (clamped and published) and smoothing; the
  /// caller holds the render lock.
  void setBaseReflowRenderOption(__DK_FLOWRENDEROPTION* option, const __DK_BOX& paint);

  /// The page laid out from the request's posStart into new pixels (size in the out
  /// arguments); the request (a KTVF one, else null) takes the layout's end, render result
  /// and fixed page. Null when the layout fails.
  std::unique_ptr<uint8_t[]> getPageImageBytes(QXKDocPageData* page, int* width, int* height);
  qx::ui::ImagePtr getPageImage(QXKDocPageData* page);
  /// The request starts at the flow position under `p` on its fixed page.
  void getPageImageByPoint(QXKDocPageData* page, qx::ui::Point p);
  /// 0 previous, 1 next, 2 again at posStart, 3 at the fixed page nPageNumber; null at either
  /// end of the book, for another action or request class, or when the layout fails.
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override;
  bool canPageNext(const QXKDocPageData& page) override;
  bool canPagePrevious(const QXKDocPageData& page) override;
  /// The request's page number becomes the fixed page of its start.
  bool switchStrategy(QXKDocPageData* page) override;
  qx::ui::Size getPageSizeToView(int, const qx::ui::Rect& view, int) override {
    return view.size;
  }
  /// The fixed page of a flow position, -1 when it has none.
  int getPageNumberFromReflowPos(const __DK_FLOWPOSITION& pos);

  /// One paragraph a call: reads "title", "para" and "elem"; writes "para", "elem", "page",
  /// "searchResultsArray", and "isEnd" once the book's end was reached.
  void searchingFor(QXKDictionary* request) override;
  /// Highlight rectangles (view points) between ("para", "elem") and ("endPara", "endElem")
  /// on the page `current` shows.
  std::vector<qx::ui::Rect> getRectsfromPosition(const QXKDictionary& range,
                                                 const QXKDocPageData& current) override;

  std::unique_ptr<QXKPageTextObject> hitTestByLine(const QXKDocPageData& page, qx::ui::Point start,
                                                   qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextFromPageStart(const QXKDocPageData& page,
                                                             qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextToPageEnd(const QXKDocPageData& page,
                                                         qx::ui::Point start) override;
  std::unique_ptr<QXKPageTextObject> getWordByPoint(const QXKDocPageData& page, qx::ui::Point p,
                                                    qx::ui::Point* start, qx::ui::Point* end,
                                                    bool selectAll) override;
  std::unique_ptr<QXKAnnotationObjects> getAnnObjectsfromPage(const QXKDocPageData& page) override;
  /// Rectangles (view points) of the part of a stored range, start and end inclusive, that
  /// lies on the request's page; none when the range misses the page.
  std::vector<qx::ui::Rect> getRectsfromRefContent(const QXKRefPosObject& start,
                                                   const QXKRefPosObject& end,
                                                   const QXKDocPageData& page);
  /// The view rectangle of the element at (para, elem) on the request's page.
  bool getRectfromAnn(uint32_t para, uint32_t elem, const QXKDocPageData& page,
                      qx::ui::Rect* rc);

  static constexpr float kMinScale = 0.5f;
  static constexpr float kMaxScale = 5.0f;
  /// A spacing setting of this value keeps the book's own spacing.
  static constexpr float kKeepSpacing = 100.0f;

 private:
  enum Direction { kBackward = 1, kForward = 2 };
  void applyReflowPropertyLocked();
  /// Lays the request's page out (rows only) from `start`, the lock held by the caller.
  long layOut(const QXKDocPageData& page, const __DK_FLOWPOSITION& start, double anchor,
              Direction direction, __DK_FLOWRENDERRESULT* result);
  /// The request's page laid out again from its start so that the rows are its own; the lock
  /// held by the caller. False for another request class or a failed layout.
  bool reRenderLocked(const QXKDocPageData& page, __DK_FLOWRENDERRESULT* result);
  /// Rectangles, text and reference of [start, end] (end inclusive after stepping back) in
  /// view points; `s` is the screen scale. Lock held.
  std::unique_ptr<QXKPageTextObject> textObjectLocked(__DK_FLOWPOSITION start,
                                                      __DK_FLOWPOSITION end, double s,
                                                      bool stepBack);
  /// Page number from the start's fixed place, left as it was when there is none. Lock held.
  void setFixedPage(QXKDocPageData* page, const __DK_FLOWPOSITION& pos);
  int pageNumberLocked(const __DK_FLOWPOSITION& pos);
  static double screenScale();

  QXKKTVFEngine* engine_;
  CXPLDocument* doc_;
  IXEKStructureDoc* structDoc_;
};
