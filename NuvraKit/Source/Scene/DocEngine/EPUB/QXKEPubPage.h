// QXKEPubPage: the flow strategy of EPUB books. It lays chapters out through the book with
// layout parameters taken from the settings, keeps at most three chapters laid out, makes page
// data for positions and page turns, renders a page into a pixel buffer, maps pages to reading
// percent through the chapters' shares, searches one page per step and hands hit tests and
// selections to QXKEPubSelectPage.
//
// Threads and locks: the main thread turns pages and asks for positions while the document
// views' loading queue renders neighbours and a pagination pass may lay out its own book. Every
// call into a chapter that can lay out, and every change of the parsed-chapter list, happens
// under the kit's EPUB lock; rendering takes the render lock first, then the EPUB lock. Both
// locks are plain, so the private "...Locked" helpers expect the EPUB lock held and never take
// it themselves.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"
#include "NuvraKit/Source/Shared/QXKEngineRecords.h"
#include "engine/epub/EKLayoutParam.h"
#include "platform/ui/image.h"

class IEPKBook;
class CEPKChapter;
class IXEKPage;
class QXKEPubSelectPage;
struct __EKPARSELAYOUTRESULT;

/// Page turns of getDocPageDatafrom.
enum QXKEPubPageAction : int {
  QXKEPubPagePrevious = 0,
  QXKEPubPageNext = 1,
  QXKEPubPageSame = 2,  // the page now holding the request's flow position
};

class QXKEPubPage : public QXKDocFlow {
 public:
  /// Chapters laid out at most; the least recently used goes when another is needed.
  static constexpr size_t kMaxParsedChapters = 3;
  /// Context characters the page search keeps on each side of a match.
  static constexpr int kSearchContext = 20;
  /// Tiles of a clipped render, pixels.
  static constexpr int kTileSize = 256;

  /// The book stays the engine's (borrowed). Builds the percent map from the chapters' shares.
  QXKEPubPage(IEPKBook* book, int chapterCount);
  ~QXKEPubPage() override;
  QXKEPubPage(const QXKEPubPage&) = delete;
  QXKEPubPage& operator=(const QXKEPubPage&) = delete;

  // Rendering. The request is a QXKEPubDocPageData; its rcPage size is the render size.
  /// The page as an image; null on failure and when the request asks for tiles (nClipType
  /// not 0), which are then written to its pathOfImage with its prefixOfImage.
  qx::ui::ImagePtr getPageImage(const QXKDocPageData& page);
  /// New pixels (4 a pixel) of the page and their size; null for a missing chapter or page or
  /// a failed render. Takes the render lock.
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& page, int* width,
                                               int* height);

  // Positions and turns.
  /// Fills `page` (chapter, page within it, flow position) for a position dictionary; keys
  /// outside the book are brought into it (a chapter or page past the end is the last one).
  void getDocPageDatafrom(QXKDocPageData* page, const QXKDictionary& position);
  /// QXKEPubPageAction; new page data or null (before the first or after the last page).
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override;
  bool canPageNext(const QXKDocPageData& page) override;
  bool canPagePrevious(const QXKDocPageData& page) override;
  /// "para", "elem", "totalNumber", "currentPageNumber", "percent", and "page" = the chapter.
  /// False without chapters or page data.
  bool getPositionfromData(const QXKDocPageData* page, QXKDictionary* position);

  // Layout parameters and style.
  /// The zoom step nearest `scale` (0.5 to 3.0; the larger one on a tie).
  float getCurrentReflowScale(float scale) const;
  /// Snaps the zoom, then sends page box, margins, fonts, DPI, zoom and hyphenation for the
  /// paint box (pixels) and the custom style. Nothing without a book.
  void setLayoutParam(const __DK_BOX& paint, float scale);
  void setHyphenationLanguage(int value);
  void setAlignType(int value);
  void setLineGap(double value);
  void setParaSpacing(double value);
  void setFirstLineIndent(double value);
  /// Sends the text colour and the paragraph style of the settings.
  void updateCustomStyle();
  static double pixel2MM(double px, int dpi);
  static double mm2Pixel(double mm, int dpi);
  /// What was last sent to the book.
  const __EKLAYOUTPARAM& layoutParam() const { return param_; }
  const __EKPARAGRAPHSTYLE& paragraphStyle() const { return style_; }

  // Percent conversions.
  float getPercentOfChapter(const QXKDocPageData& page);
  float getPercentOfChapter(int chapter, const __EKFLOWPOSITION& pos, qx::ui::Size size);
  float getPercentOfChapter(int chapter, int page, double chapterShare, qx::ui::Size size);
  /// The share of all chapters before `chapter` (the page does not change it).
  float getPercentOfChapter(int chapter, int page, qx::ui::Size size);
  double getSizePercentOfChapter(int chapter) const;
  int getChapterOfPercent(float percent) const;
  __EKFLOWPOSITION getFlowOfChapter(int chapter, double fraction);
  /// Chapter number -> share of the book through that chapter.
  const std::map<int, float>& getPercentDic() const { return percentDic_; }

  // The parsed-chapter cache.
  /// Lays chapter `chapter` out from its start for a page of `size` unless it is laid out
  /// already; false when the book has no such chapter.
  bool setParsedChapter(int chapter, qx::ui::Size size);
  /// For a pages object that only counts (the pagination pass's): a chapter's first page is
  /// laid out where a reader's would be, measured only, as the count that goes on from it
  /// measures: nothing asks for the page's content or drawing objects before the layout is
  /// released.
  void setCountsOnly(bool on) { countsOnly_ = on; }
  void releaseChapter(int chapter);
  /// Empties the list and clears every chapter's layout.
  void releaseParsedChapter();
  bool isChapterParsed(int chapter);
  /// A page-break record: rising cumulative page counts, not a signal, not starting with -1.
  static bool isUsableRecord(const std::vector<long long>& record);
  /// The laid-out chapters, most recent first.
  std::vector<int> chapterParsed();

  /// One page per call (see the engine's search request keys).
  void searchingFor(QXKDictionary* request) override;

  // Selection (through QXKEPubSelectPage); results belong to the caller.
  std::unique_ptr<QXKPageTextObject> hitTestByLine(const QXKDocPageData& page, qx::ui::Point start,
                                                   qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextFromPageStart(const QXKDocPageData& page,
                                                             qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextToPageEnd(const QXKDocPageData& page,
                                                         qx::ui::Point start) override;
  std::unique_ptr<QXKPageTextObject> getWordByPoint(const QXKDocPageData& page, qx::ui::Point p,
                                                    qx::ui::Point* start, qx::ui::Point* end,
                                                    bool selectAll) override;

  IEPKBook* book() const { return book_; }
  const std::vector<float>& scaleArray() const { return scaleArray_; }
  const std::string& enFontName() const { return enFontName_; }
  const std::string& gbkFontName() const { return gbkFontName_; }

 private:
  struct Lookup;
  /// The paint box for a render size, and the layout parameters refreshed with it.
  void refreshLayout(qx::ui::Size size);
  bool setParsedChapterLocked(int chapter, qx::ui::Size size);
  bool isChapterParsedLocked(int chapter) const;
  float percentOfPageLocked(int chapter, int page, double chapterShare, qx::ui::Size size);
  __EKFLOWPOSITION getFlowOfChapterLocked(int chapter, double fraction, qx::ui::Size size);
  /// Clears the chapter the search laid out on its own, unless the reader uses it now.
  void releaseSearchChapterLocked();
  /// The chapter through the cache (laid out when it was not); null when the book has none.
  CEPKChapter* cachedChapterLocked(int chapter, qx::ui::Size size);
  /// Page `index` of `chapter` (negative from the end) and its lookup; the page is handed
  /// back before returning.
  bool lookupPageLocked(int chapter, long index, qx::ui::Size size, Lookup* out);
  bool lookupFlowLocked(int chapter, const __EKFLOWPOSITION& pos, qx::ui::Size size,
                        Lookup* out);
  std::unique_ptr<uint8_t[]> renderLocked(const QXKDocPageData& page, int* width, int* height);
  void searchStepLocked(QXKDictionary* request);
  int chapterCount() const { return nTotalNumber(); }
  /// Chapter and page (at least 1) of a request; false for a request of another kind.
  static bool epubPage(const QXKDocPageData& page, int* chapter, int* pageIndex);
  float startOfChapter(int chapter) const;
  using SelectCall = std::function<std::unique_ptr<QXKPageTextObject>(
      QXKEPubSelectPage&, int pageIndex, const qx::ui::Rect& pageRect)>;
  std::unique_ptr<QXKPageTextObject> select(const QXKDocPageData& page, const SelectCall& call);

  IEPKBook* book_;                      // the engine's
  std::deque<int> parsed_;              // most recent first; guarded by the EPUB lock
  int searchChapter_ = 0;               // laid out by the search alone (0 none); EPUB lock
  bool countsOnly_ = false;
  std::map<int, float> percentDic_;     // built once
  std::vector<float> scaleArray_;
  std::string enFontName_ = "DefaultAnsiFontName";
  std::string gbkFontName_ = "DefaultGBKFontName";
  __EKLAYOUTPARAM param_;
  std::string sentKey_;  // the values last sent, to send a change only
  __EKPARAGRAPHSTYLE style_;
};
