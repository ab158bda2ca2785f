// QXKDocEngine: the one contract through which the kit reaches a document format. An engine
// owns up to two page strategies (fixed and reflow, one current), its outline and its bookmark
// and annotation holder. Format engines derive from it and replace what their format does;
// everything else answers the base behaviour (nil, NO, zero, or the current strategy's answer)
// so callers never ask which format they hold.
//
// Threads: main thread, except the outline build (its own thread per
// performOutlineInBackground, ended by closeBook) and page work in queue operations.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocCatalog.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "platform/ui/image.h"

namespace qx::ui {
class View;
}

/// What opening a book answers, the same from the engine through the scenes to the
/// application. The values are the public scene's since its first release.
enum QXKOpenResult : int {
  QXKOpenOK = 0,
  QXKOpenFailed = 1,         // the engine could not open the file
  QXKOpenNeedsPassword = 2,  // no password, or a wrong one
  QXKOpenNoEngine = 4,       // no engine for the kind (or, above the engine, no scene)
};
enum QXKOutlineState { QXKOutlineNone = 0, QXKOutlineBuilding = 1, QXKOutlineBuilt = 2 };

/// What the engine tells its owner (the internal scene). Outline calls arrive on the outline
/// thread. Every method is optional.
class QXKDocEngineDelegate {
 public:
  virtual ~QXKDocEngineDelegate() = default;
  virtual void generatingProcess(float) {}
  virtual void completedCatalog() {}
  virtual void savePagesBreakInfo(const std::vector<long long>&) {}
  virtual void startingProcessPages() {}
  virtual void processingPages(float) {}
  virtual bool isPageBreakExists(float) { return false; }
};

class QXKDocEngine : public QXKDocStrategyDelegate, public QXKDocCatalogDelegate {
 public:
  using Maker = std::function<std::unique_ptr<QXKDocEngine>()>;

  QXKDocEngine();
  /// Waits for an outline build still running. The build calls the format's methods, so an
  /// engine that derives from this one ends it first, in its closeBook or its destructor.
  ~QXKDocEngine() override;
  QXKDocEngine(const QXKDocEngine&) = delete;
  QXKDocEngine& operator=(const QXKDocEngine&) = delete;

  /// The engine for a document kind, its docType set; null for a kind without an engine.
  static std::unique_ptr<QXKDocEngine> createEngineWithType(QXKDocFormat type);
  /// Format engines make themselves known here once, by kind.
  static void registerEngineMaker(QXKDocFormat type, Maker maker);
  /// A new zero-terminated UTF-32 string (length + 1 characters); free with deallocWChar.
  static wchar_t* allocWCharWithString(const std::string& utf8);
  static void deallocWChar(wchar_t* buffer) { delete[] buffer; }
  /// allocWCharWithString's text as a value.
  static std::wstring wideString(const std::string& utf8);
  static char* allocCharWithString(const std::string& utf8);
  static void deallocChar(char* buffer) { delete[] buffer; }

  // Opening and closing.
  virtual QXKOpenResult openBookfromPath(const std::string& path) {
    return openBookfromPath(path, nullptr);
  }
  /// `code` is the password, a const std::string*, or null for none; formats without
  /// passwords ignore it. The common open steps; formats call it last in their own open.
  /// Answers QXKOpenOK.
  virtual QXKOpenResult openBookfromPath(const std::string& path, const void* code);
  /// Stops an outline build and waits for it, then saves and drops the holder; formats call
  /// it from their own close.
  virtual bool closeBook();

  // Pages.
  int getTotalPageNum() const { return static_cast<int>(nTotalPageNumber_); }
  virtual std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData&, int) {
    return nullptr;
  }
  virtual bool canPageNext(const QXKDocPageData&) { return true; }
  virtual bool canPagePrevious(const QXKDocPageData&) { return true; }
  virtual qx::ui::Size getPageSizeToView(int, const qx::ui::Rect& view, int) { return view.size; }
  virtual qx::ui::Rect getPageRect(int, int) { return {}; }
  /// Sets the request's dDocZoomScale (view points per page unit at its fit) through the
  /// current strategy; formats whose pages need no zoom leave it.
  virtual void setDocZoomScale(QXKDocPageData*) {}
  /// Any thread: the loading queue sizes pages with the crops while the main thread sets them.
  void setCropsInfo(const NuvraKitCropsInfo& info) { cropsInfo_.set(info); }
  NuvraKitCropsInfo cropsInfo() const { return cropsInfo_.get(); }
  virtual void getDocInfo(QXKDictionary*) {}
  /// The format's own cover picture; null for formats without one.
  virtual qx::ui::ImagePtr getCover() { return nullptr; }
  /// The requested page as new pixel bytes (4 a pixel, blue green red ignored), its size in
  /// the out arguments; null for formats that render no page bytes.
  virtual std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData&, int* width,
                                                       int* height) {
    *width = *height = 0;
    return nullptr;
  }

  // Positions.
  virtual bool getPositionfromData(const QXKDocPageData* page, QXKDictionary* position);
  virtual void gotoPosition(QXKDocPageData*, const QXKDictionary&) {}
  virtual bool getPosfromPercent(float percent, QXKDictionary* position);
  virtual void getPosfromPagesInfo(const std::vector<long long>&, QXKDictionary*) {}
  virtual int getReflowParaIndex(const QXKDocPageData&) { return 0; }
  virtual int getReflowElemIndex(const QXKDocPageData&) { return 0; }

  // Strategies.
  bool hasFixedStrategy() const { return fixed_ != nullptr; }
  bool hasReflowStrategy() const { return flow_ != nullptr; }
  QXKStrategyCode getCurrentStrategy() const;
  void setCurrentStrategy(QXKStrategyCode code);
  bool switchStrategy(QXKDocPageData* current);
  QXKDocStrategy* currentStrategy() const { return currentStrategy_; }
  QXKDocFixed* fixedStrategy() const { return fixed_.get(); }
  QXKDocFlow* flowStrategy() const { return flow_.get(); }
  void setCurrentPageScale(float factor);
  void setStrategyScale(float scale);
  void setFlowScale(float scale);
  void setFixedScale(float scale);
  qx::ui::Point logicalToDevicePoint(qx::ui::Point p, const qx::ui::Rect& view, int page);
  qx::ui::Rect logicalToDeviceRect(const qx::ui::Rect& r, const qx::ui::Rect& view, int page);
  qx::ui::Point deviceToLogicalPoint(qx::ui::Point p, const qx::ui::Rect& view, int page);
  qx::ui::Rect deviceToLogicalRect(const qx::ui::Rect& r, const qx::ui::Rect& view, int page);
  virtual void updateBookSettings() {}

  // Page objects (videos and the like on KTVF pages); formats without them answer nothing.
  /// Fills `object` ("type", "id", ...) with the object at `p`, a point of the page's image.
  virtual bool hitTestObject(const QXKDocPageData& page, qx::ui::Point p, QXKDictionary* object) {
    (void)page; (void)p; (void)object;
    return false;
  }
  /// The object's box in page units; the zero rectangle when there is none.
  virtual qx::ui::Rect hitTestObjectBox(const QXKDocPageData& page, qx::ui::Point p) {
    (void)page; (void)p;
    return {};
  }
  /// Writes the video at `p` to a file of the kit's working folder; its path, or "".
  virtual std::string createVideoDataFile(const QXKDocPageData& page, qx::ui::Point p) {
    (void)page; (void)p;
    return "";
  }

  // Search and text.
  /// Highlight rectangles of a stored range on the shown page, in `pageView`'s units (then
  /// converted into `toView`'s when both are given); formats without stored ranges answer none.
  virtual std::vector<qx::ui::Rect> getRectsfromRefContent(const QXKRefContentObject&,
                                                           qx::ui::View* /*pageView*/,
                                                           const QXKDocPageData&,
                                                           qx::ui::View* /*toView*/) {
    return {};
  }
  /// The rectangle of a position's flow place on the reflowed page shown, in the page view's
  /// units; false when the format has no flow places or the place is not on that page.
  virtual bool getRectfromAnn(const QXKRefPosObject&, const QXKDocPageData&,
                              qx::ui::Rect* /*rc*/) {
    return false;
  }
  /// The fixed page and page point of a position's flow place; false when the format has none.
  virtual bool getPointfromAnn(const QXKRefPosObject&, const QXKDocPageData&, int* /*page*/,
                               qx::ui::Point* /*point*/) {
    return false;
  }
  void searchingFor(QXKDictionary* request);
  virtual void stopSearching() {}
  virtual std::unique_ptr<QXKPageTextObject> mergeTextInfo(const QXKPageTextObject& first,
                                                           const QXKPageTextObject& second);

  // Bookmarks and annotations (the holder's).
  QXKDocAnnotation* annotation() const { return annotation_.get(); }
  std::vector<QXKDocAnnotation::Bookmark> getBookMark() const;
  bool hasBookMark(int page, long long para, long long elem) const;
  void deleteBookMark(int page, long long para, long long elem);
  virtual QXKArray* getExtentionData() { return nullptr; }

  // Outline.
  /// Starts one outline build on a thread of its own; a build still running is waited for.
  /// Until it has ended, catalogue titles answer "": the build fills (or replaces) the
  /// catalogue meanwhile.
  void performOutlineInBackground();
  void getOutlineInBackground();
  /// Blocks until a build started by performOutlineInBackground has ended.
  void waitForOutline() { joinOutlineThread(); }
  const QXKArray* getOutline();
  virtual void createDocCatalog() {}
  /// Gives a plain-text catalogue's entries, whose "page" is a file offset, the page each
  /// falls on when pages are counted; other formats' entries hold page numbers already.
  virtual void numberCatalogPages(QXKArray* entries) { (void)entries; }
  /// Borrowed; any thread. The outline thread may make it.
  QXKDocCatalog* getDocCatalog() const;
  virtual void deleteCatalog() {}
  virtual void cancelGenerateOutline() {}
  virtual void cancelProcessPagesBreak() {}
  /// Main thread: stops a page render running on another one, which then answers no image
  /// (closing a book must not wait out a page that draws for tens of seconds). Formats whose
  /// renders cannot be stopped do nothing.
  virtual void abortRendering() {}
  /// Drops what the engine keeps laid out for the current settings, so that the next page asked
  /// for is made anew; the controller calls it after a settings change while no page renders.
  /// Formats that keep nothing do nothing.
  virtual void cleanCacheData() {}
  /// Lays out the whole book once from `first`, reporting to the delegate; runs on the
  /// calling thread (a background one). Formats without page breaks do nothing.
  virtual void getPagesBreak(QXKDocPageData* first) { (void)first; }
  /// The bookmark title of a page: the outline title in force there, or "".
  virtual std::string getBookMarkContentfromPage(const QXKDocPageData& page);
  std::string getCatalogTextByPercent(float p) const;
  std::string getCatalogTextByNumber(int pageNumber) override;
  void generatingProcess(float progress) override;
  void completedCatalog() override;

  // Properties.
  QXKDocFormat docType() const { return docType_; }
  void setDocType(QXKDocFormat type) { docType_ = type; }
  const std::string& filePath() const { return filePath_; }
  unsigned nTotalPageNumber() const { return nTotalPageNumber_; }
  void setNTotalPageNumber(unsigned n) { nTotalPageNumber_ = n; }
  QXKDocEngineDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(QXKDocEngineDelegate* d) { delegate_ = d; }
  int eGenerateOutLine() const { return eGenerateOutLine_; }
  bool enableAnnotation = false;
  bool isPreOpenBook = false;
  std::atomic<int> eGeneratePageBreak{0};

 protected:
  /// Format engines make their strategies and catalogue with these.
  void setStrategies(std::unique_ptr<QXKDocFixed> fixed, std::unique_ptr<QXKDocFlow> flow);
  void setDocCatalog(std::unique_ptr<QXKDocCatalog> catalog);
  void setEGenerateOutLine(int state) { eGenerateOutLine_ = state; }
  void setAnnotation(std::unique_ptr<QXKDocAnnotation> holder) { annotation_ = std::move(holder); }

 private:
  void joinOutlineThread();

  QXKDocStrategy* currentStrategy_ = nullptr;
  std::unique_ptr<QXKDocFlow> flow_;
  std::unique_ptr<QXKDocFixed> fixed_;
  mutable std::mutex catalogLock_;
  std::unique_ptr<QXKDocCatalog> catalog_;  // under catalogLock_
  QXKLocked<NuvraKitCropsInfo> cropsInfo_;
  unsigned nTotalPageNumber_ = 0;
  QXKDocFormat docType_ = QXKDocKTVF;
  std::string filePath_;
  std::unique_ptr<QXKDocAnnotation> annotation_;
  std::atomic<int> eGenerateOutLine_{QXKOutlineNone};
  // Borrowed: the internal scene. Read by the page-break pass's thread while close clears it.
  std::atomic<QXKDocEngineDelegate*> delegate_{nullptr};
  std::thread outlineThread_;
};
