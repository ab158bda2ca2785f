// Opening and closing a KTVF book, its facts, positions, media and counted pages.
//
// Counted pages: the document holds a page once per client fetch, so each pointer fetched is
// kept and handed back on the page's last release; a page fetched n times is given back n
// times. Videos: the extension comes from the book, so it is checked again here before it
// names a file, and the file is made exclusively inside a folder only this engine uses.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <thread>

#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFAnnotation.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFCatalog.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlow.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "platform/foundation/text.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"

namespace {

// Serves twice: as the preset before the file is asked for its version, and as the one subset
// getIsAnnotation accepts.
constexpr unsigned kFullSubset = 16;
constexpr int kCharsetLatin = 0;
constexpr int kCharsetGB = 134;

std::string Utf8(const wchar_t* text) {
  return QXKDocEngineBuilder::WCharArrayToNSString(text).value_or(std::string());
}

/// Only what the book could not have chosen to climb out of a folder with.
std::string SafeExtension(const wchar_t* ext) {
  // One bad character rejects the whole extension instead of being dropped: "a/b" gives "mp4", not
  // "ab". Eight characters pass and a ninth also gives "mp4", as does a null or empty text.
  std::string out;
  for (const wchar_t* c = ext; c && *c; ++c) {
    if (*c > 127 || !std::iswalnum(static_cast<wint_t>(*c)) || out.size() >= 8) return "mp4";
    out += static_cast<char>(*c);
  }
  return out.empty() ? "mp4" : out;
}

// Callback for nftw: a non-zero answer ends the walk. std::remove takes a directory only when it
// is empty, so the walk has to hand over the contents first.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return std::remove(path);
}

}  // namespace

QXKKTVFEngine::QXKKTVFEngine() = default;

// A book still open is closed in full here. After an explicit close file_ is null, and closeBook
// goes no further than the base class's part.
QXKKTVFEngine::~QXKKTVFEngine() { closeBook(); }

void QXKKTVFEngine::registerMaker() {
  registerEngineMaker(QXKDocKTVF, [] { return std::make_unique<QXKKTVFEngine>(); });
}

// The unchecked cast rests on openBookfromPath installing a QXKKTVFFixed as the fixed strategy. It
// is null before an open and after a close, so callers test it.
QXKKTVFFixed* QXKKTVFEngine::ktvfFixed() const {
  return static_cast<QXKKTVFFixed*>(fixedStrategy());
}

// Builds the engine's state in dependency order: file, document, strategies, reading mode, then
// annotations, fonts and catalogue. A pre-open stops after the reading mode, so it makes no
// annotation holder and no catalogue. Failures before that point go through closeBook or leave
// file_ null.
QXKOpenResult QXKKTVFEngine::openBookfromPath(const std::string& path, const void* code) {
  if (file_) closeBook();  // a second open replaces the first book
  if (XEK_CreateKTVFFile(file_) != 0 || !file_) {
    file_ = nullptr;
    return QXKOpenFailed;
  }
  std::wstring wide = QXKDocEngine::wideString(path);
  if (file_->Open(wide.c_str(), 0) != 0) {
    closeBook();
    return QXKOpenFailed;
  }
  QXKOpenResult result = QXKOpenFailed;
  IXEKDoc* opened = nullptr;
  // doc_ is set inside the condition, so a document of another type counts as a failed open too.
  // The engine never deletes doc_ itself; it drops the pointer once the file is destroyed.
  if (file_->OpenDoc(opened, 0) != 0 || !(doc_ = dynamic_cast<CXPLDocument*>(opened))) {
    closeBook();
  } else {
    nTotalNumber_ = static_cast<int>(doc_->GetPageCount());
    structDoc_ = doc_->GetStructureDoc();
    std::unique_ptr<QXKKTVFFlow> flow;
    // Without a usable structure flow stays null, and that is how the rest of the engine knows the
    // book cannot reflow.
    if (usableStructure()) {
      flow = std::make_unique<QXKKTVFFlow>(this, doc_, structDoc_, nTotalNumber_);
      flow->setDScale(qx::ui::Device::isPad() ? 1.25f : 0.85f);
    }
    auto fixed = std::make_unique<QXKKTVFFixed>(this, doc_, nTotalNumber_);
    setStrategies(std::move(fixed), std::move(flow));
    setNTotalPageNumber(static_cast<unsigned>(nTotalNumber_));
    result = QXKOpenOK;
  }
  // Has to come after setStrategies, because it asks whether a reflow strategy exists. After a
  // failed open doc_ is null and it settles on the fixed strategy.
  getFitReadingMode();
  if (isPreOpenBook || result != QXKOpenOK) return result;
  enableAnnotation = getIsAnnotation();
  // Other books keep their bookmarks beside them and are never written.
  if (enableAnnotation) setAnnotation(std::make_unique<QXKKTVFAnnotation>(doc_));
  // Starting faces for the two charsets; updateBookSettings replaces them when the reader has
  // chosen font files.
  doc_->SetDefaultFontFaceName(L"DefaultAnsiFontName", kCharsetLatin);
  doc_->SetDefaultFontFaceName(L"DefaultGBKFontName", kCharsetGB);
  doc_->SetPageCacheCapacity(3);
  // Made here rather than on the outline thread, so closing never races its creation.
  createDocCatalog();
  // Runs last, with strategies, annotation holder and catalogue in place; its answer is the result
  // of the whole open.
  return QXKDocEngine::openBookfromPath(path, code);
}

// Picks the strategy from the reading modes the book lists: the first one meant for this kind of
// screen wins. On a phone, modes with (size 1, type 1) and (size 0, type 0) skip the first and
// take the second, giving the fixed strategy. A book that cannot reflow is always fixed, whatever
// it lists.
void QXKKTVFEngine::getFitReadingMode() {
  if (!doc_ || !hasReflowStrategy()) {
    setCurrentStrategy(QXKStrategyFixed);
    return;
  }
  const bool pad = qx::ui::Device::isPad();
  // Used when the book gives no usable answer: fixed pages on a pad, reflowed text on a smaller
  // screen.
  const QXKStrategyCode fallback = pad ? QXKStrategyFixed : QXKStrategyReflow;
  KTVF_VERSION version = 0x102;
  KTVF_SUBSET subset = kFullSubset;
  const unsigned count = doc_->GetReadingModeCount();
  // What matters here is that the version can be read at all; the values themselves are not looked
  // at.
  if (file_->GetFileVersion(version, subset) != 0 || count == 0) {
    setCurrentStrategy(fallback);
    return;
  }
  const int screen = pad ? 1 : 0;
  for (unsigned i = 0; i < count; ++i) {
    XEK_READINGMODE mode;
    // 2 matches neither screen value, so a mode whose size the call leaves unset is passed over.
    mode.m_nScreenSize = 2;
    mode.m_nType = 0;
    if (doc_->GetReadingModeByIndex(i, mode) != 0) {
      setCurrentStrategy(fallback);
      return;
    }
    if (mode.m_nScreenSize == screen && mode.m_nScreenSize != 2) {
      setCurrentStrategy(mode.m_nType == 0 ? QXKStrategyFixed : QXKStrategyReflow);
      return;
    }
  }
  // No mode for this screen: the strategy stays as it was.
}

// Decides whether the book may carry reading data. The version needs a non-zero low byte and
// something non-zero above it: 0x102 passes, 0x100 and 0x002 do not. The presets fail the test
// themselves, so a call that answers 0 without filling them in still gives false.
bool QXKKTVFEngine::getIsAnnotation() {
  if (!file_) return false;
  KTVF_VERSION version = 0x100;
  KTVF_SUBSET subset = 1;
  if (file_->GetFileVersion(version, subset) != 0) return false;
  return static_cast<unsigned>(subset) == kFullSubset && (version >> 8) != 0 &&
         (version & 0xFF) != 0;
}

// Takes the book down in the reverse of its dependencies: outline thread, annotation save, held
// pages, strategies and catalogue, then the file. Each step still needs doc_ or something that
// holds it, so the file must go last. It also cleans up after a failed open.
bool QXKKTVFEngine::closeBook() {
  if (file_) {
    if (getDocCatalog() && eGenerateOutLine() == QXKOutlineBuilding) {
      // The walk tests its stop flag between top-level entries, so this wait can last as long as
      // one entry with all its descendants.
      getDocCatalog()->generateCatalogEnd();
      while (eGenerateOutLine() == QXKOutlineBuilding)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The outline thread has reported its end; it is joined before anything it uses goes.
    waitForOutline();
  }
  // The holder saves into the book: after the outline stopped reading it, before it closes.
  QXKDocEngine::closeBook();
  // The base class's close has run by now even without a file; what follows needs an open one.
  if (!file_) return true;
  {
    // Gives back every fetch, also those whose callers have not released them, so no pointer from
    // getPage may be used after a close. A late releasePage then finds no entry and does nothing.
    std::lock_guard<std::mutex> hold(pagesLock_);
    for (auto& [number, entry] : parsedPages_)
      for (CXPLPage* page : entry.fetched) doc_->ReleasePage(page);
    parsedPages_.clear();
  }
  // The strategies and the catalogue were built with doc_, so they go while the document still
  // exists.
  setStrategies(nullptr, nullptr);
  setDocCatalog(nullptr);
  removeVideoFolder();
  XEK_DestoryKTVFFile(file_);
  file_ = nullptr;
  doc_ = nullptr;
  structDoc_ = nullptr;
  // A count of 0 also makes gotoPosition leave its page alone until another book is open.
  setNTotalPageNumber(0);
  return true;
}

// Applies the reader's font choice for each charset to the open document; without one it does
// nothing, so it has to be called again after an open.
void QXKKTVFEngine::updateBookSettings() {
  if (!doc_) return;
  QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
  auto apply = [this](const std::string& path, const std::string& name, const wchar_t* fallback,
                      int charset) {
    // An empty path means no font is chosen: the starting face is put back, which undoes an
    // earlier choice.
    if (path.empty()) {
      doc_->SetDefaultFontFaceName(fallback, charset);
      return;
    }
    std::wstring face = QXKDocEngine::wideString(name), file = QXKDocEngine::wideString(path);
    // The face name is tied to its file first, so that the name set as default on the next line is
    // already known.
    XEK_RegisterFontFaceName(face.c_str(), file.c_str());
    doc_->SetDefaultFontFaceName(face.c_str(), charset);
  };
  apply(s->defaultGBFontFilePath, s->defaultGBFontFileName, L"DefaultGBKFontName", kCharsetGB);
  apply(s->defaultAnsiFontFilePath, s->defaultAnsiFontFileName, L"DefaultAnsiFontName",
        kCharsetLatin);
}

// An empty structure counts as none. The reflow strategy and the flow position calls all depend on
// this one test, so they agree on whether the book can reflow.
IXEKStructureDoc* QXKKTVFEngine::usableStructure() const {
  return structDoc_ && !structDoc_->IsEmpty() ? structDoc_ : nullptr;
}

// Copies the engine's current crops into the fixed strategy right before a call that draws or
// sizes a page, so a change to cropsInfo() takes effect at the next such call. With reflow in
// force there is nothing to crop and it does nothing.
void QXKKTVFEngine::syncCrops() {
  if (ktvfFixed() && getCurrentStrategy() == QXKStrategyFixed)
    ktvfFixed()->setCropsInfo(cropsInfo());
}

// ---- Pages

qx::ui::ImagePtr QXKKTVFEngine::getPageImage(const QXKDocPageData& page) {
  // Reflowed pages are drawn from a copy of the request, fixed ones straight from the caller's
  // page, hence the two routes.
  if (getCurrentStrategy() == QXKStrategyReflow) return reflowPageImage(page);
  syncCrops();
  if (getCurrentStrategy() != QXKStrategyFixed || !ktvfFixed()) return nullptr;
  return ktvfFixed()->getPageImage(page);
}

std::unique_ptr<uint8_t[]> QXKKTVFEngine::getPageImageBytes(const QXKDocPageData& page, int* width,
                                                            int* height) {
  *width = *height = 0;
  // The sizes were set to 0 above, so a null answer on either route never leaves an old width or
  // height behind. Both pointers must be valid.
  if (getCurrentStrategy() == QXKStrategyReflow) return reflowPageImageBytes(page, width, height);
  syncCrops();
  if (getCurrentStrategy() != QXKStrategyFixed || !ktvfFixed()) return nullptr;
  return ktvfFixed()->getPageImageBytes(page, width, height);
}

// Paging is left to the strategy in force, which decides what a page is: a sheet of the book or a
// stretch of text. With no current strategy the answer is null.
std::unique_ptr<QXKDocPageData> QXKKTVFEngine::getDocPageDatafrom(const QXKDocPageData& page,
                                                                  int action) {
  return currentStrategy() ? currentStrategy()->getDocPageDatafrom(page, action) : nullptr;
}

bool QXKKTVFEngine::canPageNext(const QXKDocPageData& page) {
  return currentStrategy() && currentStrategy()->canPageNext(page);
}

bool QXKKTVFEngine::canPagePrevious(const QXKDocPageData& page) {
  return currentStrategy() && currentStrategy()->canPagePrevious(page);
}

qx::ui::Size QXKKTVFEngine::getPageSizeToView(int page, const qx::ui::Rect& view, int fitType) {
  syncCrops();
  return currentStrategy() ? currentStrategy()->getPageSizeToView(page, view, fitType)
                           : qx::ui::Size();
}

// Mind the argument order: the strategy takes the crop type first, then the page. With reflow in
// force the answer is an empty rectangle.
qx::ui::Rect QXKKTVFEngine::getPageRect(int page, int cropType) {
  if (getCurrentStrategy() != QXKStrategyFixed || !ktvfFixed()) return {};
  return ktvfFixed()->getPageRectByPageNumber(cropType, page);
}

// Concerns fixed pages; with reflow in force the page data is left untouched.
void QXKKTVFEngine::setDocZoomScale(QXKDocPageData* page) {
  syncCrops();
  if (page && getCurrentStrategy() == QXKStrategyFixed && ktvfFixed())
    ktvfFixed()->setDocZoomScale(page);
}

// An existing catalogue is kept together with the outline it has built. closeBook drops it, so the
// next book gets one of its own.
void QXKKTVFEngine::createDocCatalog() {
  if (!getDocCatalog() && doc_)
    setDocCatalog(std::make_unique<QXKKTVFCatalog>(doc_, nTotalNumber_));
}

// ---- Reflowed pages

QXKKTVFFlow* QXKKTVFEngine::ktvfFlow() const { return static_cast<QXKKTVFFlow*>(flowStrategy()); }

qx::ui::ImagePtr QXKKTVFEngine::reflowPageImage(const QXKDocPageData& page) {
  // The render fills in the page's end and result; the caller's request stays as it was.
  std::unique_ptr<QXKDocPageData> laid = page.initWithPageData();
  // The copy ends with this call, so the page end worked out by the render does not reach the
  // caller this way.
  return ktvfFlow() ? ktvfFlow()->getPageImage(laid.get()) : nullptr;
}

std::unique_ptr<uint8_t[]> QXKKTVFEngine::reflowPageImageBytes(const QXKDocPageData& page,
                                                              int* width, int* height) {
  *width = *height = 0;
  std::unique_ptr<QXKDocPageData> laid = page.initWithPageData();
  return ktvfFlow() ? ktvfFlow()->getPageImageBytes(laid.get(), width, height) : nullptr;
}

// Asks the flow strategy whichever strategy is in force, so it can answer while fixed pages are
// shown. It is false for a book without a usable structure.
bool QXKKTVFEngine::getRectfromAnn(const QXKRefPosObject& ann, const QXKDocPageData& page,
                                   qx::ui::Rect* rc) {
  return ktvfFlow() && ktvfFlow()->getRectfromAnn(ann.nParaIndex, ann.nParaElemIndex, page, rc);
}

// ---- Facts

qx::ui::ImagePtr QXKKTVFEngine::getCover() {
  CXPLDocInfo* info = file_ && doc_ ? file_->GetDocInfoByIndex(0) : nullptr;
  if (!info) return nullptr;
  __DKFILEINFO data;
  // From here the cover buffer belongs to this call until FreeCoverData. The bytes are copied into
  // a string for the image first, and the buffer is given back even when it holds no data and the
  // answer is null.
  if (info->GetCoverData(data) != 0) return nullptr;
  qx::ui::ImagePtr image;
  if (data.length > 0 && data.data)
    image = qx::ui::Image::fromData(
        std::string(reinterpret_cast<const char*>(data.data), static_cast<size_t>(data.length)));
  info->FreeCoverData(data);
  return image;
}

// Title and author come from the book's custom entries first and from the standard fields only
// when those give nothing; the publisher has custom entries alone. A book without them still gets
// the keys, with empty texts. When no book is open, nothing is written to out.
void QXKKTVFEngine::getDocInfo(QXKDictionary* out) {
  if (!out || !file_ || !doc_) return;
  std::string title, author, publisher;
  if (CXPLDocInfo* info = file_->GetDocInfoByIndex(0)) {
    for (unsigned i = 0; i < info->GetCustomInfoCount(); ++i) {
      __XEK_DOCCUSTOMINFO item;
      if (info->GetCustomInfoByIndex(i, item) != 0 || !item.name || !item.value) continue;
      // Lowering ASCII letters lets "Title" and "TITLE" match, while the Chinese names are
      // compared as they stand. Of several entries with the same meaning the last one wins.
      const std::string name = qx::AsciiLower(Utf8(item.name)), value = Utf8(item.value);
      if (name == "书名" || name == "title") title = value;
      else if (name == "作者" || name == "author") author = value;
      else if (name == "出版社" || name == "publisher") publisher = value;
    }
    if (title.empty() && info->GetTitle()) title = Utf8(info->GetTitle());
    if (author.empty() && info->GetAuthor()) author = Utf8(info->GetAuthor());
  }
  (*out)["title"] = title;
  (*out)["author"] = author;
  (*out)["publisher"] = publisher;
  (*out)["number"] = static_cast<long long>(nTotalPageNumber());
}

// ---- Positions

bool QXKKTVFEngine::getPosfromPercent(float percent, QXKDictionary* position) {
  // The page count is added before the base class works out the position; with reflow in force
  // this override adds nothing.
  if (position && getCurrentStrategy() == QXKStrategyFixed)
    (*position)["totalNumber"] = static_cast<long long>(nTotalPageNumber());
  return QXKDocEngine::getPosfromPercent(percent, position);
}

// Records where the page stands so that gotoPosition can return there: "para" and "elem" written
// here are the keys it reads.
bool QXKKTVFEngine::getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) {
  if (position) {
    if (getCurrentStrategy() == QXKStrategyFixed)
      (*position)["totalNumber"] = static_cast<long long>(nTotalPageNumber());
    // Stored whenever the book can reflow, also while fixed pages are shown.
    if (flowStrategy()) (*position)["flowScale"] = flowStrategy()->dScale();
    // Page data of another type has no flow position, so paragraph and element are recorded as 0.
    auto* ktvf = dynamic_cast<const QXKKTVFDocPageData*>(page);
    (*position)["para"] = static_cast<long long>(ktvf ? ktvf->posStart.nParaIndex : 0);
    (*position)["elem"] = static_cast<long long>(ktvf ? ktvf->posStart.nElemIndex : 0);
  }
  return QXKDocEngine::getPositionfromData(page, position);
}

// Puts a recorded position into the page data without drawing anything. Keys that are missing
// leave their fields alone, except that a paragraph without an element starts at element 0.
void QXKKTVFEngine::gotoPosition(QXKDocPageData* page, const QXKDictionary& position) {
  if (!page || nTotalPageNumber() == 0) return;
  auto it = position.find("page");
  if (it != position.end()) page->nPageNumber = static_cast<int>(it->second.integer());
  // A reflowed page is its flow position, laid out from there when it is asked for; the fixed
  // one shows the page as it is.
  auto* ktvf = dynamic_cast<QXKKTVFDocPageData*>(page);
  auto para = position.find("para"), elem = position.find("elem");
  if (ktvf && getCurrentStrategy() == QXKStrategyReflow && para != position.end()) {
    ktvf->posStart.nParaIndex = static_cast<uint32_t>(para->second.integer());
    ktvf->posStart.nElemIndex =
        elem == position.end() ? 0 : static_cast<uint32_t>(elem->second.integer());
    // The old end belonged to the page shown before; start and end now coincide until the render
    // lays the page out.
    ktvf->posEnd = ktvf->posStart;
  }
}

// 0 stands both for the first paragraph and for no answer (no usable structure, or page data of
// another type), so the two cannot be told apart from the result.
int QXKKTVFEngine::getReflowParaIndex(const QXKDocPageData& page) {
  auto* ktvf = dynamic_cast<const QXKKTVFDocPageData*>(&page);
  return usableStructure() && ktvf ? static_cast<int>(ktvf->posStart.nParaIndex) : 0;
}

int QXKKTVFEngine::getReflowElemIndex(const QXKDocPageData& page) {
  auto* ktvf = dynamic_cast<const QXKKTVFDocPageData*>(&page);
  return usableStructure() && ktvf ? static_cast<int>(ktvf->posStart.nElemIndex) : 0;
}

CXPLStructureRoot* QXKKTVFEngine::structureRoot(int pageNumber) const {
  // Callers turn the number into an unsigned one, where -1 would become a huge page number, so
  // anything below 1 has to stop here. The upper end is left to the structure's own answer.
  if (pageNumber < 1) return nullptr;
  return dynamic_cast<CXPLStructureRoot*>(usableStructure());
}

// The three flow position calls differ in what they start from: a whole page, an element on it or
// a point on it. The structure answers 0 for success, turned into true here; *pos counts only
// then.
bool QXKKTVFEngine::flowPositionOfPage(int pageNumber, __DK_FLOWPOSITION* pos) {
  CXPLStructureRoot* root = structureRoot(pageNumber);
  return root && pos && root->GetFlowPosition(static_cast<unsigned>(pageNumber), *pos) == 0;
}

bool QXKKTVFEngine::flowPositionOfElem(int pageNumber, const __DK_GREFELEMPOS& elem,
                                       __DK_FLOWPOSITION* pos) {
  CXPLStructureRoot* root = structureRoot(pageNumber);
  return root && pos &&
         root->GetFlowPosition(static_cast<unsigned>(pageNumber), elem, *pos) == 0;
}

bool QXKKTVFEngine::flowPositionOfPoint(int pageNumber, const __DK_POS& point,
                                        __DK_FLOWPOSITION* pos) {
  CXPLStructureRoot* root = structureRoot(pageNumber);
  return root && pos &&
         root->GetFlowPosition(static_cast<unsigned>(pageNumber), point, *pos) == 0;
}

bool QXKKTVFEngine::fixedPositionOfFlow(const __DK_FLOWPOSITION& pos, int* pageNumber,
                                        __DK_GREFELEMPOS* elem) {
  // The page is what this call is looking for, so 1 is passed merely to get past the page check.
  CXPLStructureRoot* root = structureRoot(1);
  if (!root || !pageNumber || !elem) return false;
  // The answer is collected in locals, so a failed lookup leaves the caller's page and element as
  // they were.
  unsigned found = 1;
  __DK_GREFELEMPOS at;
  if (root->GetFixedPosition(pos, found, at) != 0) return false;
  *pageNumber = static_cast<int>(found);
  *elem = at;
  return true;
}

// ---- Media

bool QXKKTVFEngine::hitTestObject(const QXKDocPageData& page, qx::ui::Point p,
                                  QXKDictionary* object) {
  if (!object || !doc_) return false;
  // The tap comes in view coordinates, while the hit test works in those of the page.
  qx::ui::Point at = deviceToLogicalPoint(p, page.rcPage, page.nPageNumber);
  CXPLPage* fetched = getPage(page.nPageNumber);
  if (!fetched) return false;
  bool found = false;
  // ref points into the fetched page, so it must not be used after the releasePage below.
  CXPLGraphicRef* ref = fetched->HitTestTop(__DK_POS{at.x, at.y}, false);
  if (ref && ref->GetGraphicUnitObj()) {
    const int unitType = ref->GetGraphicUnitObj()->GetUnitType();
    if (unitType == XEK_UNIT_VIDEO || unitType == XEK_UNIT_AUDIO) {
      (*object)["type"] = unitType == XEK_UNIT_VIDEO ? 2 : 1;
      (*object)["id"] = static_cast<long long>(ref->GetGraphicUnitObj()->GetID());
      found = true;
    }
  }
  // Reached on a hit and on a miss alike: each successful getPage needs exactly one release, or
  // the page stays held until the book closes.
  releasePage(page.nPageNumber);
  return found;
}

// Unlike hitTestObject this takes whatever graphic lies on top, not just media, and answers in
// page coordinates. A miss or a graphic without a boundary gives an empty rectangle.
qx::ui::Rect QXKKTVFEngine::hitTestObjectBox(const QXKDocPageData& page, qx::ui::Point p) {
  if (!doc_) return {};
  qx::ui::Point at = deviceToLogicalPoint(p, page.rcPage, page.nPageNumber);
  CXPLPage* fetched = getPage(page.nPageNumber);
  if (!fetched) return {};
  qx::ui::Rect box;
  if (CXPLGraphicRef* ref = fetched->HitTestTop(__DK_POS{at.x, at.y}, false)) {
    // The boundary holds two corners and the rectangle wants a size: (10, 20) and (110, 50) become
    // origin (10, 20), width 100, height 30.
    if (const __DK_BOX* b = ref->GetBoundary())
      box = qx::ui::Rect(b->x0, b->y0, std::fabs(b->x1 - b->x0), std::fabs(b->y1 - b->y0));
  }
  releasePage(page.nPageNumber);
  return box;
}

// Writes the video under the point into the engine's own folder and answers the file's path, or an
// empty one when there is no video or the file could not be written. The files stay until
// closeBook removes the folder.
std::string QXKKTVFEngine::createVideoDataFile(const QXKDocPageData& page, qx::ui::Point p) {
  if (!doc_) return "";
  qx::ui::Point at = deviceToLogicalPoint(p, page.rcPage, page.nPageNumber);
  CXPLPage* fetched = getPage(page.nPageNumber);
  if (!fetched) return "";
  std::string path;
  CXPLGraphicRef* ref = fetched->HitTestTop(__DK_POS{at.x, at.y}, false);
  auto* video = ref ? dynamic_cast<CXPLVideo*>(ref->GetGraphicUnitObj()) : nullptr;
  // Through the file reference, which serves an editor's replacement first.
  __DKFILEINFO file;
  // After a failed read the record is replaced, so nothing the call may have left in it is written
  // out or freed.
  if (video && video->m_file.GetData(file) != 0) file = __DKFILEINFO();
  unsigned char* bytes = file.data;
  const long long length = file.length;
  if (bytes && length > 0) {
    // Room for eight characters and the terminator, the same limit SafeExtension sets.
    wchar_t ext[9] = {0};
    if (video->GetFileExt(ext, 9) != 0) ext[0] = 0;
    // The folder is made for the first video and shared by later ones. If it cannot be made the
    // name stays empty, this call answers no path and the next one tries again.
    if (videoFolder_.empty()) {
      const wchar_t* working = XEKWorkingFolder();
      std::string base = working ? Utf8(working) : std::string();
      std::string templ = (base.empty() ? std::string("/tmp") : base) + "/scene-XXXXXX";
      std::vector<char> name(templ.begin(), templ.end());
      name.push_back('\0');
      if (mkdtemp(name.data())) videoFolder_ = name.data();  // mkdtemp makes it 0700
    }
    if (!videoFolder_.empty()) {
      // The graphic's ID names the file, so another tap on the same video arrives at the same
      // name: ID 42 with "mp4" gives "42.mp4".
      std::string target =
          videoFolder_ + "/" + std::to_string(video->GetID()) + "." + SafeExtension(ext);
      // O_EXCL makes the open fail when the name exists, even as a link, so nothing already there
      // is overwritten; that failure is then read as a file from before.
      int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0 && errno == EEXIST) {
        path = target;  // written by an earlier tap on the same video
      } else if (fd >= 0) {
        long long done = 0;
        // One write may take just part of the data: if 60 of 100 bytes go, the next round starts
        // at offset 60 with the other 40. An interrupted write is tried again.
        while (done < length) {
          ssize_t n = write(fd, bytes + done, static_cast<size_t>(length - done));
          if (n <= 0 && errno != EINTR) break;
          if (n > 0) done += n;
        }
        // Some write errors show up only at close, so its answer counts as well. A file that is
        // not complete is unlinked; otherwise the next tap would find the name and hand it out as
        // finished.
        const bool closed = close(fd) == 0;
        if (done == length && closed) path = target;
        else unlink(target.c_str());
      }
    }
  }
  // The buffer filled by GetData is this method's to free, whether or not a file was written; for
  // a null pointer this does nothing.
  delete[] bytes;
  releasePage(page.nPageNumber);
  return path;
}

void QXKKTVFEngine::removeVideoFolder() {
  if (videoFolder_.empty()) return;
  // FTW_DEPTH hands over the files before their folder, which std::remove needs to be empty.
  // FTW_PHYS keeps the walk from following links, so a link is removed rather than its target. The
  // 8 limits how many directories are held open at once.
  nftw(videoFolder_.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  // An empty name makes the next video create a new folder.
  videoFolder_.clear();
}

// ---- Counted pages

CXPLPage* QXKKTVFEngine::getPage(int pageNumber) {
  // Pages count from 1. A null answer adds nothing to the count, so it must not be followed by a
  // releasePage.
  if (!doc_ || pageNumber < 1 || pageNumber > nTotalNumber_) return nullptr;
  IXEKPage* object = doc_->GetPage(static_cast<unsigned>(pageNumber));
  auto* page = dynamic_cast<CXPLPage*>(object);
  if (!page) {
    // An object that is not a CXPLPage never enters the table, so releasePage could not return it
    // later; it goes back at once.
    if (object) doc_->ReleasePage(object);
    return nullptr;
  }
  // A fetched page knows its document, number and resources only once bound (the renderer
  // binds the same way); boxes, hit tests and text need them.
  CXPLPage::BindToDocument(doc_, static_cast<unsigned>(pageNumber), page);
  std::lock_guard<std::mutex> hold(pagesLock_);
  // The first fetch of a page creates its entry. Two fetches of page 5 leave two pointers and a
  // count of 2, even if both pointers are the same.
  FetchedPage& entry = parsedPages_[pageNumber];
  entry.fetched.push_back(page);
  ++entry.outstanding;
  return page;
}

// Counts down one fetch. With page 5 fetched twice, the first release lowers the count to 1 and
// keeps both pointers; the second reaches 0 and returns both.
void QXKKTVFEngine::releasePage(int pageNumber) {
  std::vector<CXPLPage*> giveBack;
  {
    std::lock_guard<std::mutex> hold(pagesLock_);
    auto it = parsedPages_.find(pageNumber);
    // A release without a matching fetch, or one after closeBook, ends here before doc_ is
    // touched.
    if (it == parsedPages_.end()) return;
    // The document holds a client's page until it is given back, however often it was
    // fetched: every fetch goes back together, once no caller uses the page any more.
    if (--it->second.outstanding > 0) return;
    // The pointers are moved out under the lock and given back after it is dropped, so the
    // document's own work in ReleasePage does not hold up other threads at pagesLock_.
    giveBack.swap(it->second.fetched);
    parsedPages_.erase(it);
  }
  for (CXPLPage* page : giveBack) doc_->ReleasePage(page);
}

// True as long as at least one fetch of the page is still to be released; the entry goes with the
// last one.
bool QXKKTVFEngine::isParsedPage(int pageNumber) const {
  std::lock_guard<std::mutex> hold(pagesLock_);
  return parsedPages_.count(pageNumber) != 0;
}

// Adds up fetches, not distinct pages: page 5 fetched twice and page 7 once give 3. It is 0 when
// every fetch has been released.
int QXKKTVFEngine::heldPageCount() const {
  std::lock_guard<std::mutex> hold(pagesLock_);
  int n = 0;
  for (const auto& [number, entry] : parsedPages_) n += entry.outstanding;
  return n;
}
