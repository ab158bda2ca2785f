// QXKKTVFAnnotation: the bookmark and annotation holder of a KTVF book that carries its own
// reading data. While the book is open everything lives in the kit's annotation store; the
// book's "ReadingData" extension part is read into the store at open and written back from it
// at close through the document toolkit's append save, so the annotations travel with the
// file. Only made for books that may carry reading data (the engine decides). Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"

class CXPLDocument;

/// What writing the reading data into the book came to.
enum QXKReadingDataResult : int {
  QXKReadingDataWritten = 0,
  QXKReadingDataNotWritten = 1,  // no document, the toolkit refused the part or the save
  QXKReadingDataTooLarge = 2,    // past what reading it back would take: the old part stays
};

class QXKKTVFAnnotation : public QXKDocAnnotation {
 public:
  static constexpr const wchar_t* kPartID = L"A3F7E980EFD1445995D60F2DCB1C8CB6";
  static constexpr const wchar_t* kPartName = L"ReadingData";
  static constexpr const wchar_t* kPartVersion = L"1";

  /// The document is borrowed from the engine and must outlive the holder; without one reading
  /// finds nothing and writing answers false.
  explicit QXKKTVFAnnotation(CXPLDocument* doc);

  /// Fills the store from the book's part. Rows the reader changed since the book was last
  /// written are kept instead (a crash between open and close), and then the book is marked
  /// changed so the next close writes them.
  void loadAnnotation() override;
  /// When something changed: the store's annotations into the book, or the part removed when
  /// none is left. The store marks its rows written only when the book's save answered 0; a
  /// failed save keeps them marked, to be written at the next close.
  void saveAnnotation() override;
  void updateAnnObject(QXKAnnotationObject* object) override;
  bool addAnnot(QXKAnnotationObject* object) override;
  bool deleteAnnot(QXKAnnotationObject* object) override;
  std::unique_ptr<QXKAnnotationObjects> getAnnObjectsfromPageNumber(int page) override;

  // Bookmarks are bookmark objects of the store; `bookMarkArray` mirrors them with "annID".
  void loadBookMark() override;
  /// Stores each record under its "annID" (a new row when it has none). False when a
  /// statement failed.
  bool updateBookMark(const std::vector<Bookmark>& bookmarks) override;
  /// Sets the record's "annID" to its new store id and appends it.
  bool addBookMark(Bookmark& bookmark) override;
  bool deleteBookMark(int index) override;
  /// Removes every bookmark of the page and rebuilds the list from the store.
  bool deleteBookMarks(int page) override;
  bool deleteBookMark(int page, long long paraIndex, long long elemIndex) override;
  /// Appends a record for each bookmark object of the store.
  void getBookmarkFromKTVF(std::vector<Bookmark>* out);
  bool deleteBookmarkFromKTVF(const Bookmark& bookmark);
  /// As updateBookMark, always as new rows.
  bool importBookmarksDataToKTVF(const std::vector<Bookmark>& bookmarks);

  /// The book's reading data as a new collection; null without a document, without the part,
  /// or for data the parser refuses.
  std::unique_ptr<QXKAnnotationObjects> parserExtentionData();
  /// Stores `xml` as the part (removes the part for null or empty) and saves the book by
  /// appending. True only when the change and the save both answered 0.
  bool saveExtentionData(const std::string* xml);
  /// The same, with why it was not written.
  int writeReadingData(const std::string* xml);
  /// The bytes of the book's part; empty without a document or a part.
  std::string readingDataBytes();
  /// The hex SHA-256 of a part's bytes, by which the store knows a part it holds.
  static std::string Digest(const std::string& bytes);

 private:
  bool storeBookmark(const Bookmark& bookmark, bool keepID, uint32_t* id);

  CXPLDocument* doc_;
};
