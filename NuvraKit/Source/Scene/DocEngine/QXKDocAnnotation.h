// QXKDocAnnotation: an open book's holder of bookmarks and annotations. This base keeps the
// bookmark list and a changed flag and stores the bookmarks in a property list per book,
// named by a digest of the book's full path (two books of one file name never share it) and
// written beside and renamed into place. Holders of formats with their own reading data
// derive from it. Main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"
#include "platform/foundation/plist.h"

class QXKDocAnnotation {
 public:
  /// A bookmark record: a dict with "pageNo", "paraIndex", "elemIndex" (integers), "title"
  /// (string), "date" (date, "yyyy-MM-dd'T'HH:mm:ss") and, in holders over the store, "annID".
  using Bookmark = qx::PlistValue;

  QXKDocAnnotation() = default;
  virtual ~QXKDocAnnotation() = default;

  virtual void loadAnnotation() {}
  virtual void saveAnnotation() { bChanged = false; }
  virtual void updateAnnObject(QXKAnnotationObject*) { bChanged = true; }
  virtual bool addAnnot(QXKAnnotationObject*) {
    bChanged = true;
    return false;
  }
  virtual bool deleteAnnot(QXKAnnotationObject*) {
    bChanged = true;
    return false;
  }
  virtual void hiddenAnnot(QXKAnnotationObject*) {}
  virtual std::optional<std::string> getContentTextforAnnObject(QXKAnnotationObject*) {
    return std::nullopt;
  }
  virtual std::unique_ptr<QXKAnnotationObjects> getAnnObjectsfromPageNumber(int) {
    return nullptr;
  }

  bool hasBookMark(int page) const;
  bool hasBookMark(int page, long long paraIndex, long long elemIndex) const;
  virtual std::vector<Bookmark> getBookMark() const { return bookMarkArray; }
  /// The book's list from its file, or an empty list when there is none or it is unreadable.
  virtual void loadBookMark();
  /// Makes `bookmarks` the book's list and writes it. False when the file was not written.
  virtual bool updateBookMark(const std::vector<Bookmark>& bookmarks);
  virtual bool addBookMark(Bookmark& bookmark);
  /// False for an index outside the list.
  virtual bool deleteBookMark(int index);
  /// Removes every bookmark of the page and writes the list.
  virtual bool deleteBookMarks(int page);
  /// Removes the first bookmark at the position and writes the list.
  virtual bool deleteBookMark(int page, long long paraIndex, long long elemIndex);
  /// Replaces the title when it differs; writes the list either way.
  bool updateBookMarkTitle(const std::string& title, int index);

  /// DataRoot()/Library/UserData/Bookmarks/<SHA-256 of filePath, hex>.plist
  std::string bookmarkFilePath() const;
  /// A bookmark record for now.
  static Bookmark makeBookmark(int page, long long paraIndex, long long elemIndex,
                               const std::string& title);
  /// The one date form of bookmark records, local time.
  static std::string dateText();
  /// SHA-256 of bytes as 64 lower-case hex digits ("" when the digest cannot be made): the
  /// names of per-book files and the marks by which stores know a part they hold.
  static std::string sha256Hex(const std::string& bytes);

  bool bChanged = false;
  std::string filePath;
  std::vector<Bookmark> bookMarkArray;
};
