// The store is the one place annotations live while the book is open; the book's part is read
// into it at open and rebuilt whole from it at close. The store's crash safety decides which
// side wins at open: rows not yet written into the book (a kill, a failed save) survive the
// refill and make this holder changed, so the close that follows writes them.
//
// The book is written by the toolkit's append save: the new revision is flushed before it is
// linked, so a kill leaves the old or the new book, never a torn one.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFAnnotation.h"

#include <climits>
#include <cstring>
#include <ctime>

#include "NuvraKit/Source/Model/AnnotationParser.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKLog.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"


namespace {

long long IntOf(const qx::PlistValue& dict, const char* key, long long fallback) {
  const qx::PlistValue* v = dict.Find(key);
  return v && v->type == qx::PlistValue::kInteger ? v->integer : fallback;
}

// The one date form of records and the store; anything else is left out of the record.
bool IsDateText(const std::string& text) {
  struct tm parsed;
  std::memset(&parsed, 0, sizeof parsed);
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parsed);
  return end && *end == '\0';
}

bool At(const qx::PlistValue& b, int page, long long para, long long elem) {
  return IntOf(b, "pageNo", -1) == page && IntOf(b, "paraIndex", -1) == para &&
         IntOf(b, "elemIndex", -1) == elem;
}

}  // namespace

QXKKTVFAnnotation::QXKKTVFAnnotation(CXPLDocument* doc) : doc_(doc) {}

void QXKKTVFAnnotation::loadAnnotation() {
  const std::string bytes = readingDataBytes();
  const std::string digest = Digest(bytes);
  QXKDataBase* store = QXKDataBase::sharedDatabase();
  store->insertAnnotationsInfo();
  store->setFileIDbyPath(filePath);
  // The store already holds what the part holds (it was imported or written last time, and
  // nothing changed since): reading a part of thousands of annotations again adds nothing.
  if (store->isBookCurrent(digest)) return;
  std::unique_ptr<QXKAnnotationObjects> fromBook =
      bytes.empty() ? nullptr : AnnotationParser::loadAnnotation(bytes);
  if (store->loadAnnotationsFromBook(fromBook.get(), fromBook ? digest : std::string()))
    bChanged = true;
}

void QXKKTVFAnnotation::saveAnnotation() {
  if (!bChanged) return;
  QXKDataBase* store = QXKDataBase::sharedDatabase();
  std::unique_ptr<QXKAnnotationObjects> all = store->getAllAnnotations();
  if (all && all->getAnnotationCount() > 0) {
    const std::string xml = AnnotationParser::saveAnnotation(*all);
    if (writeReadingData(&xml) != QXKReadingDataWritten) return;
    store->markAnnotationsSaved(Digest(xml));
    QXKDocAnnotation::saveAnnotation();
    return;
  }
  // Nothing left: the part goes; the flag stays as it was.
  if (writeReadingData(nullptr) == QXKReadingDataWritten) store->markAnnotationsSaved(Digest(""));
}

void QXKKTVFAnnotation::updateAnnObject(QXKAnnotationObject* object) {
  QXKDocAnnotation::updateAnnObject(object);
  QXKDataBase::sharedDatabase()->updateAnnObject(object);
}

bool QXKKTVFAnnotation::addAnnot(QXKAnnotationObject* object) {
  QXKDocAnnotation::addAnnot(object);
  return QXKDataBase::sharedDatabase()->insertAnnObject(object);
}

bool QXKKTVFAnnotation::deleteAnnot(QXKAnnotationObject* object) {
  QXKDocAnnotation::deleteAnnot(object);
  return object && QXKDataBase::sharedDatabase()->deleteAnnObject(object->nID);
}

std::unique_ptr<QXKAnnotationObjects> QXKKTVFAnnotation::getAnnObjectsfromPageNumber(int page) {
  return QXKDataBase::sharedDatabase()->getAnnotationsfromStartPageNumber(page);
}

// ---- Bookmarks

bool QXKKTVFAnnotation::storeBookmark(const Bookmark& bookmark, bool keepID, uint32_t* id) {
  QXKAnnBookmarkObject object;
  if (const qx::PlistValue* title = bookmark.Find("title"))
    if (title->type == qx::PlistValue::kString) object.strContent = title->text;
  object.nPageNumber = static_cast<int>(IntOf(bookmark, "pageNo", 0));
  if (const qx::PlistValue* date = bookmark.Find("date"))
    if (date->type == qx::PlistValue::kDate) object.createdTime = date->text;
  object.nParaIndex = static_cast<uint32_t>(IntOf(bookmark, "paraIndex", 0));
  object.nElemIndex = static_cast<uint32_t>(IntOf(bookmark, "elemIndex", 0));
  if (keepID) object.nID = static_cast<uint32_t>(IntOf(bookmark, "annID", 0));
  if (!QXKDataBase::sharedDatabase()->insertAnnObject(&object)) return false;
  if (id) *id = object.nID;
  return true;
}

void QXKKTVFAnnotation::loadBookMark() {
  bookMarkArray.clear();
  getBookmarkFromKTVF(&bookMarkArray);
}

bool QXKKTVFAnnotation::updateBookMark(const std::vector<Bookmark>& bookmarks) {
  bool ok = true;
  for (const Bookmark& b : bookmarks) ok = storeBookmark(b, true, nullptr) && ok;
  if (!bookmarks.empty()) bChanged = true;
  return ok;
}

bool QXKKTVFAnnotation::importBookmarksDataToKTVF(const std::vector<Bookmark>& bookmarks) {
  bool ok = true;
  for (const Bookmark& b : bookmarks) ok = storeBookmark(b, false, nullptr) && ok;
  if (!bookmarks.empty()) bChanged = true;
  return ok;
}

bool QXKKTVFAnnotation::addBookMark(Bookmark& bookmark) {
  uint32_t id = 0;
  bool ok = storeBookmark(bookmark, false, &id);
  if (ok) bookmark.Set("annID", qx::PlistValue::Integer(id));
  bookMarkArray.push_back(bookmark);
  bChanged = true;
  return ok;
}

bool QXKKTVFAnnotation::deleteBookMark(int index) {
  if (index < 0 || static_cast<size_t>(index) >= bookMarkArray.size()) return false;
  bool ok = deleteBookmarkFromKTVF(bookMarkArray[index]);
  bookMarkArray.erase(bookMarkArray.begin() + index);
  return ok;
}

bool QXKKTVFAnnotation::deleteBookMarks(int page) {
  bool ok = true;
  for (const Bookmark& b : bookMarkArray)
    if (IntOf(b, "pageNo", -1) == page) ok = deleteBookmarkFromKTVF(b) && ok;
  loadBookMark();
  return ok;
}

bool QXKKTVFAnnotation::deleteBookMark(int page, long long paraIndex, long long elemIndex) {
  for (size_t i = 0; i < bookMarkArray.size(); ++i)
    if (At(bookMarkArray[i], page, paraIndex, elemIndex))
      return deleteBookMark(static_cast<int>(i));
  return false;
}

void QXKKTVFAnnotation::getBookmarkFromKTVF(std::vector<Bookmark>* out) {
  if (!out) return;
  std::unique_ptr<QXKAnnotationObjects> marks =
      QXKDataBase::sharedDatabase()->getBookmarksAnnObject();
  if (!marks) return;
  for (const auto& a : marks->annObjects()) {
    auto* mark = dynamic_cast<const QXKAnnSimpleTextObject*>(a.get());
    if (!mark) continue;
    Bookmark b = qx::PlistValue::Dict();
    if (IsDateText(mark->createdTime)) {
      qx::PlistValue date;
      date.type = qx::PlistValue::kDate;
      date.text = mark->createdTime;
      b.Set("date", date);
    }
    b.Set("title", qx::PlistValue::String(mark->strContent));
    b.Set("pageNo", qx::PlistValue::Integer(mark->nPageNumber));
    b.Set("paraIndex", qx::PlistValue::Integer(mark->nParaIndex));
    b.Set("elemIndex", qx::PlistValue::Integer(mark->nElemIndex));
    b.Set("annID", qx::PlistValue::Integer(mark->nID));
    out->push_back(std::move(b));
  }
}

bool QXKKTVFAnnotation::deleteBookmarkFromKTVF(const Bookmark& bookmark) {
  bChanged = true;
  return QXKDataBase::sharedDatabase()->deleteAnnObject(IntOf(bookmark, "annID", -1));
}

// ---- The book's part

std::string QXKKTVFAnnotation::Digest(const std::string& bytes) { return sha256Hex(bytes); }

std::string QXKKTVFAnnotation::readingDataBytes() {
  std::string bytes;
  if (!doc_) return bytes;
  __DK_EXTENSION_PART part;
  part.partID = kPartID;
  part.name = kPartName;
  part.version = kPartVersion;
  if (doc_->GetExtensionPartByID(part) == 0 && part.data.length > 0 && part.data.data)
    bytes.assign(reinterpret_cast<const char*>(part.data.data),
                 static_cast<size_t>(part.data.length));
  doc_->FreeExtensionPart(part);
  return bytes;
}

std::unique_ptr<QXKAnnotationObjects> QXKKTVFAnnotation::parserExtentionData() {
  const std::string bytes = readingDataBytes();
  return bytes.empty() ? nullptr : AnnotationParser::loadAnnotation(bytes);
}

bool QXKKTVFAnnotation::saveExtentionData(const std::string* xml) {
  return writeReadingData(xml) == QXKReadingDataWritten;
}

int QXKKTVFAnnotation::writeReadingData(const std::string* xml) {
  if (!doc_) return QXKReadingDataNotWritten;
  // A part the reader would refuse at the next open is not written: the book keeps the part
  // it has, and the store keeps every row, unsaved.
  if (xml && xml->size() > AnnotationParser::kMaxDocumentBytes) {
    DKLogError("kit: reading data of %zu bytes not written: over %zu", xml->size(),
               AnnotationParser::kMaxDocumentBytes);
    return QXKReadingDataTooLarge;
  }
  auto* toolkit =
      static_cast<IXEKDocumentToolkit*>(doc_->QueryInterface(XEK_IID_IXEKDocumentToolkit));
  if (!toolkit) return QXKReadingDataNotWritten;
  if (xml && !xml->empty()) {
    __DK_EXTENSION_PART part;
    part.partID = kPartID;
    part.name = kPartName;
    part.version = kPartVersion;
    part.author = L"1";
    part.company = L"1";
    part.data.length = static_cast<int32_t>(xml->size());
    // The toolkit copies the bytes; it never writes through the pointer.
    part.data.data = reinterpret_cast<unsigned char*>(const_cast<char*>(xml->data()));
    if (toolkit->SetExtensionPartByID(part) != 0) return QXKReadingDataNotWritten;
  } else if (doc_->GetExtensionPartByID(CUnicodeString(kPartID))) {
    // Only a part that is there must go: a book that never had one saves unchanged.
    if (toolkit->RemoveExtensionPartByID(kPartID) != 0) return QXKReadingDataNotWritten;
  }
  return toolkit->Save(true) == 0 ? QXKReadingDataWritten : QXKReadingDataNotWritten;
}
