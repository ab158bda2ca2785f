// Opening, rendering and closing a PDF book. Sizes come from the book (page boxes) and the
// caller (zoom, part): the buffer's size is multiplied checked and capped before anything is
// allocated, so a hostile page box or an extreme zoom gives no pixels instead of a huge buffer.
//
// Output sizes stay cut to whole points as they always were; the zoom and the part offsets come
// from the page's true size, or a page a few points wide would lose up to a quarter of itself.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFAnnotation.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFCatalog.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "platform/ui/screen.h"

namespace {

// Overwrites the characters before clearing, since clear() alone only resets the length. The
// volatile pointer keeps the compiler from dropping writes to memory that is not read again.
void Wipe(std::string* s) {
  volatile char* p = s->empty() ? nullptr : &(*s)[0];
  for (size_t i = 0; p && i < s->size(); ++i) p[i] = 0;
  s->clear();
}

}  // namespace

QXKPDFEngine::~QXKPDFEngine() { closeBook(); }

void QXKPDFEngine::registerMaker() {
  registerEngineMaker(QXKDocPDF, [] { return std::make_unique<QXKPDFEngine>(); });
}

// Creates the document, opens it with the password and, on success, builds the strategy and
// catalogue on top of it. After a failure or a password request the document object stays but
// opened_ is false, so the methods that test opened_ do nothing, and the next open closes the
// leftovers first.
QXKOpenResult QXKPDFEngine::openBookfromPath(const std::string& path, const void* code) {
  if (pdfDoc_ || fileOp_) closeBook();  // a second open replaces the first book
  const auto* password = static_cast<const std::string*>(code);
  std::wstring wide = QXKDocEngine::wideString(path);
  fileOp_ = std::make_unique<CNVKFileOP>(wide.c_str(), 0);
  if (DPK_CreateDoc(&pdfDoc_) != 0 || !pdfDoc_) return QXKOpenFailed;
  // A private copy, so that it can be wiped after OpenDoc without touching the caller's string.
  std::string bytes = password ? *password : std::string();
  long opened = pdfDoc_->OpenDoc(wide.c_str(), bytes.c_str(), bytes.size());
  Wipe(&bytes);
  QXKOpenResult result = QXKOpenFailed;
  if (opened == DPKR_OK) {
    // The page count comes first because the strategy and the catalogue are both constructed with
    // it.
    setNTotalPageNumber(static_cast<unsigned>(pdfDoc_->GetPageCount()));
    pdfDoc_->SetPageCacheCapacity(3);
    setStrategies(std::make_unique<QXKPDFFixed>(pdfDoc_, static_cast<int>(nTotalPageNumber())),
                  nullptr);
    opened_ = true;
    // Made here rather than on the outline thread, so closing never races its creation.
    createDocCatalog();
    result = QXKOpenOK;
  } else if (opened == DPKR_NEEDS_PASSWORD) {
    // No password, or a wrong one: either way the reader asks (again).
    result = QXKOpenNeedsPassword;
  }
  // A book opened with isPreOpenBook set stops here: it gets no default fonts, no annotation
  // holder and no base-class open.
  if (result == QXKOpenOK && !isPreOpenBook) {
    std::wstring ansi = L"DefaultAnsiFontName", gbk = L"DefaultGBKFontName";
    pdfDoc_->SetDefaultFontFaceName(ansi.c_str(), DPK_CHARSET_ANSI);
    for (int charset : {DPK_CHARSET_GB2312, DPK_CHARSET_SHIFTJIS, DPK_CHARSET_JOHAB,
                        DPK_CHARSET_BIG5})
      pdfDoc_->SetDefaultFontFaceName(gbk.c_str(), charset);
    setAnnotation(std::make_unique<QXKPDFAnnotation>(pdfDoc_));
    // The base class gets null in place of the password.
    QXKDocEngine::openBookfromPath(path, nullptr);
    enableAnnotation = pdfDoc_->IsEncryptPDF() != 1;
  }
  return result;
}

void QXKPDFEngine::abortRendering() {
  // The document outlives every render: only closeBook, on the main thread after the
  // renders stopped, destroys it.
  if (IDPKDoc* doc = pdfDoc_) doc->AbortRender();
}

// Takes things down in dependency order: the outline build ends first, then the objects that
// borrow the document go, then the document itself. With nothing open it only runs the base close,
// so a repeated call does no harm to the state here.
bool QXKPDFEngine::closeBook() {
  QXKDocEngine::closeBook();
  if (!fileOp_ && !pdfDoc_) return true;
  if (pdfDoc_) {
    if (getDocCatalog() && eGenerateOutLine() == QXKOutlineBuilding) {
      getDocCatalog()->generateCatalogEnd();
      // Polls until the build state changes. The catalogue looks at its stop flag between
      // top-level entries and in their page fills, not inside nested levels, so this can last
      // until the current entry's whole subtree is done.
      while (eGenerateOutLine() == QXKOutlineBuilding)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The outline thread has reported its end; it is joined before anything it uses goes.
    waitForOutline();
    // The strategy and the catalogue hold the raw document pointer, so they are dropped before it
    // is closed and destroyed.
    setStrategies(nullptr, nullptr);
    setDocCatalog(nullptr);
    pdfDoc_->CloseDoc();
    DPK_DestroyDoc(&pdfDoc_);
  }
  opened_ = false;
  setNTotalPageNumber(0);
  fileOp_.reset();
  return true;
}

// Points the ANSI and GB2312 defaults at the user's font, or back at the built-in names when no
// font file is set. The other charsets set at open stay as they are.
void QXKPDFEngine::updateBookSettings() {
  if (!opened_) return;
  QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
  if (s->defaultGBFontFilePath.empty()) {
    pdfDoc_->SetDefaultFontFaceName(L"DefaultAnsiFontName", DPK_CHARSET_ANSI);
    pdfDoc_->SetDefaultFontFaceName(L"DefaultGBKFontName", DPK_CHARSET_GB2312);
    return;
  }
  std::wstring name = QXKDocEngine::wideString(s->defaultGBFontFileName),
               file = QXKDocEngine::wideString(s->defaultGBFontFilePath);
  // Registered before use, so that the name already stands for the file when the document is told
  // to use it.
  DPK_RegisterFontFaceName(name.c_str(), file.c_str());
  pdfDoc_->SetDefaultFontFaceName(name.c_str(), DPK_CHARSET_ANSI);
  pdfDoc_->SetDefaultFontFaceName(name.c_str(), DPK_CHARSET_GB2312);
}

void QXKPDFEngine::getDocInfo(QXKDictionary* info) {
  if (!opened_ || !info) return;
  std::wstring title, author;
  // A failed read may have filled one of the two strings, so both are emptied; the page count is
  // still reported.
  if (pdfDoc_->GetDocMetaData(&title, &author) != DPKR_OK) title.clear(), author.clear();
  auto utf8 = [](const std::wstring& w) {
    std::optional<std::string> s = QXKDocEngineBuilder::WCharArrayToNSString(w.c_str());
    return s ? *s : std::string();
  };
  (*info)["author"] = utf8(author);
  (*info)["title"] = utf8(title);
  (*info)["publisher"] = std::string();
  (*info)["number"] = static_cast<long long>(nTotalPageNumber());
}

// Hands the current crops to the strategy first, because getPageImageBytes reads them from there
// and does not refresh them itself. The pixel buffer then moves into the image.
qx::ui::ImagePtr QXKPDFEngine::getPageImage(const QXKDocPageData& page) {
  if (pdfFixed()) pdfFixed()->setCropsInfo(cropsInfo());
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> bytes = getPageImageBytes(page, &w, &h);
  if (!bytes) return nullptr;
  return QXKDocEngineBuilder::generateBMPDatafromBytes(std::move(bytes), 0, 0, w, h);
}

// Fits the page into rcPage, converts points to pixels, checks the size and renders the page or
// the part into a new buffer. The two sizes are zeroed at the start and set only after a
// successful render, so a null result comes with 0 by 0. Both pointers must be valid.
std::unique_ptr<uint8_t[]> QXKPDFEngine::getPageImageBytes(const QXKDocPageData& page,
                                                           int* width, int* height) {
  *width = *height = 0;
  int n = page.nPageNumber;
  if (!opened_ || !pdfFixed() || n < 1) return nullptr;
  // Written as negated comparisons so that NaN is refused too; the size checks below do the same.
  if (page.bDrawPart && (!(page.rcPart.width() > 0) || !(page.rcPart.height() > 0)))
    return nullptr;
  if (n > static_cast<int>(nTotalPageNumber())) return nullptr;
  qx::ui::Rect R = pdfFixed()->getPageRectByPageNumber(pdfFixed()->cropsInfo().eCropsType, n);
  const double pw = R.width(), ph = R.height();
  double vw = page.rcPage.width(), vh = page.rcPage.height();
  if (!(std::trunc(pw) > 0) || !(std::trunc(ph) > 0) || !(vw > 0) || !(vh > 0)) return nullptr;
  double zoom, ow, oh;
  // A non-zero nFitType fits the width; otherwise the whole page must fit. A 600 by 800 page in a
  // 300 by 300 view gets zoom 0.5 and 300 by 400 in the first case, 0.375 and 225 by 300 in the
  // second.
  if (page.nFitType != 0 || pw / ph > vw / vh) {
    zoom = vw / pw;
    ow = vw;
    oh = vw * ph / pw;
  } else {
    zoom = vh / ph;
    oh = vh;
    ow = vh * pw / ph;
  }
  double s = qx::ui::Screen::scale() > 0 ? qx::ui::Screen::scale() : 1;
  // Cut to whole points before scaling, then to whole pixels: a width of 300.7 at scale 2 gives
  // 600, not 601.
  double W = std::trunc(std::trunc(ow) * s), H = std::trunc(std::trunc(oh) * s);
  double outW = W, outH = H;
  if (page.bDrawPart) {
    outW = std::trunc(page.rcPart.width() * s);
    outH = std::trunc(page.rcPart.height() * s);
  }
  // Checked before any conversion to an integer or any allocation.
  if (!(W >= 1) || !(H >= 1) || !(outW >= 1) || !(outH >= 1) || outW > 1e9 || outH > 1e9 ||
      !DPKPixelsAllowed(static_cast<int64_t>(outW), static_cast<int64_t>(outH)))
    return nullptr;
  int w = static_cast<int>(outW), h = static_cast<int>(outH);
  // Widened before multiplying, so the product is not computed in int.
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) return nullptr;
  // White and opaque, so whatever the render leaves unpainted shows as blank paper.
  std::memset(buffer.get(), 255, bytes);

  double renderZoom = zoom * s;
  double ox = 0, oy = 0;
  if (page.bDrawPart) {
    // The part's offset is in view points and the window is in page units; the scale cancels out.
    // At zoom 2, a part starting at x = 100 moves the window by 50.
    ox = page.rcPart.x() * s / renderZoom;
    oy = page.rcPart.y() * s / renderZoom;
  }
  if (annotation()) annotation()->hiddenAnnot(nullptr);

  __DK_BITMAPINFO bitmap;
  bitmap.lWidth = w;
  bitmap.lHeight = h;
  bitmap.nPixelFormat = 1;
  bitmap.lStride = w * 4;
  bitmap.nDPI = 72;
  bitmap.pbyData = buffer.get();
  __DK_RENDERINFO info;
  info.nPageNum = n;
  info.nReserved = 1;
  info.pBitmap = &bitmap;
  // The window keeps the page's full size and is only shifted; the part's extent is given by the
  // bitmap alone. Page y grows upwards, so going down the view subtracts oy.
  info.x0 = R.x() + ox;
  info.y0 = R.y() - oy;
  info.x1 = R.x() + R.width() + ox;
  info.y1 = R.y() + R.height() - oy;
  info.dZoomX = info.dZoomY = renderZoom;
  info.nOptions = 14;
  info.dTextGamma = 1.0;
  if (pdfDoc_->RenderPage(info, nullptr) != DPKR_DRAWN) return nullptr;
  *width = w;
  *height = h;
  return buffer;
}

// Uses the same fit rule as getPageImageBytes but answers in points, without the screen scale; the
// two must stay in step or the image would not match its layout. A 500 by 800 page in a 320 by 480
// view gives 300 by 480 for fit type 0 and 320 by 512 otherwise.
qx::ui::Size QXKPDFEngine::getPageSizeToView(int page, const qx::ui::Rect& view, int fitType) {
  if (!pdfFixed() || page < 1 || page > static_cast<int>(nTotalPageNumber())) return {};
  pdfFixed()->setCropsInfo(cropsInfo());
  qx::ui::Rect R = pdfFixed()->getPageRectByPageNumber(cropsInfo().eCropsType, page);
  const double pw = R.width(), ph = R.height();
  double w = view.width(), h = view.height();
  if (!(std::trunc(pw) > 0) || !(std::trunc(ph) > 0) || !(w > 0) || !(h > 0)) return {};
  if (fitType != 0 || pw / ph > w / h) return {std::trunc(w), std::trunc(w * ph / pw)};
  return {std::trunc(h * pw / ph), std::trunc(h)};
}

qx::ui::Rect QXKPDFEngine::getPageRect(int page, int cropType) {
  return pdfFixed() ? pdfFixed()->getPageRectByPageNumber(cropType, page) : qx::ui::Rect();
}

// Leaves `page` itself untouched and answers null when there is no page in that direction or the
// action is unknown.
std::unique_ptr<QXKDocPageData> QXKPDFEngine::getDocPageDatafrom(const QXKDocPageData& page,
                                                                 int action) {
  std::unique_ptr<QXKDocPageData> next;
  int count = static_cast<int>(nTotalPageNumber());
  switch (action) {
    case 2:
      next = page.initWithPageData();
      break;
    case 1:
      if (page.nPageNumber >= count) return nullptr;
      next = page.initWithPageData();
      next->nPageNumber = page.nPageNumber + 1;
      break;
    case 0:
      if (page.nPageNumber < 2) return nullptr;
      next = page.initWithPageData();
      next->nPageNumber = page.nPageNumber - 1;
      break;
    default:
      return nullptr;
  }
  return next;
}

bool QXKPDFEngine::canPageNext(const QXKDocPageData& page) {
  return currentStrategy() && currentStrategy()->canPageNext(page);
}

bool QXKPDFEngine::canPagePrevious(const QXKDocPageData& page) {
  return currentStrategy() && currentStrategy()->canPagePrevious(page);
}

bool QXKPDFEngine::getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) {
  if (position) (*position)["totalNumber"] = static_cast<long long>(nTotalPageNumber());
  return QXKDocEngine::getPositionfromData(page, position);
}

bool QXKPDFEngine::getPosfromPercent(float percent, QXKDictionary* position) {
  if (position) (*position)["totalNumber"] = static_cast<long long>(nTotalPageNumber());
  return QXKDocEngine::getPosfromPercent(percent, position);
}

// The number is taken as stored, without a range check; getPageImageBytes later answers null for a
// page outside the book. A position without "page" leaves the current number.
void QXKPDFEngine::gotoPosition(QXKDocPageData* page, const QXKDictionary& position) {
  if (!page || nTotalPageNumber() == 0) return;
  auto it = position.find("page");
  if (it != position.end()) page->nPageNumber = static_cast<int>(it->second.integer());
}

// Does nothing while a catalogue exists. closeBook drops the old one, so each opened book gets its
// own, made with its own page count.
void QXKPDFEngine::createDocCatalog() {
  if (!getDocCatalog() && pdfDoc_)
    setDocCatalog(std::make_unique<QXKPDFCatalog>(pdfDoc_, static_cast<int>(nTotalPageNumber())));
}
