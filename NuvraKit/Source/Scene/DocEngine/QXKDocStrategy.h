// QXKDocStrategy: one way of showing an engine's pages. QXKDocFixed shows pages as the file
// lays them out and maps page units to view points; QXKDocFlow lays text out anew for the
// screen, so its coordinates are view coordinates already. Format strategies derive from these
// and replace what their format can do; the base answers nil, NO or zero.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "NuvraKit/Source/Model/QXKPageObject.h"
#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "NuvraKit/Source/Setting/NuvraKitRecords.h"
#include "NuvraKit/Source/Shared/QXKDocPageData.h"
#include "NuvraKit/Source/Shared/QXKLock.h"

class QXKDocEngine;
class QXKAnnotationObjects;

class QXKDocStrategyDelegate {
 public:
  virtual ~QXKDocStrategyDelegate() = default;
  /// The outline title in force on that page, or "".
  virtual std::string getCatalogTextByNumber(int pageNumber) = 0;
};

class QXKDocStrategy {
 public:
  virtual ~QXKDocStrategy() = default;

  void setDocEngine(QXKDocEngine* engine) { docEngine_ = engine; }
  QXKDocEngine* docEngine() const { return docEngine_; }
  float dScale() const { return dScale_; }
  void setDScale(float scale) { dScale_ = scale; }
  int nTotalNumber() const { return nTotalNumber_; }
  void setNTotalNumber(int n) { nTotalNumber_ = n; }
  QXKDocStrategyDelegate* docEngineDelegate() const { return delegate_; }
  void setDocEngineDelegate(QXKDocStrategyDelegate* d) { delegate_ = d; }

  /// Converts the request for the other strategy in place; NO when this one cannot.
  virtual bool switchStrategy(QXKDocPageData*) { return false; }
  virtual std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData&, int) {
    return nullptr;
  }
  virtual bool canPageNext(const QXKDocPageData& page) { return page.nPageNumber <= nTotalNumber_; }
  virtual bool canPagePrevious(const QXKDocPageData& page) { return page.nPageNumber > 1; }
  virtual qx::ui::Size getPageSizeToView(int, const qx::ui::Rect& view, int) { return view.size; }
  virtual void searchingFor(QXKDictionary*) {}
  virtual void stopSearching() {}
  virtual void setDocZoomScale(float) {}
  /// The rectangles (view points) of a search hit that carries none of its own, on the page
  /// `current` shows as laid out; none where the format gives every hit its rectangles.
  virtual std::vector<qx::ui::Rect> getRectsfromPosition(const QXKDictionary& /*hit*/,
                                                         const QXKDocPageData& /*current*/) {
    return {};
  }
  virtual std::unique_ptr<QXKPageTextObject> hitTestByLine(const QXKDocPageData&, qx::ui::Point,
                                                           qx::ui::Point) {
    return nullptr;
  }
  virtual std::unique_ptr<QXKPageTextObject> selectTextFromPageStart(const QXKDocPageData&,
                                                                     qx::ui::Point) {
    return nullptr;
  }
  virtual std::unique_ptr<QXKPageTextObject> selectTextToPageEnd(const QXKDocPageData&,
                                                                 qx::ui::Point) {
    return nullptr;
  }
  virtual std::unique_ptr<QXKPageTextObject> getWordByPoint(const QXKDocPageData&, qx::ui::Point,
                                                            qx::ui::Point*, qx::ui::Point*, bool) {
    return nullptr;
  }
  virtual std::unique_ptr<QXKAnnotationObjects> getAnnObjectsfromPage(const QXKDocPageData&);
  /// Joins the selection's part on one page with its part on the next: the first text then
  /// the second, with no rectangles (either part may be empty).
  virtual std::unique_ptr<QXKPageTextObject> mergeTextInfo(const QXKPageTextObject& first,
                                                           const QXKPageTextObject& second);

  virtual qx::ui::Point logicalToDevicePoint(qx::ui::Point, const qx::ui::Rect&, int) { return {}; }
  virtual qx::ui::Rect logicalToDeviceRect(const qx::ui::Rect&, const qx::ui::Rect&, int) {
    return {};
  }
  virtual qx::ui::Point deviceToLogicalPoint(qx::ui::Point, const qx::ui::Rect&, int) { return {}; }
  virtual qx::ui::Rect deviceToLogicalRect(const qx::ui::Rect&, const qx::ui::Rect&, int) {
    return {};
  }

 private:
  std::atomic<float> dScale_{1.0f};  // a render may set it while the main thread reads it
  QXKDocEngine* docEngine_ = nullptr;         // the owner
  int nTotalNumber_ = 0;
  QXKDocStrategyDelegate* delegate_ = nullptr;  // the engine
};

class QXKDocFixed : public QXKDocStrategy {
 public:
  /// The page's rectangle in page units for that crop type; the format strategies know it.
  virtual qx::ui::Rect getPageRectByPageNumber(int /*cropType*/, int /*pageNumber*/) { return {}; }
  /// Any thread: the engine hands its crops over while sizing a cell on the loading queue
  /// and while a page renders on another.
  void setCropsInfo(const NuvraKitCropsInfo& info) { cropsInfo_.set(info); }
  NuvraKitCropsInfo cropsInfo() const { return cropsInfo_.get(); }

  qx::ui::Point logicalToDevicePoint(qx::ui::Point p, const qx::ui::Rect& view, int page) override;
  qx::ui::Rect logicalToDeviceRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                   int page) override;
  qx::ui::Point deviceToLogicalPoint(qx::ui::Point p, const qx::ui::Rect& view, int page) override;
  qx::ui::Rect deviceToLogicalRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                   int page) override;

 private:
  /// Page units per view point, and the page rectangle; false when either has no extent.
  bool scaleFor(const qx::ui::Rect& view, int page, double* m, qx::ui::Rect* pageRect);
  QXKLocked<NuvraKitCropsInfo> cropsInfo_;
};

class QXKDocFlow : public QXKDocStrategy {
 public:
  qx::ui::Point logicalToDevicePoint(qx::ui::Point p, const qx::ui::Rect&, int) override { return p; }
  qx::ui::Rect logicalToDeviceRect(const qx::ui::Rect& r, const qx::ui::Rect&, int) override {
    return r;
  }
  qx::ui::Point deviceToLogicalPoint(qx::ui::Point p, const qx::ui::Rect&, int) override { return p; }
  qx::ui::Rect deviceToLogicalRect(const qx::ui::Rect& r, const qx::ui::Rect&, int) override {
    return r;
  }
};
