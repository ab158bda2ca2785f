// QXKTXTEngine: the engine of plain-text books. A text book has no pages of its own: a page is
// the byte offset it starts at, and its text is read in blocks of bytes around that offset,
// decoded in the detected encoding and laid out by the text renderer's simple block processor.
// Lines that do not decode are dropped and remembered, and every mapping of decoded lengths
// back to file offsets steps over them.
//
// Threads: opening, closing and settings on the main thread; page reading and searching on the
// caller's thread under the kit's render lock. The dirty-line list has a lock of its own: the
// page-break pass reads the same file through the shared inner open.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEncoding.h"

class CXEKTextRenderer;
class ISimpleBlockProcessor;
class QXKTXTFlow;
class QXKTXTPage;

/// The engine's read handle: positioned reads on one open file, counted for the benchmarks.
class QXKTXTFile {
 public:
  /// Null when the file cannot be opened for reading.
  static std::unique_ptr<QXKTXTFile> open(const std::string& path);
  /// A second handle on the same open file (for a reader on another thread); null on failure.
  std::unique_ptr<QXKTXTFile> duplicate() const;
  ~QXKTXTFile();
  QXKTXTFile(const QXKTXTFile&) = delete;
  QXKTXTFile& operator=(const QXKTXTFile&) = delete;

  long long length() const;
  /// Up to `n` bytes from `offset`; fewer at the end of the file, none before 0.
  std::string readAt(long long offset, int n);
  long long readCount() const { return reads_; }

 private:
  explicit QXKTXTFile(int fd) : fd_(fd) {}
  int fd_;
  long long reads_ = 0;
};

/// Page actions of getDocPageDatafrom.
enum QXKTXTPageAction {
  QXKTXTPagePrevious = 0,
  QXKTXTPageNext = 1,
  QXKTXTPageSame = 2,
  QXKTXTPageNone = 3,
  QXKTXTPageSameWithoutBreaks = 4,
};

/// One-entry reports of a page-break pass that made no list.
enum QXKTXTPageBreakReport : long long {
  QXKTXTBreakNoProgress = -1001,   // 100 pages in a row did not advance
  QXKTXTBreakSwitchedOff = -1002,  // switched off before the end
  QXKTXTBreakExists = -1003,       // the delegate holds a list for this scale already
};

class QXKTXTEngine : public QXKDocEngine {
 public:
  /// "Not found" of the byte searches.
  static constexpr int kNotFound = 0x7FFFFFFF;
  /// Largest file this engine reads: offsets are 32-bit.
  static constexpr long long kMaxFileLength = 0x7FFFFFFF;

  /// The factory makes plain-text books' engine from now on (QXKDocTXT).
  static void registerMaker();

  QXKTXTEngine();
  ~QXKTXTEngine() override;

  using QXKDocEngine::openBookfromPath;
  /// QXKOpenFailed: no file, too large, no renderer. Text books take no password.
  QXKOpenResult openBookfromPath(const std::string& path, const void* code) override;
  /// The part of opening the page-break pass shares: empty renderer and processor slots are
  /// filled with new ones (owned by the caller), the flow slot receives a new flow.
  QXKOpenResult openBookfromPath(const std::string& path, CXEKTextRenderer** renderer,
                                 ISimpleBlockProcessor** processor,
                                 std::unique_ptr<QXKTXTFlow>* flow);
  /// The file alone: handle, length and encoding, with no renderer (readers of the bytes that
  /// lay nothing out). 1, or 0 for a file that cannot be read or is too large.
  int openTextFile(const std::string& path);
  bool closeBook() override;
  void closeFile();
  bool hasOpenedDoc() const { return file_ != nullptr; }
  bool initReflow() const { return true; }
  bool hasReflowInfo() const { return true; }

  void getDocInfo(QXKDictionary* info) override;
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& page, int* width,
                                               int* height) override;
  /// Lays out the page that starts at `startOffset` into the request's rectangle and stores
  /// it, with the offset after it, in the request. False when there is nothing to lay out.
  /// The caller holds the render lock.
  bool layoutPageAt(QXKTXTDocPageData* page, int startOffset);
  float getPercentForPosition(int offset) const;

  // Paging (QXKTXTPageAction). Every answer is a new laid-out page, or null; the render lock is
  // taken inside.
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override;
  /// The page that starts at the request's currentOffset.
  std::unique_ptr<QXKTXTDocPageData> getPageDownPageData(const QXKTXTDocPageData& page);
  /// The page that ends at (about) the request's startOffset, laid out forward again.
  std::unique_ptr<QXKTXTDocPageData> getPageUpPageData(const QXKTXTDocPageData& page);
  /// Actions 0 to 2 through a usable page-break list.
  std::unique_ptr<QXKTXTDocPageData> getDocPageFromPageBreak(const QXKTXTDocPageData& page,
                                                             int action,
                                                             const std::vector<long long>& breaks);
  bool canPageNext(const QXKDocPageData& page) override;
  bool canPagePrevious(const QXKDocPageData& page) override;

  // Positions. "page" is a file offset; page numbers of a page-break list count from 1.
  void gotoPosition(QXKDocPageData* page, const QXKDictionary& position) override;
  bool getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) override;
  bool getPosfromPercent(float percent, QXKDictionary* position) override;
  void getPosfromPagesInfo(const std::vector<long long>& breaks, QXKDictionary* position) override;
  float getReadingPercent(const QXKDocPageData& page) const;
  int getReflowParaIndex(const QXKDocPageData& page) override;
  std::string getBookMarkContentfromPage(const QXKDocPageData& page) override;
  /// Index of the entry equal to `value`, else of the last one below it; -1 below the first.
  static int queryIndex(const std::vector<long long>& ascending, long long value);
  /// A list of page starts, not a one-entry report or [-1].
  static bool isUsablePageBreaks(const std::vector<long long>& breaks);

  // The page-break pass.
  void getPagesBreak(QXKDocPageData* first) override;
  void cancelProcessPagesBreak() override;

  // The chapter catalogue.
  void createDocCatalog() override;
  /// The chapter holding `offset`; "" while the catalogue is being built or without one.
  std::string getCatalogTextByPageIndex(long long offset);
  /// Asks a running build to stop and waits for it.
  void cancelGenerateOutline() override;
  void deleteCatalog() override { deleteOutline(); }
  /// "currentPageNumber": the page of the page-break list an entry's offset falls on, while
  /// the list is usable; none otherwise.
  void numberCatalogPages(QXKArray* entries) override;
  void deleteOutline();

  // Settings and encoding.
  void updateBookSettings() override;
  void getCurrentReflowScale(int size);
  int getTextEncoding();
  void setStringEncodingAccordingToResult(int result);
  void setMaxBlockBuffer(double fontSize);
  void setHyphenationLanguage(int value, ISimpleBlockProcessor* processor);
  void setAlignType(int value, ISimpleBlockProcessor* processor);
  void setBlanklineStrategy(int value, ISimpleBlockProcessor* processor);
  void setFirstLineIndent(double value, ISimpleBlockProcessor* processor);
  void setLineGap(double value);
  void setParaSpacing(double value);
  void setDefaultFont(const std::string& name, const std::string& path,
                      ISimpleBlockProcessor* processor, CXEKTextRenderer* renderer);

  // Reading. Offsets are file offsets; one given by pointer is moved. A null handle is the
  // engine's own.
  std::optional<std::wstring> readNextBlockData(int* offset, QXKTXTFile* handle = nullptr);
  std::optional<std::wstring> readPreBlockData(int* offset);
  /// `cut`, when given, says whether the rest stopped at lineReach() without a delimiter.
  std::string readNextLineData(int* offset, QXKTXTFile* handle = nullptr, bool* cut = nullptr);
  /// `unbroken`, when given, says whether no delimiter came within lineReach(): the offset is
  /// then left where it was (0 taken).
  int getPreLinePos(int* offset, bool* unbroken = nullptr);
  void ignoreInvalidChar(int* offset);
  bool isNewParagraph(int offset, QXKTXTFile* handle = nullptr);
  int skipToNextValidOffsetFrom(int offset, int validLength) const;
  int skipToPrevValidOffsetFrom(int offset, int validLength) const;
  /// Not found also when none lies within `reach` bytes of the offset (-1: any distance).
  int findNextLineBreak(int offset, QXKTXTFile* handle = nullptr, int reach = -1);
  int findPrevLineBreak(int offset, QXKTXTFile* handle = nullptr, int reach = -1);
  /// How far a search for a delimiter or line break looks: one block.
  int lineReach() const;
  std::wstring reConstructContentWithData(const std::string& bytes, int offset,
                                          QXKTXTFile* handle = nullptr);

  // Byte searches over a run.
  static int findDelimiterIndex(const std::string& bytes);
  static int reversefindDelimiterIndex(const std::string& bytes);
  static int findNextLineBreakFromStart(const std::string& bytes, int start);
  static int findFirstLineBreak(const std::string& bytes) {
    return findNextLineBreakFromStart(bytes, 0);
  }
  static int reverseFindFirstLineBreak(const std::string& bytes);

  struct DirtyLine {
    int offset;
    int length;
    bool operator==(const DirtyLine& o) const { return offset == o.offset && length == o.length; }
  };
  /// The undecodable ranges found so far, in file order; lines that touch or overlap are
  /// one range.
  std::vector<DirtyLine> dirtyLines() const;

  // Facts for tests, tools and benchmarks.
  int textCoding() const { return textCoding_; }
  QXKTXTStringEncoding stringEncoding() const { return eStringEncoding_; }
  int fileStartPos() const { return fileStartPos_; }
  int totalFileLength() const { return totalFileLength_; }
  int pageBlockSize() const { return pageBlockSize_; }
  int pageLineSize() const { return pageLineSize_; }
  double fontSize() const { return dFontSize_; }
  void setFontSize(double size) { dFontSize_ = size; }
  const std::vector<int>& scaleArray() const { return scaleArray_; }
  long long blockReads() const { return blockReads_.load(); }
  ISimpleBlockProcessor* processor() const { return processor_; }
  /// The face each layout slot uses: 0 narrow characters, 1 wide ones.
  const std::wstring& slotFace(int slot) const { return slot == 0 ? narrowFace_ : wideFace_; }
  CXEKTextRenderer* textRenderer() const { return renderer_; }
  QXKTXTFlow* flow() const;
  /// The kit's mark for the encoding in front of each UTF-16 run.
  std::string byteOrderMark() const;

 private:
  bool isTablet() const;
  static double screenScale();
  QXKTXTFile* handleOr(QXKTXTFile* handle) const { return handle ? handle : file_.get(); }
  /// Decodes a run of file bytes (without the mark) that starts at `offset`; rebuilds it line
  /// by line when it fails as a whole.
  std::wstring decodeRun(const std::string& bytes, int offset, QXKTXTFile* handle);
  void addDirtyLine(int offset, int length);
  /// The first of the starts from `start` on (up to three bytes further) from which the bytes
  /// up to `end` decode: `start` cut a line where no delimiter was.
  int characterStartFrom(int start, int end);
  void applyAllSettings(ISimpleBlockProcessor* processor);
  /// A renderer with its processor, fonts at dFontSize and the settings; false on failure.
  bool createRenderer(CXEKTextRenderer** renderer, ISimpleBlockProcessor** processor);
  /// One page at `start` through the given processor and read handle: its end offset in
  /// `page`, and its text and records when `keepText`. False without a block or enumerator.
  bool layoutPage(ISimpleBlockProcessor* processor, QXKTXTFile* handle, QXKTXTDocPageData* page,
                  int start, bool keepText);
  /// The layout box for a page rectangle, set on the processor.
  static void setPageBox(ISimpleBlockProcessor* processor, const qx::ui::Rect& rcPage,
                         double heightFactor = 1);
  std::unique_ptr<QXKTXTDocPageData> pageDownLocked(const QXKTXTDocPageData& page);
  /// The character at which the page that ends at the end of `text` begins.
  size_t findPageUpStart(const std::wstring& text, int blockStart, const qx::ui::Rect& rcPage);
  void runPagesBreak(QXKTXTDocPageData* first);
  /// Switches the page-break pass off and waits until none runs; later passes start nothing.
  void stopPagesBreak();

  CXEKTextRenderer* renderer_ = nullptr;      // owned
  ISimpleBlockProcessor* processor_ = nullptr;  // the renderer's
  std::unique_ptr<QXKTXTFile> file_;
  int totalFileLength_ = 0;
  int fileStartPos_ = 0;
  int pageBlockSize_ = 3000;
  int pageLineSize_ = 100;
  int textCoding_ = QXKTXTCodingTiny;
  QXKTXTStringEncoding eStringEncoding_ = QXKTXTStringSingleByte;
  double dFontSize_ = 0;
  // The kit's Chinese face carries no Latin letters here, so narrow characters (Latin, and
  // symbols above U+FFFF) are laid out and drawn with a face that has them.
  std::wstring narrowFace_ = L"DejaVu Sans";
  std::wstring wideFace_ = L"DefaultGBKFontName";
  std::vector<int> scaleArray_;
  std::atomic<long long> blockReads_{0};

  // A page-break pass in progress; closing waits until none is.
  std::mutex passLock_;
  std::condition_variable passEnded_;
  int passesRunning_ = 0;
  bool closing_ = false;

  mutable std::mutex dirtyLock_;
  // The dirty lines by start, lines that touch or overlap kept as one range (start -> end):
  // a book of thousands of undecodable lines is looked up at every page, and a run of short
  // ones kept line by line cost many times the bytes it holds.
  std::map<int, long long> dirty_;

  // The settings last given to the processor.
  float firstLineIndent_ = 0, paraSpace_ = 0, lineSpace_ = 0;
  int textAlign_ = 0, nHyphenationLanguage_ = 0, blanklineStrategy_ = 0;
  std::string defaultAnsiFontFileName_, defaultGBFontFileName_;
};
