// QXKTXTCatalog: the outline of a plain-text book, made of the lines that read as Chinese
// chapter headings ("第十二章", "【第三卷】"). Reading a large book takes seconds, so the result
// is cached in the settings' catalogue folder under a digest of the book's full path together
// with the book's size and modification time: two books of one name, or a book replaced in
// place, never share a stale outline whose offsets would jump to the wrong places.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocCatalog.h"

class QXKTXTCatalog : public QXKDocCatalog {
 public:
  /// Bytes of the book a pass reads at once.
  static constexpr size_t kReadAhead = 1 << 18;
  /// Headings a catalogue keeps: a long web novel has a few thousand chapters; a book of
  /// nothing but heading-like lines would otherwise make an outline many times its size. The
  /// pass stops at the last one kept, and a cache holding more is none.
  static constexpr size_t kMaxEntries = 20000;

  /// `textCoding` is the engine's detection result (0 to 5); it selects the decoding, the
  /// line-feed unit and the first offset of text. `directory` is where caches go; "" takes the
  /// settings' catalogue folder, and without one nothing is cached.
  QXKTXTCatalog(std::string path, int eStringEncoding, int textCoding,
                std::string directory = std::string());
  ~QXKTXTCatalog() override;
  QXKTXTCatalog(const QXKTXTCatalog&) = delete;
  QXKTXTCatalog& operator=(const QXKTXTCatalog&) = delete;

  /// The cached entries when a cache for this very book exists, else the entries read from the
  /// book (cached unless stopped or empty).
  const QXKArray& getOutline() override;
  bool didGeneratingCatalog() override { return hasGeneratedOutlines(filePath_); }
  bool hasGeneratedOutlines(const std::string& path) const;
  /// Replaces the entries with the cache's; false (and no entries) when there is no valid cache.
  bool loadOutline(const std::string& path, int eStringEncoding, int textCoding);
  bool saveOutlineData(const std::string& path, const QXKArray& entries) const;
  void deleteOutline(const std::string& path);
  /// The title of the last heading at or before `offset`; "" before the first or with none.
  std::string getCatalogTextByPageIndex(long long offset) const;
  /// Reads the book and fills the entries.
  void analyseCatalogFromFile(const std::string& path);

  /// Where the cache of the book at `path` lives; "" without a catalogue folder.
  std::string cachePath(const std::string& path) const;
  int fileStartPos() const { return fileStartPos_; }
  /// Times a catalogue opened a book for reading, process-wide (tests check a cache is used).
  static long long bookReads();

  // The heading rules, over decoded characters.
  static bool isBlankCharEx(char32_t c);
  static bool isNumberChar(char32_t c);
  static bool isFirstChar(char32_t c) { return c == U'第'; }
  static bool isLastChar(char32_t c);
  /// The trimmed candidate of a decoded line, or false when its length is outside 3 to 49.
  static bool formatLineText(const std::u32string& line, std::u32string* candidate);
  static bool analyseLineText(const std::u32string& candidate);

 private:
  bool openFile(const std::string& path);
  void closeFile();
  bool hasOpenedDoc() const { return fpReader_ != nullptr; }
  /// The next line's bytes (line feed excluded); false when the line yields nothing.
  bool readNextLineData(std::string* line);
  /// Refills the read-ahead from the file; false at its end or on a read error.
  bool refill();
  bool decode(const std::string& bytes, std::u32string* out);
  size_t lineFeedUnit() const { return textCoding_ == 2 || textCoding_ == 3 ? 2 : 1; }

  std::string filePath_;
  std::string directory_;
  int eStringEncoding_ = 0;
  int textCoding_ = 0;
  int fileStartPos_ = 0;
  std::FILE* fpReader_ = nullptr;
  long long startOffset_ = 0;
  long long currentOffset_ = 0;
  long long totalFileLength_ = 0;
  void* converter_ = reinterpret_cast<void*>(-1);  // iconv_t during a pass
  // The pass reads the book in large blocks and finds line feeds in them; a line is cut from
  // the block, never read byte by byte.
  std::vector<char> ahead_;
  size_t aheadAt_ = 0, aheadEnd_ = 0;
  std::string decodeIn_, decodeOut_;  // kept across lines: a pass decodes millions
};
