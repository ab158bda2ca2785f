// QXKTXTFlow: the flow strategy of plain-text books. It draws a laid-out page from its records
// through the text renderer, searches the book one block at a time, and turns points of the
// page view into selections and search hits into rectangles.
//
// View coordinates: a record length in device pixels becomes view points by halving it on a
// screen of scale above 1 and adding the page margins; every conversion here goes through
// toViewX/toViewY, so selections from page edges and hit tests agree.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEncoding.h"
#include "platform/ui/image.h"

class CXEKTextRenderer;
class ISimpleBlockProcessor;
class QXKTXTEngine;
class QXKTXTPage;
struct __DK_BITMAPBUFFER_DEV;

class QXKTXTFlow : public QXKDocFlow {
 public:
  /// Renderer and processor are the engine's, borrowed.
  QXKTXTFlow(CXEKTextRenderer* renderer, ISimpleBlockProcessor* processor, int totalSize,
             QXKTXTStringEncoding encoding);

  /// Null for a request that is not a laid-out text page.
  qx::ui::ImagePtr getPageImage(const QXKDocPageData& page);
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& page, int* width,
                                               int* height);
  bool renderPageWithDev(const __DK_BITMAPBUFFER_DEV* dev, const QXKTXTPage* page);

  /// One block of the book per call: reads "offset" and "title", stores "offset", "isEnd" and
  /// "searchResultsArray".
  void searchingFor(QXKDictionary* request) override;
  std::vector<qx::ui::Rect> getSearchResultRectsFromData(const QXKDictionary& result,
                                                         const QXKDocPageData& page);
  std::vector<qx::ui::Rect> getRectsfromPosition(const QXKDictionary& hit,
                                                 const QXKDocPageData& current) override {
    return getSearchResultRectsFromData(hit, current);
  }
  std::unique_ptr<QXKPageTextObject> hitTestByLine(const QXKDocPageData& page, qx::ui::Point start,
                                                   qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextFromPageStart(const QXKDocPageData& page,
                                                             qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextToPageEnd(const QXKDocPageData& page,
                                                         qx::ui::Point start) override;
  std::unique_ptr<QXKPageTextObject> getWordByPoint(const QXKDocPageData& page, qx::ui::Point p,
                                                    qx::ui::Point* start, qx::ui::Point* end,
                                                    bool selectAll) override;

  /// Record pixels to view points.
  static double toViewX(double px);
  static double toViewY(double px);

 private:
  QXKTXTEngine* engine() const;
  static const QXKTXTPage* pageOf(const QXKDocPageData& page);

  CXEKTextRenderer* renderer_;
  ISimpleBlockProcessor* processor_;
  QXKTXTStringEncoding encoding_;
};
