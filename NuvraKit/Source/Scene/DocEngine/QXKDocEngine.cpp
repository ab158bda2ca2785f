// The engine base: the common open and close, the factory, position and bookmark routing, and
// the outline thread. The outline thread is joined (never detached) so an engine is never
// freed under a build that still reports to it. While a build runs, titles answer "": the
// build fills the catalogue without a lock, and a reader that sees the state built sees all
// that the build wrote.
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"

#include <cmath>
#include <map>
#include <mutex>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"

namespace {
std::mutex g_makersLock;
// A function-local static is built on first use, so makers can be registered from static
// initialisers whatever order those run in. Callers hold g_makersLock while they use the map.
std::map<QXKDocFormat, QXKDocEngine::Maker>& Makers() {
  static std::map<QXKDocFormat, QXKDocEngine::Maker> makers;
  return makers;
}

// Decodes UTF-8 into code points. The lead byte gives the length n and its own low bits, and each
// following byte adds six more: E2 82 AC gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 =
// 8364, which is U+20AC. A byte that cannot start a sequence becomes U+FFFD and takes one step.
std::u32string Utf32(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = n == 1 ? (c < 0x80 ? c : 0xFFFD) : (c & (0x7F >> n));
    // Cutting n to the bytes that are left keeps the loop below from reading past the end of the
    // string.
    if (i + n > utf8.size()) n = utf8.size() - i, cp = 0xFFFD;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}
}  // namespace

QXKDocEngine::QXKDocEngine() = default;

// A std::thread destroyed while still joinable ends the process, so the join has to happen here.
// The stop flag is not raised, so without an earlier closeBook this waits for the build to finish.
QXKDocEngine::~QXKDocEngine() { joinOutlineThread(); }

// A second registration for the same type replaces the first.
void QXKDocEngine::registerEngineMaker(QXKDocFormat type, Maker maker) {
  std::lock_guard<std::mutex> hold(g_makersLock);
  Makers()[type] = std::move(maker);
}

std::unique_ptr<QXKDocEngine> QXKDocEngine::createEngineWithType(QXKDocFormat type) {
  if (type < QXKDocKTVF || type > QXKDocEPUB) return nullptr;
  // The maker is copied under the lock and run outside it, so a maker may itself register or
  // create engines without deadlock.
  Maker maker;
  {
    std::lock_guard<std::mutex> hold(g_makersLock);
    auto it = Makers().find(type);
    if (it == Makers().end()) return nullptr;
    maker = it->second;
  }
  std::unique_ptr<QXKDocEngine> engine = maker();
  if (engine) engine->setDocType(type);
  return engine;
}

// The caller owns the buffer and frees it with delete[]. It has one element per code point plus
// one; the value-initialising parentheses make that last one the terminator.
wchar_t* QXKDocEngine::allocWCharWithString(const std::string& utf8) {
  std::u32string wide = Utf32(utf8);
  wchar_t* buffer = new wchar_t[wide.size() + 1]();
  for (size_t i = 0; i < wide.size(); ++i) buffer[i] = static_cast<wchar_t>(wide[i]);
  return buffer;
}

std::wstring QXKDocEngine::wideString(const std::string& utf8) {
  std::u32string wide = Utf32(utf8);
  return std::wstring(wide.begin(), wide.end());
}

// The bytes are copied undecoded. std::string::copy adds no terminator, so the zeroed extra byte
// provides it.
char* QXKDocEngine::allocCharWithString(const std::string& utf8) {
  char* buffer = new char[utf8.size() + 1]();
  utf8.copy(buffer, utf8.size());
  return buffer;
}

QXKOpenResult QXKDocEngine::openBookfromPath(const std::string& path, const void*) {
  if (flow_) flow_->setDocEngineDelegate(this);
  if (fixed_) fixed_->setDocEngineDelegate(this);
  // A path set before this call wins over the argument. closeBook clears it so that the next open
  // can take a new one.
  if (filePath_.empty()) filePath_ = path;
  if (!annotation_) annotation_ = std::make_unique<QXKDocAnnotation>();
  // The path must reach the holder before the two loads, because the bookmark file's name is made
  // from it. A holder that is already in place is kept and not replaced.
  annotation_->filePath = filePath_;
  annotation_->loadAnnotation();
  annotation_->loadBookMark();
  return QXKOpenOK;
}

// The order matters: the stop flag lets a build that watches it end early, the join makes sure no
// build is still running, and the annotations are saved before their holder is dropped.
bool QXKDocEngine::closeBook() {
  if (QXKDocCatalog* catalog = getDocCatalog(); catalog && eGenerateOutLine_ == QXKOutlineBuilding)
    catalog->generateCatalogEnd();
  joinOutlineThread();
  if (annotation_) annotation_->saveAnnotation();
  annotation_.reset();
  filePath_.clear();
  return true;
}

void QXKDocEngine::setStrategies(std::unique_ptr<QXKDocFixed> fixed,
                                 std::unique_ptr<QXKDocFlow> flow) {
  fixed_ = std::move(fixed);
  flow_ = std::move(flow);
  if (fixed_) fixed_->setDocEngine(this);
  if (flow_) flow_->setDocEngine(this);
  // currentStrategy_ points into the owned strategies, and the old ones were freed by the moves
  // above, so it must be set again here. The fixed strategy is preferred; with neither it is null.
  currentStrategy_ = fixed_ ? static_cast<QXKDocStrategy*>(fixed_.get()) : flow_.get();
}

bool QXKDocEngine::getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) {
  if (nTotalPageNumber_ == 0 || !page || !position) return false;
  int number = page->nPageNumber;
  if (flow_) (*position)["flowScale"] = flow_->dScale();
  // The share runs from 0 to 1, and the first page counts as the very start: page 50 of 200 gives
  // 0.25, page 1 gives 0 and not 0.005.
  double percent = number == 1 ? 0.0 : static_cast<double>(number) / nTotalPageNumber_;
  (*position)["percent"] = percent;
  (*position)["page"] = number;
  std::string title = getCatalogTextByPercent(static_cast<float>(percent));
  if (!title.empty()) (*position)["catalogInfo"] = title;
  return true;
}

bool QXKDocEngine::getPosfromPercent(float percent, QXKDictionary* position) {
  if (nTotalPageNumber_ == 0 || !position) return false;
  // Rounds down and then clamps to the page range. With 200 pages, 0.253 gives 50.6 and so page
  // 50, stored back as 0.25; 0.001 gives page 1 and 1.2 gives page 200. The title is looked up by
  // the share passed in, not by the stored one.
  double whole = std::floor(static_cast<double>(percent) * nTotalPageNumber_);
  long long page = whole < 1 ? 1 : static_cast<long long>(whole);
  if (page > static_cast<long long>(nTotalPageNumber_)) page = nTotalPageNumber_;
  (*position)["page"] = page;
  (*position)["percent"] = page == 1 ? 0.0 : static_cast<double>(page) / nTotalPageNumber_;
  std::string title = getCatalogTextByPercent(percent);
  if (!title.empty()) (*position)["catalogInfo"] = title;
  return true;
}

// An engine without strategies reports reflow, so that answer does not prove that a flow strategy
// exists.
QXKStrategyCode QXKDocEngine::getCurrentStrategy() const {
  return currentStrategy_ && currentStrategy_ == fixed_.get() ? QXKStrategyFixed
                                                              : QXKStrategyReflow;
}

// Asking for a strategy the engine does not have leaves the current one in force, without any
// report.
void QXKDocEngine::setCurrentStrategy(QXKStrategyCode code) {
  if (code == QXKStrategyFixed && fixed_) currentStrategy_ = fixed_.get();
  if (code == QXKStrategyReflow && flow_) currentStrategy_ = flow_.get();
}

bool QXKDocEngine::switchStrategy(QXKDocPageData* current) {
  if (!flow_ || !fixed_) return false;
  // The outgoing strategy is given the page data while it is still the current one; only then does
  // the pointer change.
  currentStrategy_->switchStrategy(current);
  currentStrategy_ = currentStrategy_ == fixed_.get() ? static_cast<QXKDocStrategy*>(flow_.get())
                                                      : fixed_.get();
  return true;
}

// Multiplies the present scale, whereas setStrategyScale replaces it: a factor of 2 on 1.5 gives
// 3.
void QXKDocEngine::setCurrentPageScale(float factor) {
  if (currentStrategy_) currentStrategy_->setDScale(currentStrategy_->dScale() * factor);
}
void QXKDocEngine::setStrategyScale(float scale) {
  if (currentStrategy_) currentStrategy_->setDScale(scale);
}
void QXKDocEngine::setFlowScale(float scale) {
  if (flow_) flow_->setDScale(scale);
}
void QXKDocEngine::setFixedScale(float scale) {
  if (fixed_) fixed_->setDScale(scale);
}

qx::ui::Point QXKDocEngine::logicalToDevicePoint(qx::ui::Point p, const qx::ui::Rect& view,
                                                 int page) {
  return currentStrategy_ ? currentStrategy_->logicalToDevicePoint(p, view, page) : qx::ui::Point();
}
qx::ui::Rect QXKDocEngine::logicalToDeviceRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                               int page) {
  return currentStrategy_ ? currentStrategy_->logicalToDeviceRect(r, view, page) : qx::ui::Rect();
}
qx::ui::Point QXKDocEngine::deviceToLogicalPoint(qx::ui::Point p, const qx::ui::Rect& view,
                                                 int page) {
  return currentStrategy_ ? currentStrategy_->deviceToLogicalPoint(p, view, page) : qx::ui::Point();
}
qx::ui::Rect QXKDocEngine::deviceToLogicalRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                               int page) {
  return currentStrategy_ ? currentStrategy_->deviceToLogicalRect(r, view, page) : qx::ui::Rect();
}

void QXKDocEngine::searchingFor(QXKDictionary* request) {
  if (currentStrategy_ && request) currentStrategy_->searchingFor(request);
}

std::unique_ptr<QXKPageTextObject> QXKDocEngine::mergeTextInfo(const QXKPageTextObject& first,
                                                               const QXKPageTextObject& second) {
  return currentStrategy_ ? currentStrategy_->mergeTextInfo(first, second) : nullptr;
}

std::vector<QXKDocAnnotation::Bookmark> QXKDocEngine::getBookMark() const {
  return annotation_ ? annotation_->getBookMark() : std::vector<QXKDocAnnotation::Bookmark>();
}

bool QXKDocEngine::hasBookMark(int page, long long para, long long elem) const {
  if (!annotation_) return false;
  // A KTVF document on its fixed pages keeps bookmarks per page.
  if (docType_ == QXKDocKTVF && getCurrentStrategy() == QXKStrategyFixed)
    return annotation_->hasBookMark(page);
  return annotation_->hasBookMark(page, para, elem);
}

// Must choose between page and position exactly as hasBookMark does, or a bookmark shown as
// present could not be removed. On a KTVF document's fixed pages every bookmark of the page goes;
// otherwise only the first one at the position does.
void QXKDocEngine::deleteBookMark(int page, long long para, long long elem) {
  if (!annotation_) return;
  if (docType_ == QXKDocKTVF && getCurrentStrategy() == QXKStrategyFixed)
    annotation_->deleteBookMarks(page);
  else
    annotation_->deleteBookMark(page, para, elem);
}

// Harmless to repeat, since a thread that never started or was already joined is not joinable. It
// must not be called from the outline thread, which cannot join itself.
void QXKDocEngine::joinOutlineThread() {
  if (outlineThread_.joinable()) outlineThread_.join();
}

void QXKDocEngine::performOutlineInBackground() {
  // Assigning to a std::thread that is still joinable ends the process, so an earlier build is
  // waited for first, and the caller blocks until it is done.
  joinOutlineThread();
  // Before the thread starts: no title is read from here on until the build has ended.
  eGenerateOutLine_ = QXKOutlineBuilding;
  outlineThread_ = std::thread([this] { getOutlineInBackground(); });
}

// The body of the outline thread. The catalogue is fetched again after createDocCatalog, because
// that call may have put another one in place.
void QXKDocEngine::getOutlineInBackground() {
  if (QXKDocCatalog* catalog = getDocCatalog()) catalog->generateCatalogBegin();
  eGenerateOutLine_ = QXKOutlineBuilding;
  createDocCatalog();
  QXKDocCatalog* catalog = getDocCatalog();
  if (catalog) {
    catalog->setDelegate(this);
    catalog->getOutline();
  }
  // The state is still building during this callback, so a title asked for inside it answers "".
  if (QXKDocEngineDelegate* d = delegate_.load()) d->completedCatalog();
  if (catalog) catalog->generateCatalogEnd();
  // Must stay last: from this store on, other threads may read the titles, and the catalogue has
  // no lock of its own.
  eGenerateOutLine_ = QXKOutlineBuilt;
}

// The lock covers only the reading of the pointer. The catalogue stays owned by the engine, so the
// result is good only until setDocCatalog replaces it.
QXKDocCatalog* QXKDocEngine::getDocCatalog() const {
  std::lock_guard<std::mutex> hold(catalogLock_);
  return catalog_.get();
}

// After the swap the parameter holds the old catalogue, which is destroyed on return, when the
// lock is already free.
void QXKDocEngine::setDocCatalog(std::unique_ptr<QXKDocCatalog> catalog) {
  {
    std::lock_guard<std::mutex> hold(catalogLock_);
    catalog_.swap(catalog);
  }
}

// A TXT outline is built here on the calling thread; for other formats this only hands out what
// the catalogue holds. The array belongs to the catalogue, and null means there is none.
const QXKArray* QXKDocEngine::getOutline() {
  if (docType_ == QXKDocTXT) {
    if (!getDocCatalog()) createDocCatalog();
    QXKDocCatalog* catalog = getDocCatalog();
    if (!catalog) return nullptr;
    // Until the text catalogue answers true here, its outline is emptied, so the caller gets an
    // empty array and not null.
    if (catalog->didGeneratingCatalog()) {
      eGenerateOutLine_ = QXKOutlineBuilt;
      catalog->setDelegate(this);
      catalog->getOutline();
      numberCatalogPages(&catalog->arrayOfCatalog());
    } else {
      catalog->arrayOfCatalog().clear();
    }
  }
  QXKDocCatalog* catalog = getDocCatalog();
  return catalog ? &catalog->arrayOfCatalog() : nullptr;
}

std::string QXKDocEngine::getCatalogTextByPercent(float p) const {
  if (eGenerateOutLine_ == QXKOutlineBuilding) return "";
  QXKDocCatalog* catalog = getDocCatalog();
  return catalog ? catalog->getCatalogTextByPercent(p) : std::string();
}

std::string QXKDocEngine::getBookMarkContentfromPage(const QXKDocPageData& page) {
  if (nTotalPageNumber_ == 0) return "";
  // Page 1 is not treated as 0 here, unlike in getPositionfromData: page 1 of 200 asks for the
  // title at 0.005.
  return getCatalogTextByPercent(static_cast<float>(page.nPageNumber) / nTotalPageNumber_);
}

std::string QXKDocEngine::getCatalogTextByNumber(int pageNumber) {
  if (eGenerateOutLine_ == QXKOutlineBuilding) return "";
  QXKDocCatalog* catalog = getDocCatalog();
  return catalog ? catalog->getCatalogTextByNumber(pageNumber) : std::string();
}

void QXKDocEngine::generatingProcess(float progress) {
  // The pointer is loaded once, so the test and the call use the same delegate even if another
  // thread changes it in between. During a background build this runs on the outline thread.
  if (QXKDocEngineDelegate* d = delegate_.load()) d->generatingProcess(progress);
}

// getOutlineInBackground also calls the delegate itself, so a catalogue that reports its own end
// makes the delegate hear it twice for one build.
void QXKDocEngine::completedCatalog() {
  if (QXKDocEngineDelegate* d = delegate_.load()) d->completedCatalog();
}
