// Copies follow the request's class: a copy made from a request of another class takes only
// the common fields.
#include "NuvraKit/Source/Shared/QXKDocPageData.h"

#include "engine/structure/XPLFlowRender.h"

// Creates and copies the page requests of four document types, and wraps an engine render result
// so that copying the wrapper copies the struct behind it. sharedWithDocFormat picks the request
// class for a type. A request is then duplicated either by clone, which uses the copy constructor,
// or by initWithPageData, which starts a fresh object of the same class and fills it through
// copyDatafrom. Each subclass version of copyDatafrom runs the base one before its own fields.
QXKFlowRenderResult::QXKFlowRenderResult() : result_(std::make_unique<__DK_FLOWRENDERRESULT>()) {}
QXKFlowRenderResult::QXKFlowRenderResult(const QXKFlowRenderResult& other)
    : result_(std::make_unique<__DK_FLOWRENDERRESULT>(*other.result_)) {}
// Writes into the struct already held, so its address stays the same across assignments.
QXKFlowRenderResult& QXKFlowRenderResult::operator=(const QXKFlowRenderResult& other) {
  *result_ = *other.result_;
  return *this;
}
QXKFlowRenderResult& QXKFlowRenderResult::operator=(const __DK_FLOWRENDERRESULT& result) {
  *result_ = result;
  return *this;
}
// Defined where XPLFlowRender.h is included, since unique_ptr needs the complete struct to delete
// it.
QXKFlowRenderResult::~QXKFlowRenderResult() = default;

std::unique_ptr<QXKDocPageData> QXKDocPageData::sharedWithDocFormat(int docType,
                                                                    qx::ui::Size size) {
  std::unique_ptr<QXKDocPageData> data;
  switch (docType) {
    case QXKDocKTVF: data = std::make_unique<QXKKTVFDocPageData>(); break;
    case QXKDocPDF: data = std::make_unique<QXKDocPageData>(); break;
    case QXKDocTXT: data = std::make_unique<QXKTXTDocPageData>(); break;
    case QXKDocEPUB: data = std::make_unique<QXKEPubDocPageData>(); break;
    // Other types give null, so callers must check the result before use.
    default: return nullptr;
  }
  data->rcPage = qx::ui::Rect(0, 0, size.width, size.height);
  data->rcViewMinimumPage = data->rcPage;
  data->bDrawPart = false;
  return data;
}

std::unique_ptr<QXKDocPageData> QXKDocPageData::initWithPageData() const {
  auto copy = std::make_unique<QXKDocPageData>();
  copy->copyDatafrom(*this);
  return copy;
}

// Keeps bDrawPart and rcPart, which initWithPageData resets.
std::unique_ptr<QXKDocPageData> QXKDocPageData::clone() const {
  return std::make_unique<QXKDocPageData>(*this);
}

// Fields are listed by hand: a new one must be added here or initWithPageData loses it, while
// clone picks it up by itself. Copying onto itself returns early and so keeps the part settings
// too.
void QXKDocPageData::copyDatafrom(const QXKDocPageData& from) {
  if (&from == this) return;
  nPageNumber = from.nPageNumber;
  rcPage = from.rcPage;
  rcViewMinimumPage = from.rcViewMinimumPage;
  dDocZoomScale = from.dDocZoomScale;
  nFitType = from.nFitType;
  nClipType = from.nClipType;
  szClip = from.szClip;
  pathOfImage = from.pathOfImage;
  prefixOfImage = from.prefixOfImage;
  bDrawPart = false;
  rcPart = qx::ui::Rect();
}

std::unique_ptr<QXKDocPageData> QXKKTVFDocPageData::initWithPageData() const {
  auto copy = std::make_unique<QXKKTVFDocPageData>();
  copy->copyDatafrom(*this);
  return copy;
}

std::unique_ptr<QXKDocPageData> QXKKTVFDocPageData::clone() const {
  return std::make_unique<QXKKTVFDocPageData>(*this);
}

void QXKKTVFDocPageData::copyDatafrom(const QXKDocPageData& from) {
  QXKDocPageData::copyDatafrom(from);
  // The pointer form of dynamic_cast gives null for another class; posStart, posEnd and
  // renderResult then keep what this object already had.
  if (auto* k = dynamic_cast<const QXKKTVFDocPageData*>(&from)) {
    posStart = k->posStart;
    posEnd = k->posEnd;
    renderResult = k->renderResult;
  }
}

std::unique_ptr<QXKDocPageData> QXKTXTDocPageData::initWithPageData() const {
  auto copy = std::make_unique<QXKTXTDocPageData>();
  copy->copyDatafrom(*this);
  return copy;
}

std::unique_ptr<QXKDocPageData> QXKTXTDocPageData::clone() const {
  return std::make_unique<QXKTXTDocPageData>(*this);
}

void QXKTXTDocPageData::copyDatafrom(const QXKDocPageData& from) {
  QXKDocPageData::copyDatafrom(from);
  if (auto* t = dynamic_cast<const QXKTXTDocPageData*>(&from)) {
    currentOffset = t->currentOffset;
    startOffset = t->startOffset;
    pageTextData = t->pageTextData;
  }
}

std::unique_ptr<QXKDocPageData> QXKEPubDocPageData::initWithPageData() const {
  auto copy = std::make_unique<QXKEPubDocPageData>();
  copy->copyDatafrom(*this);
  return copy;
}

std::unique_ptr<QXKDocPageData> QXKEPubDocPageData::clone() const {
  return std::make_unique<QXKEPubDocPageData>(*this);
}

void QXKEPubDocPageData::copyDatafrom(const QXKDocPageData& from) {
  QXKDocPageData::copyDatafrom(from);
  // flowPos and nPageNumberOfChapter are taken together or not at all, so a source of another
  // class changes neither.
  if (auto* e = dynamic_cast<const QXKEPubDocPageData*>(&from)) {
    nPageNumberOfChapter = e->nPageNumberOfChapter;
    flowPos = e->flowPos;
  }
}
