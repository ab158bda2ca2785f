// QXKKTVFEngine: the kit's engine for KTVF books, straight over the document engine's entry
// points. It owns the book's file object (and through it the document and its flow structure)
// for one open book, makes the fixed strategy and, when the book has flow content, the reflow
// one, chooses between them from the book's reading modes and the device, and answers what
// needs the document itself: facts and cover, positions, media under a point and a page
// video's file, the text and rectangles of a fixed-page selection.
//
// Pages are fetched through getPage and given back through releasePage, which counts: every
// fetch is handed back to the document, so no page stays held after its last release.
//
// Threads: the main thread, and the document controller's drawing operation for renders.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/page/units/CXPLPageDistiller.h"

class CXPLDocument;
class CXPLPage;
class CXPLStructureRoot;
class IXEKDoc;
class IXEKKTVFFile;
class IXEKStructureDoc;
class QXKKTVFFixed;
class QXKKTVFFlow;

class QXKKTVFEngine : public QXKDocEngine {
 public:
  QXKKTVFEngine();
  /// Closes a book still open.
  ~QXKKTVFEngine() override;

  /// Makes the factory create this engine for QXKDocKTVF.
  static void registerMaker();

  QXKOpenResult openBookfromPath(const std::string& path) override {
    return openBookfromPath(path, nullptr);
  }
  /// QXKOpenOK or QXKOpenFailed; `code` is handed to the base open unchanged.
  QXKOpenResult openBookfromPath(const std::string& path, const void* code) override;
  /// Stops an outline build, saves and drops the holder, removes the video folder and
  /// destroys the file. Always true.
  bool closeBook() override;
  /// Makes the fixed or the reflow strategy current from the book's reading modes.
  void getFitReadingMode();
  /// Whether the book may carry reading data: the full subset at a version above 1.0.
  bool getIsAnnotation();
  void updateBookSettings() override;

  // Pages.
  qx::ui::ImagePtr getPageImage(const QXKDocPageData& page);
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& page, int* width,
                                               int* height) override;
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override;
  bool canPageNext(const QXKDocPageData& page) override;
  bool canPagePrevious(const QXKDocPageData& page) override;
  qx::ui::Size getPageSizeToView(int page, const qx::ui::Rect& view, int fitType) override;
  qx::ui::Rect getPageRect(int page, int cropType) override;
  void setDocZoomScale(QXKDocPageData* page) override;
  void createDocCatalog() override;

  // Facts.
  qx::ui::ImagePtr getCover() override;
  void getDocInfo(QXKDictionary* info) override;

  // Positions.
  bool getPosfromPercent(float percent, QXKDictionary* position) override;
  bool getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) override;
  void gotoPosition(QXKDocPageData* page, const QXKDictionary& position) override;
  int getReflowParaIndex(const QXKDocPageData& page) override;
  int getReflowElemIndex(const QXKDocPageData& page) override;

  // Media under a point of the page's view.
  /// "type" (2 video, 1 audio) and "id" of the topmost media object at `p`.
  bool hitTestObject(const QXKDocPageData& page, qx::ui::Point p, QXKDictionary* object) override;
  qx::ui::Rect hitTestObjectBox(const QXKDocPageData& page, qx::ui::Point p) override;
  /// Writes the video at `p` as "<id>.<ext>" into this engine's private folder (0700, made on
  /// first use under the engine's working folder, removed by closeBook). The extension is the
  /// book's when it is 1 to 8 ASCII letters and digits, else "mp4"; the file is created
  /// exclusively, so an existing name is never written through. Its path, or "".
  std::string createVideoDataFile(const QXKDocPageData& page, qx::ui::Point p) override;
  /// The private folder, "" until a video was written.
  const std::string& videoFolder() const { return videoFolder_; }

  // Text of fixed pages.
  /// The text, rectangles (view units of the page at `scale` page units a point, ordered by
  /// y) and reference between two character positions of a page.
  std::unique_ptr<QXKPageTextObject> getTextInfofromElemPos(
      const __DK_GREFELEMPOS& start, const __DK_GREFELEMPOS& end, int pageNumber, double scale,
      const __DK_POS& startPoint, const __DK_POS& endPoint, const qx::ui::Rect& rcOriginal,
      bool isAll);
  /// The character offset of a position within its whole text unit; 0 when it cannot be read.
  unsigned getRefElemObjIndex(const __DK_GREFELEMPOS& pos, int pageNumber);
  /// Joins two page parts of one selection: no rectangles, both texts, the first's start to
  /// the second's end.
  std::unique_ptr<QXKPageTextObject> mergeTextInfo(const QXKPageTextObject& first,
                                                   const QXKPageTextObject& second) override;
  /// The page point at the middle of the referenced character; (0, 0) when it cannot be read.
  __DK_POS getPosfromRefPosObject(const QXKRefPosObject& pos);
  /// Highlight rectangles of a range on the shown fixed page, in `pageView`'s units and then
  /// in `toView`'s when both are given.
  std::vector<qx::ui::Rect> getRectsfromRefContent(const QXKRefContentObject& ref,
                                                   qx::ui::View* pageView,
                                                   const QXKDocPageData& page,
                                                   qx::ui::View* toView) override;
  /// The fixed page and point of a flow position (nParaIndex, nParaElemIndex).
  bool getPointfromAnn(const QXKRefPosObject& ann, const QXKDocPageData& page, int* pageNumber,
                       qx::ui::Point* point) override;

  // Reflowed pages.
  /// The reflow strategy, null for a book without flow content.
  QXKKTVFFlow* ktvfFlow() const;
  /// A copy of the request laid out from its start and drawn; null when that fails.
  qx::ui::ImagePtr reflowPageImage(const QXKDocPageData& page);
  std::unique_ptr<uint8_t[]> reflowPageImageBytes(const QXKDocPageData& page, int* width,
                                                  int* height);
  /// The view rectangle of an annotation's flow place on the reflowed page shown.
  bool getRectfromAnn(const QXKRefPosObject& ann, const QXKDocPageData& page,
                      qx::ui::Rect* rc) override;

  // Counted page access.
  /// The parsed page, counted; null without one.
  CXPLPage* getPage(int pageNumber);
  /// Gives one fetch of the page back; the last one hands every fetch back to the document.
  void releasePage(int pageNumber);
  bool isParsedPage(int pageNumber) const;
  /// Pages fetched and not yet given back, over all pages.
  int heldPageCount() const;
  /// The text tool of a fetched page; null without a page.
  static CXPLPageDistiller* pageDistiller(CXPLPage* page);

  IXEKKTVFFile* file() const { return file_; }
  CXPLDocument* document() const { return doc_; }
  IXEKStructureDoc* structureDoc() const { return structDoc_; }
  QXKKTVFFixed* ktvfFixed() const;
  int totalNumber() const { return nTotalNumber_; }

  // The flow structure's answers; each fails softly without a usable structure or for a page
  // number below 1.
  /// The usable structure (present and not empty), else null.
  IXEKStructureDoc* usableStructure() const;
  /// The first element shown on a fixed page.
  bool flowPositionOfPage(int pageNumber, __DK_FLOWPOSITION* pos);
  /// The element showing a character of a fixed page.
  bool flowPositionOfElem(int pageNumber, const __DK_GREFELEMPOS& elem, __DK_FLOWPOSITION* pos);
  /// The element under (or nearest to) a point of a fixed page.
  bool flowPositionOfPoint(int pageNumber, const __DK_POS& point, __DK_FLOWPOSITION* pos);
  /// The fixed page and character of an element.
  bool fixedPositionOfFlow(const __DK_FLOWPOSITION& pos, int* pageNumber,
                           __DK_GREFELEMPOS* elem);

 private:
  /// Crops are the scene's: synced into the fixed strategy before it answers.
  void syncCrops();
  /// The structure root for a page's question, null when it cannot answer.
  CXPLStructureRoot* structureRoot(int pageNumber) const;
  void removeVideoFolder();

  IXEKKTVFFile* file_ = nullptr;        // ours: XEK_CreateKTVFFile at open, destroyed at close
  CXPLDocument* doc_ = nullptr;         // borrowed from the file
  IXEKStructureDoc* structDoc_ = nullptr;  // borrowed from the document; may be null
  int nTotalNumber_ = 1;
  struct FetchedPage {
    int outstanding = 0;              // fetches not yet given back by their caller
    std::vector<CXPLPage*> fetched;   // every pointer fetched, each handed back once
  };
  mutable std::mutex pagesLock_;  // renders run on the controller's operation thread
  std::map<int, FetchedPage> parsedPages_;
  std::string videoFolder_;
};
