// QXKEPubEngine: the engine of EPUB books. It opens the book through the EPUB kit, makes the
// chapter pages (its one strategy, reflowed) and the catalogue, translates between page data and
// position dictionaries, and paginates the whole book on the controller's page-break thread into
// the page-break record: one cumulative page count per chapter, from which page numbers and
// reading percent come.
//
// "page" in positions means three things (kept for the callers): the chapter number when
// written by getPositionfromData, an absolute page number when read by getPosfromPagesInfo, and
// the page within the chapter when read by gotoPosition. Stored records and positions come from
// settings and history, so every chapter and page is clamped to the book before use.
//
// Threads: main thread, except getPagesBreak (the page-break thread and a helper it starts, each
// on a book of its own) and
// page rendering (the loading queue, under the kit's locks in QXKEPubPage).
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"

class IEPKBook;
class QXKEPubPage;

/// One-element signals of a pagination that made no record.
enum QXKEPubPageBreakSignal : long long {
  QXKEPubBreakSwitchedOff = -1002,  // stopped before the end
  QXKEPubBreakExists = -1003,       // the delegate holds a record for this zoom already
};

/// Destroys a book made by EPK_CreateFile.
struct QXKEPubBookDeleter {
  void operator()(IEPKBook* book) const;
};
using QXKEPubBookPtr = std::unique_ptr<IEPKBook, QXKEPubBookDeleter>;

class QXKEPubEngine : public QXKDocEngine {
 public:
  /// The factory makes EPUB books' engine from now on (QXKDocEPUB).
  static void registerMaker();

  QXKEPubEngine();
  /// Closes a book still open.
  ~QXKEPubEngine() override;

  using QXKDocEngine::openBookfromPath;
  /// QXKOpenFailed for a file that is not an EPUB book or cannot be read, or the EPUB kit not
  /// started; nothing stays allocated then. EPUB books take no password.
  QXKOpenResult openBookfromPath(const std::string& path, const void* code) override;
  /// The opener shared with the pagination: a new open book and its pages object, or
  /// QXKOpenFailed with both left empty.
  QXKOpenResult openBookfromPath(const std::string& path, QXKEPubBookPtr* book,
                                 std::unique_ptr<QXKEPubPage>* pages);
  /// Stops outline and pagination (waiting until a running pass has left its chapter), then
  /// drops pages and book. Harmless on an engine that never opened. Always true.
  bool closeBook() override;

  // Pages (the chapter pages').
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& page, int* width,
                                               int* height) override;
  qx::ui::ImagePtr getPageImage(const QXKDocPageData& page);
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override;
  bool canPageNext(const QXKDocPageData& page) override;
  bool canPagePrevious(const QXKDocPageData& page) override;
  /// EPUB pages always fill the view.
  qx::ui::Size getPageSizeToView(int, const qx::ui::Rect& view, int) override { return view.size; }

  // Positions.
  bool getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) override;
  /// "page" holds an absolute page number; without a usable record the position comes from
  /// "percent".
  void getPosfromPagesInfo(const std::vector<long long>& record, QXKDictionary* position) override;
  bool getPosfromPercent(float percent, QXKDictionary* position) override;
  void gotoPosition(QXKDocPageData* page, const QXKDictionary& position) override;
  int getReflowParaIndex(const QXKDocPageData& page) override;
  int getReflowElemIndex(const QXKDocPageData& page) override;
  /// Index of the element equal to `value`, else of the first one above it (the size when all
  /// are below); 0 for an empty array.
  static int queryIndex(const std::vector<long long>& ascending, long long value);
  /// A record of cumulative page counts: not empty, not a signal, not starting with -1, and
  /// rising.
  bool isUsablePageBreaks(const std::vector<long long>& record) const;

  // Pagination.
  /// Lays the whole book out once on a second book object, and a third on a helper thread,
  /// reporting to the delegate from the calling (page-break) thread, which returns once the
  /// helper has ended. `first` is not read.
  void getPagesBreak(QXKDocPageData* first) override;
  void cancelProcessPagesBreak() override;

  // Catalogue, cover, information.
  void createDocCatalog() override;
  void cancelGenerateOutline() override;
  /// The title of a chapter from the catalogue, or "".
  std::string getCatalogTextByNumber(int chapter) override;
  /// Lets the pages drop their laid-out chapters.
  void cleanCacheData() override;
  qx::ui::ImagePtr getCover() override;
  /// "title", "author" (the book's, or ""), "publisher" (""), "number" (the chapter count).
  void getDocInfo(QXKDictionary* info) override;

  IEPKBook* book() const { return book_.get(); }
  QXKEPubPage* pages() const;
  int chapterCount() const { return static_cast<int>(nTotalPageNumber()); }

 private:
  void runPagesBreak();
  /// Switches pagination off and waits until no pass runs; later passes start nothing.
  void stopPagesBreak();
  /// Calls the delegate unless a close has begun; false when it did not.
  bool signal(const std::function<void(QXKDocEngineDelegate*)>& call);

  QXKEPubBookPtr book_;

  // A pagination pass in progress; closing waits until none is.
  std::mutex passLock_;
  std::condition_variable passEnded_;
  int passesRunning_ = 0;
  bool closing_ = false;
  std::mutex signalLock_;  // a pass's delegate call against close clearing the delegate
};
