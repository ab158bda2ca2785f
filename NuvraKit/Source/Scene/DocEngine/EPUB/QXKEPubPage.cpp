// The EPUB chapter pages: the parsed-chapter cache, layout parameters, rendering, positions and
// page turns. The search step and selection live in QXKEPubPageText.cpp.
//
// Design note. A chapter lays itself out lazily inside the book, and any page lookup (by index,
// flow position, link or percent) may extend that layout. Such lookups come from the main thread
// (turns, positions), the loading queue (rendering neighbours) and selection, so each one runs
// under the kit's EPUB lock and reaches its chapter through the cache, which is what keeps at
// most three chapters laid out. The cache is least recently used: a chapter moves to the front
// whenever it is asked for, so the chapter being read is never the one cleared.
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <unistd.h>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/IEPKBook.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLPageContent.h"

namespace {
constexpr int kCharsetLatin = 0;
constexpr int kCharsetChinese = 134;
// Pixels of the largest page buffer: a request past it is a broken rectangle, not a page.
constexpr long long kMaxPixels = 1LL << 26;
// Render results that keep the bitmap: done, and done with parts the device skipped.
constexpr long kRenderDone = 0;
constexpr long kRenderPartial = 51;

// Faces of East Asian text in a language other than the settings' Chinese, from the kit's
// bundle. The face is named by its family, which picks it out of a collection; a face whose
// file is missing leaves its language to the Chinese face.
struct LanguageFace {
  // These three fields feed both the font list sent to the book and the file registration. The
  // face must therefore name a family found inside the file, while the file is looked up under
  // Resource/DefaultFonts/ in the resource folder.
  int charset;
  const char* face;
  const char* file;
};
const LanguageFace kLanguageFaces[] = {
    {EK_CHARSET_JAPANESE, "IPAGothic", "IPAGothic.ttf"},
    {EK_CHARSET_KOREAN, "NanumGothic", "NanumGothic.ttf"},
    {EK_CHARSET_TRADITIONAL, "AR PL UMing TW", "UMingTW.ttc"},
};

// Both mutexes come from the shared QXKLock instance and not from this object, so every
// QXKEPubPage in the process waits on the same pair, even when each has its own book.
std::mutex& EpubLock() { return QXKLock::sharedInstance().ePUBLock(); }
std::mutex& RenderLock() { return QXKLock::sharedInstance().renderPageLock(); }

/// The chapter's page as the engine's page, or null.
CXPLPage* AsPage(CXPLObject* object) {
  return object ? CXPLPage::FromInterface(
                      static_cast<IXEKPage*>(object->QueryInterface(XEK_IID_IXEKPage)))
                : nullptr;
}

bool Has(const QXKDictionary& d, const char* key) { return d.find(key) != d.end(); }
// Reads without inserting: a missing key yields the fallback, which lets callers treat an absent
// entry and an entry holding the fallback alike. getDocPageDatafrom relies on this when it takes
// percent 0 to mean that no percent was given.
double Number(const QXKDictionary& d, const char* key, double fallback) {
  auto it = d.find(key);
  return it == d.end() ? fallback : it->second.number();
}
long long Integer(const QXKDictionary& d, const char* key, long long fallback) {
  auto it = d.find(key);
  return it == d.end() ? fallback : it->second.integer();
}
}  // namespace

/// What a page lookup found; the page itself is handed back before the lookup returns.
struct QXKEPubPage::Lookup {
  bool found = false;
  // Stays -1 when the lookup stops before asking the chapter for a page. After that it takes the
  // engine's count, even if no page was found.
  long pageCount = -1;
  long pageIndex = 0;
  __EKFLOWPOSITION flowPos;
  double percent = 0;
};

// Chapters are numbered from 1. A negative count becomes 0 chapters, and a null book leaves the
// percent map empty; the methods that need a book check for it themselves.
QXKEPubPage::QXKEPubPage(IEPKBook* book, int chapterCount) : book_(book) {
  setNTotalNumber(std::max(0, chapterCount));
  float sum = 0;
  for (int c = 1; book_ && c <= chapterCount; ++c) {
    CEPKChapter* chapter = book_->GetChapter(c);
    __EKCHAPTERINFO info;
    // A chapter whose info can't be read adds nothing to the sum and gets no map entry.
    // startOfChapter has to step over such gaps, so don't assume the keys are continuous.
    if (!chapter || chapter->GetChapterInfo(info) != 0) continue;
    sum += static_cast<float>(info.sizeRatio);
    // Stores the running total through this chapter, not its own share. Shares of 0.2, 0.5 and 0.3
    // give entries of 0.2, 0.7 and 1.0, so a chapter starts at the entry of the one before it.
    percentDic_[c] = sum;
  }
  // The steps must stay in ascending order, because getCurrentReflowScale runs a binary search
  // over them. The first and last steps must also match the limits of 0.5 and 3.0 written out
  // there.
  scaleArray_ = {0.5f, 0.6f, 0.7f, 0.8f, 1.0f, 1.05f, 1.1f, 1.15f, 1.2f,
                 1.25f, 1.3f, 1.35f, 1.4f, 1.45f, 1.5f, 2.0f, 2.5f, 3.0f};
}

QXKEPubPage::~QXKEPubPage() = default;

// Every entry point that takes a general page request passes through this check. Once it returns
// true, the request is known to be a QXKEPubDocPageData, and callers use a plain static_cast from
// then on. The outputs are left untouched on false.
bool QXKEPubPage::epubPage(const QXKDocPageData& page, int* chapter, int* pageIndex) {
  auto* e = dynamic_cast<const QXKEPubDocPageData*>(&page);
  if (!e) return false;
  *chapter = e->nPageNumber;
  *pageIndex = std::max(1, e->nPageNumberOfChapter);
  return true;
}

// ---- Layout parameters

float QXKEPubPage::getCurrentReflowScale(float scale) const {
  if (!(scale > 0.5f)) return 0.5f;  // NaN too
  if (scale >= 3.0f) return 3.0f;
  // Finds the first step not below the scale, then compares it with the step before. For 1.6 the
  // neighbours are 1.5 and 2.0, and 1.5 is nearer. For 1.75 both are 0.25 away, and the strict
  // comparison below picks 2.0. A scale that is already a step comes back unchanged, so snapping
  // twice does no harm.
  auto upper = std::lower_bound(scaleArray_.begin(), scaleArray_.end(), scale);
  if (upper == scaleArray_.end()) return scaleArray_.back();
  if (*upper == scale || upper == scaleArray_.begin()) return *upper;
  const float lower = *(upper - 1);
  return (scale - lower) < (*upper - scale) ? lower : *upper;
}

// An inch is 25.4 mm, so 96 pixels at 96 dpi give 25.4 mm. A dpi of zero or less gives 0 instead
// of a division by zero.
double QXKEPubPage::pixel2MM(double px, int dpi) { return dpi > 0 ? px * 25.4 / dpi : 0; }
double QXKEPubPage::mm2Pixel(double mm, int dpi) { return mm * dpi / 25.4; }

void QXKEPubPage::setHyphenationLanguage(int value) {
  // Translates the settings value into the layout parameter's own numbering: 0 stays 0, 1 becomes
  // 2, 2 becomes 3, and anything else becomes 1.
  param_.hyphenation = value == 0 ? 0 : value == 1 ? 2 : value == 2 ? 3 : 1;
}

void QXKEPubPage::setAlignType(int value) {
  static const int kAlign[] = {1, 3, 2, 4};
  // The table turns settings values 0, 1, 2, 3 into 1, 3, 2, 4. A value outside that range sets
  // neither the alignment nor its flag, so the style keeps what it had.
  if (value >= 0 && value <= 3) {
    style_.align = kAlign[value];
    style_.flags |= EK_PARASTYLE_ALIGN;
  }
}

void QXKEPubPage::setLineGap(double value) {
  // Values above 50 are replaced by a line height of 1.0; 50 itself is still taken as given. The
  // flag is set either way, as in the spacing and indent setters.
  style_.lineHeight = value > 50 ? 1.0 : value;
  style_.flags |= EK_PARASTYLE_LINEHEIGHT;
}

void QXKEPubPage::setParaSpacing(double value) {
  style_.spacing = value > 50 ? 0.5 : value;
  style_.flags |= EK_PARASTYLE_SPACING;
}

void QXKEPubPage::setFirstLineIndent(double value) {
  style_.indent = value;
  style_.flags |= EK_PARASTYLE_INDENT;
}

// Builds a complete parameter set from the paint box and the settings, registers fonts whose names
// changed, and sends everything to the book only if the key of the values differs from the last
// one sent. It runs before each chapter lookup, so the unchanged case must stay cheap.
void QXKEPubPage::setLayoutParam(const __DK_BOX& paint, float scale) {
  if (!book_) return;
  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  setDScale(getCurrentReflowScale(scale));
  const int dpi = settings->appDPI;
  __EKLAYOUTPARAM param;
  // The page box takes the paint box's width and height, and the margins take its offset from the
  // origin, used on both opposite sides. At 96 dpi a paint box from (20, 30) to (380, 570) gives a
  // width of 360 pixels or 95.25 mm, and a top and bottom margin of 30 pixels or about 7.94 mm.
  const double w = pixel2MM(paint.x1 - paint.x0, dpi), h = pixel2MM(paint.y1 - paint.y0, dpi);
  const double mx = pixel2MM(paint.x0, dpi), my = pixel2MM(paint.y0, dpi);
  param.portraitBox = {0, 0, w, h};
  param.portraitMargin.left = param.portraitMargin.right = mx;
  param.portraitMargin.top = param.portraitMargin.bottom = my;
  param.landscapeBox = param.portraitBox;
  param.landscapeMargin = param.portraitMargin;
  param.bodyMarginMode = 1;
  param.screenDirection = EK_SCREEN_PORTRAIT;
  param.defaultFontSize = 10.0;
  param.maxFontSize = 0.0;
  param.dpi = dpi > 0 ? static_cast<unsigned>(dpi) : 0;
  param.zoom = dScale();
  param.spacing = 2;
  param.keepPageCount = 3;
  // This replaces the whole structure, so the hyphenation value must be set after it. Set earlier,
  // it would be overwritten by the default in the local copy.
  param_ = param;
  setHyphenationLanguage(settings->nHyphenationLanguage);

  const std::string& ansi = settings->defaultAnsiFontFileName;
  if (ansi.empty()) {
    enFontName_ = "DefaultAnsiFontName";
  } else if (ansi != enFontName_) {
    // The stored name doubles as the record of what was registered, so the registration call runs
    // when the name changes and not on every layout refresh. An empty setting goes back to the
    // default name, and choosing the font again then registers it once more.
    XEK_RegisterFontFaceName(QXKDocEngine::wideString(ansi).c_str(),
                             QXKDocEngine::wideString(settings->defaultAnsiFontFilePath).c_str());
    enFontName_ = ansi;
  }
  const std::string& gb = settings->defaultGBFontFileName;
  if (gb.empty()) {
    gbkFontName_ = "DefaultGBKFontName";
  } else if (gb != gbkFontName_) {
    XEK_RegisterFontFaceName(QXKDocEngine::wideString(gb).c_str(),
                             QXKDocEngine::wideString(settings->defaultGBFontFilePath).c_str());
    gbkFontName_ = gb;
  }
  // Every call that lays out refreshes the parameters; the book empties its font cache on each
  // change, so values it holds already are not sent again.
  char numbers[256];
  // The buffer must hold every number. Eight %.9g values of at most 16 characters, three integers
  // of at most 11 and ten spaces stay under 180 characters. Check this sum again when adding
  // values, since snprintf would cut the text and changes in the lost part would go unnoticed.
  std::snprintf(numbers, sizeof numbers, "%.9g %.9g %.9g %.9g %u %.9g %d %.9g %.9g %.9g %d", w, h,
                mx, my, param_.dpi, param_.zoom, param_.hyphenation, settings->lineSpace,
                settings->paraSpace, settings->firstLineIndent, settings->textAlign);
  // The key must contain every setting that the parameters or updateCustomStyle depend on,
  // including text colour, spacing, indent and alignment. The style is sent only past the
  // comparison below, so a setting left out of the key would not reach the book until some other
  // value changed.
  std::string key = std::string(numbers) + "|" + enFontName_ + "|" + gbkFontName_ + "|" +
                    (settings->textColor ? settings->textColor->toString() : "-");
  if (key == sentKey_) return;
  sentKey_ = std::move(key);
  std::vector<std::wstring> names = {QXKDocEngine::wideString(enFontName_),
                                     QXKDocEngine::wideString(gbkFontName_)};
  std::vector<int> charsets = {kCharsetLatin, kCharsetChinese};
  const std::string resources = QXKSettingData::resourceFolder();
  for (const LanguageFace& f : kLanguageFaces) {
    const std::string path = resources + "Resource/DefaultFonts/" + f.file;
    // Skipping a face here keeps the names and charsets vectors in step, since both are extended
    // only after the file is known to be readable. The font list below pairs them by index.
    if (resources.empty() || access(path.c_str(), R_OK) != 0) continue;
    names.push_back(QXKDocEngine::wideString(f.face));
    charsets.push_back(f.charset);
    XEK_RegisterFontFaceName(names.back().c_str(), QXKDocEngine::wideString(path).c_str());
  }
  // The font entries hold raw pointers into the strings of names, so they are filled only once
  // that vector has stopped growing. Taking c_str() inside the loop above would leave dangling
  // pointers whenever push_back moved the strings.
  std::vector<__EKFONTFORCHARSET> fonts(names.size());
  for (size_t i = 0; i < fonts.size(); ++i) {
    fonts[i].faceName = names[i].c_str();
    fonts[i].charset = charsets[i];
  }
  // The pointer refers to a local vector and is valid only during the call to the book. It is
  // cleared straight afterwards because param_ outlives this function and is exposed through
  // layoutParam().
  param_.fonts = fonts.data();
  param_.fontCount = static_cast<unsigned>(fonts.size());
  book_->SetDefaultLayoutParam(&param_);
  param_.fonts = nullptr;  // the book keeps its own copy
  updateCustomStyle();
}

void QXKEPubPage::updateCustomStyle() {
  if (!book_) return;
  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  if (settings->textColor) {
    const qx::ui::Color& c = *settings->textColor;
    __DK_ARGBCOLOR argb;
    // Colour components are scaled by 255 and cut, not rounded, so 0.5 gives 127.
    argb.alpha = static_cast<int32_t>(c.a() * 255);
    argb.red = static_cast<int32_t>(c.r() * 255);
    argb.green = static_cast<int32_t>(c.g() * 255);
    argb.blue = static_cast<int32_t>(c.b() * 255);
    book_->UseCustomFrontColor(&argb);
  } else {
    book_->UseCustomFrontColor(nullptr);
  }
  // Starting from a fresh style drops the flags of the previous one. Without this, an alignment
  // set earlier would stay in force after the setting moved to a value that setAlignType ignores.
  style_ = __EKPARAGRAPHSTYLE();
  style_.sparesHeadings = true;
  style_.mergeParagraphs = false;
  setLineGap(settings->lineSpace);
  setParaSpacing(settings->paraSpace);
  setFirstLineIndent(settings->firstLineIndent);
  setAlignType(settings->textAlign);
  book_->UseCustompParagraphStyle(&style_);
}

// Recomputes the paint box for this render size and passes on the current zoom. That zoom has been
// snapped before in most cases, and snapping it again in setLayoutParam leaves it as it is.
void QXKEPubPage::refreshLayout(qx::ui::Size size) {
  __DK_BOX paint;
  int w = 0, h = 0;
  QXKDocEngineBuilder::getRenderPageSize(size, &paint, &w, &h, QXKDocEPUB);
  setLayoutParam(paint, dScale());
}

// ---- The parsed-chapter cache

bool QXKEPubPage::setParsedChapter(int chapter, qx::ui::Size size) {
  std::lock_guard<std::mutex> hold(EpubLock());
  return setParsedChapterLocked(chapter, size);
}

// Refreshes the layout parameters, then makes the chapter the front of the list. With 5, 4, 6 in
// the list, asking for 4 gives 4, 5, 6. Asking for 7 instead clears chapter 6 and gives 7, 5, 4.
// The parameters go first so that a new chapter is laid out with the current ones.
bool QXKEPubPage::setParsedChapterLocked(int chapter, qx::ui::Size size) {
  if (!book_) return false;
  refreshLayout(size);
  auto at = std::find(parsed_.begin(), parsed_.end(), chapter);
  if (at != parsed_.end()) {
    // A request through the cache means the chapter now serves the reader too, so it no longer
    // counts as laid out by the search alone and the search must not clear it.
    if (searchChapter_ == chapter) searchChapter_ = 0;
    parsed_.erase(at);
    parsed_.push_front(chapter);
    return true;
  }
  // The chapter is fetched before anything is evicted, so a number the book doesn't have returns
  // false without costing a chapter that is already laid out.
  CEPKChapter* wanted = book_->GetChapter(chapter);
  if (!wanted) return false;
  // Makes room before the new chapter is laid out, which keeps the limit true during the layout as
  // well. The back of the list is the chapter asked for longest ago.
  while (parsed_.size() >= kMaxParsedChapters) {
    if (CEPKChapter* oldest = book_->GetChapter(parsed_.back())) oldest->Clear(false);
    parsed_.pop_back();
  }
  parsed_.push_front(chapter);
  if (searchChapter_ == chapter) searchChapter_ = 0;  // the reader's now
  if (countsOnly_) {
    wanted->LayOutPage(1L, true);
    return true;
  }
  __EKPARSELAYOUTRESULT result;
  // The first page is requested only to make the chapter lay itself out. It is handed back at
  // once, because callers fetch the page they need for themselves.
  wanted->AutoReleasePage(wanted->GetPage(1L, &result));
  return true;
}

// Callers should take the chapter from here and not straight from the book whenever they may lay
// it out. Going to the book directly would leave the chapter out of the list, so it would never be
// picked for eviction.
CEPKChapter* QXKEPubPage::cachedChapterLocked(int chapter, qx::ui::Size size) {
  if (!setParsedChapterLocked(chapter, size)) return nullptr;
  return book_->GetChapter(chapter);
}

void QXKEPubPage::releaseChapter(int chapter) {
  std::lock_guard<std::mutex> hold(EpubLock());
  auto at = std::find(parsed_.begin(), parsed_.end(), chapter);
  // A chapter that isn't in the list is left alone, so releasing twice or releasing an unknown
  // number does nothing.
  if (at == parsed_.end()) return;
  parsed_.erase(at);
  if (CEPKChapter* c = book_ ? book_->GetChapter(chapter) : nullptr) c->Clear(false);
}

void QXKEPubPage::releaseParsedChapter() {
  std::lock_guard<std::mutex> hold(EpubLock());
  // The list and the search mark are emptied together with the book's layouts under one lock.
  // Otherwise another thread could find a chapter listed as laid out after its layout was gone.
  parsed_.clear();
  searchChapter_ = 0;
  if (book_) book_->ClearAllChapters(false);
}

bool QXKEPubPage::isChapterParsed(int chapter) {
  std::lock_guard<std::mutex> hold(EpubLock());
  return isChapterParsedLocked(chapter);
}

bool QXKEPubPage::isChapterParsedLocked(int chapter) const {
  return std::find(parsed_.begin(), parsed_.end(), chapter) != parsed_.end();
}

std::vector<int> QXKEPubPage::chapterParsed() {
  std::lock_guard<std::mutex> hold(EpubLock());
  return std::vector<int>(parsed_.begin(), parsed_.end());
}

// ---- Lookups

bool QXKEPubPage::lookupPageLocked(int chapter, long index, qx::ui::Size size, Lookup* out) {
  *out = Lookup();
  CEPKChapter* c = cachedChapterLocked(chapter, size);
  // Pages count from 1, and negative indexes count from the end, so -1 is the last page. Index 0
  // names no page and is refused, though the chapter has by then been brought into the cache.
  if (!c || index == 0) return false;
  __EKPARSELAYOUTRESULT result;
  CXPLObject* page = c->GetPage(index, &result);
  // The count is kept before the null check, so it is filled in even when the requested page
  // doesn't exist.
  out->pageCount = result.pageCount;
  if (!page) return false;
  out->found = true;
  out->pageIndex = result.pageNumber;
  out->flowPos = result.flowPosition;
  out->percent = result.percent;
  c->AutoReleasePage(page);
  return true;
}

bool QXKEPubPage::lookupFlowLocked(int chapter, const __EKFLOWPOSITION& pos, qx::ui::Size size,
                                   Lookup* out) {
  *out = Lookup();
  // Works like lookupPageLocked, but finds the page holding a flow position. The position put into
  // the result is the one the engine reports for that page, which may differ from the one asked
  // for.
  CEPKChapter* c = cachedChapterLocked(chapter, size);
  if (!c) return false;
  __EKPARSELAYOUTRESULT result;
  CXPLObject* page = c->GetPage(pos, &result);
  out->pageCount = result.pageCount;
  if (!page) return false;
  out->found = true;
  out->pageIndex = result.pageNumber;
  out->flowPos = result.flowPosition;
  out->percent = result.percent;
  c->AutoReleasePage(page);
  return true;
}

// ---- Rendering

std::unique_ptr<uint8_t[]> QXKEPubPage::getPageImageBytes(const QXKDocPageData& page, int* width,
                                                          int* height) {
  *width = *height = 0;
  if (!book_) return nullptr;
  // The render lock is held first and the EPUB lock second. Any other code that needs both must
  // use the same order, or two threads could each hold one and wait for the other. The EPUB lock
  // stays held while drawing, so no other thread can clear the chapter under the page.
  std::lock_guard<std::mutex> render(RenderLock());
  std::lock_guard<std::mutex> epub(EpubLock());
  return renderLocked(page, width, height);
}

// Fetches the page through the cache, checks its boxes and the buffer size, lays down the
// background and draws the page over it. Each exit after GetPage must hand the page back, and
// width and height are written only on success, so the caller's zeros stand for failure.
std::unique_ptr<uint8_t[]> QXKEPubPage::renderLocked(const QXKDocPageData& request, int* width,
                                                     int* height) {
  int chapterNumber = 0, index = 0;
  if (!epubPage(request, &chapterNumber, &index)) return nullptr;
  const qx::ui::Size size = request.rcPage.size;
  CEPKChapter* chapter = cachedChapterLocked(chapterNumber, size);
  if (!chapter) return nullptr;
  __EKPARSELAYOUTRESULT result;
  CXPLObject* object = chapter->GetPage(static_cast<long>(index), &result);
  CXPLPage* page = AsPage(object);
  if (!page || !page->GetParentDoc()) {
    chapter->AutoReleasePage(object);
    return nullptr;
  }
  __DK_BOX paint;
  int w = 0, h = 0;
  // The same size went into refreshLayout through the cache, so this paint call gives the pixel
  // dimensions matching the layout. It's repeated because refreshLayout keeps its results to
  // itself.
  QXKDocEngineBuilder::getRenderPageSize(size, &paint, &w, &h, QXKDocEPUB);
  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  __DK_BOX b1, b0;
  const bool boxed = page->GetPageBox(1, b1) == 0 && page->GetPageBox(0, b0) == 0;
  const __DK_BOX visible = QXKDocEngineBuilder::getBoxIntersect(b1, b0);
  // The product is formed in 64 bits, since 50000 by 50000 would overflow an int. The limit is
  // 67,108,864 pixels, so 8192 by 8192 still passes and needs 268,435,456 bytes. The negated
  // comparisons also reject boxes with NaN edges, and boxed guards against using an intersection
  // of boxes that couldn't be read.
  if (!boxed || w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels ||
      settings->appDPI <= 0 || !(visible.x1 > visible.x0) || !(visible.y1 > visible.y0)) {
    chapter->AutoReleasePage(object);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  // The nothrow form turns a failed allocation into a null pointer, so the page can be handed back
  // and the caller gets null instead of an exception.
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
  if (!pixels) {
    chapter->AutoReleasePage(object);
    return nullptr;
  }
  // The new array is uninitialised, so the background has to go in before the page is drawn on top
  // of it.
  QXKDocEngineBuilder::setEnvironmentBackgroundImageData(pixels.get(), w, h, bytes,
                                                         settings->backgroundColor,
                                                         settings->backgroundImage,
                                                         settings->bStretch);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = w;
  bitmap.height = h;
  bitmap.format = DK_BITMAP_OPAQUE;
  bitmap.rowBytes = 4 * w;
  bitmap.resolution = settings->appDPI;
  bitmap.pixels = pixels.get();
  __DK_RENDERINFO info;
  info.pageNum = static_cast<int32_t>(page->GetPageNumber());
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &bitmap;
  info.renderBox = visible;
  // The reading zoom is already part of the layout parameters, so the device draws at 1.0. Passing
  // the zoom here too would apply it twice.
  info.zoomX = info.zoomY = 1.0;
  info.smoothFlag = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
  info.textGamma = 1.0;
  long rc;
  try {
    rc = page->GetParentDoc()->RenderPage(&info, nullptr);
  } catch (...) {
    rc = -1;  // a half-drawn page is no page
  }
  // Handed back only after drawing, since the page and its parent document are in use until then.
  // Catching exceptions above makes sure this line is reached.
  chapter->AutoReleasePage(object);
  if (rc != kRenderDone && rc != kRenderPartial) return nullptr;
  *width = w;
  *height = h;
  return pixels;
}

qx::ui::ImagePtr QXKEPubPage::getPageImage(const QXKDocPageData& page) {
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> pixels = getPageImageBytes(page, &w, &h);
  if (!pixels) return nullptr;
  // A null image doesn't mean failure here: a tile request delivers its result as files. The
  // pixels are still owned by this function in that case and are freed on return.
  if (page.nClipType != 0) {
    QXKDocEngineBuilder::saveTilesOfSize(qx::ui::Size(kTileSize, kTileSize), pixels.get(),
                                         qx::ui::Size(w, h), page.pathOfImage, page.prefixOfImage);
    return nullptr;
  }
  return QXKDocEngineBuilder::generateBMPDatafromBytes(std::move(pixels), 0, 0, w, h);
}

// ---- Positions

void QXKEPubPage::getDocPageDatafrom(QXKDocPageData* data, const QXKDictionary& position) {
  auto* page = dynamic_cast<QXKEPubDocPageData*>(data);
  const int n = chapterCount();
  if (!page || !book_ || n < 1) return;
  // The caller must set the render size in the page data beforehand, because page numbers depend
  // on the layout made for that size.
  const qx::ui::Size size = page->rcPage.size;
  std::lock_guard<std::mutex> hold(EpubLock());
  refreshLayout(size);
  // Stored positions come from settings and history: bring them into the book.
  auto clampChapter = [n](long long c) { return static_cast<int>(std::clamp<long long>(c, 1, n)); };
  double percent = Number(position, "percent", 0);
  // This test has to come before the clamp, because std::clamp returns NaN unchanged: both of its
  // comparisons are false.
  if (!std::isfinite(percent)) percent = 0;
  percent = std::clamp(percent, 0.0, 1.0);
  const bool hasFlow = Has(position, "para") && Has(position, "elem");
  const bool hasPlace = Has(position, "chapter") || Has(position, "page");
  __EKFLOWPOSITION flow;
  flow.lMainIndex = std::max<long long>(0, Integer(position, "para", 0));
  flow.lSubIndex = std::max<long long>(0, Integer(position, "elem", 0));
  Lookup found;

  // A flow position no page holds lies past the chapter's end: its last page.
  auto byFlow = [&](int chapter, const __EKFLOWPOSITION& at) {
    // Falls back to the last page when the position isn't found. The chapter number is written
    // even if both lookups fail, unlike byIndex, which leaves the page data untouched in that
    // case.
    if (lookupFlowLocked(chapter, at, size, &found) ||
        lookupPageLocked(chapter, -1, size, &found)) {
      page->nPageNumberOfChapter = static_cast<int>(found.pageIndex);
      page->flowPos = found.flowPos;
    }
    page->nPageNumber = chapter;
  };
  // Page `index` of `chapter`; one past the end (or any later) is the chapter's last page.
  auto byIndex = [&](int chapter, long long index) {
    index = std::max<long long>(1, index);
    // The cap of 1,073,741,824 keeps a huge stored number within a 32-bit long. Such an index
    // finds no page and so ends at the last page through the second lookup.
    if (!lookupPageLocked(chapter, static_cast<long>(std::min<long long>(index, 1L << 30)), size,
                          &found))
      lookupPageLocked(chapter, -1, size, &found);
    if (!found.found) return;
    page->nPageNumber = chapter;
    page->nPageNumberOfChapter = static_cast<int>(found.pageIndex);
    page->flowPos = found.flowPos;
  };

  // The branches go from the least information to the most. Without a percent and a flow position,
  // only the chapter and the tag count. A flow position alone comes next, then a percent between 0
  // and 1 with a place, where the place wins. What remains, including a percent of exactly 1, is
  // resolved by percent.
  if (percent == 0 && !hasFlow) {
    const int chapter = clampChapter(Integer(position, "chapter", 1));
    if (!book_->GetChapter(chapter)) return;
    const std::string tag = Has(position, "tag") ? position.at("tag").string() : std::string();
    page->nPageNumber = chapter;
    page->nPageNumberOfChapter = 1;
    page->flowPos = __EKFLOWPOSITION();
    if (tag.empty()) {
      byIndex(chapter, 1);
      return;
    }
    CEPKChapter* c = cachedChapterLocked(chapter, size);
    if (!c) return;
    __EKPARSELAYOUTRESULT result;
    const std::wstring link = QXKDocEngine::wideString(tag);
    // The page data was set to the chapter's first page above, so a tag that the chapter doesn't
    // contain opens the chapter at its start.
    if (CXPLObject* at = c->GetPage(link.c_str(), &result)) {
      page->nPageNumberOfChapter = static_cast<int>(result.pageNumber);
      page->flowPos = result.flowPosition;
      c->AutoReleasePage(at);
    }
    return;
  }
  if (percent == 0 && hasFlow) {
    // getPositionfromData stores the chapter under "page" and writes no "chapter" key, so a saved
    // position read back here takes its chapter from "page".
    const long long c = Has(position, "chapter") ? Integer(position, "chapter", 1)
                                                 : Integer(position, "page", 1);
    byFlow(clampChapter(c), flow);
    return;
  }
  if (percent != 1 && hasPlace) {
    const int chapter = clampChapter(Integer(position, "chapter", 1));
    if (!hasFlow) {
      byIndex(chapter, Integer(position, "page", 1));
    } else {
      const long long c = Has(position, "chapter") ? Integer(position, "chapter", 1)
                                                   : Integer(position, "page", 1);
      byFlow(clampChapter(c), flow);
    }
    return;
  }
  // Turns a book percent into a chapter and a fraction of it. With shares of 0.2, 0.5 and 0.3, a
  // percent of 0.45 falls in chapter 2, which starts at 0.2, and (0.45 - 0.2) / 0.5 gives 0.5. A
  // share of 0 gives fraction 0 and avoids the division.
  const int chapter = getChapterOfPercent(static_cast<float>(percent));
  const double start = startOfChapter(chapter);
  const double share = getSizePercentOfChapter(chapter);
  const double fraction = share > 0 ? std::clamp((percent - start) / share, 0.0, 1.0) : 0.0;
  byFlow(chapter, getFlowOfChapterLocked(chapter, fraction, size));
}

bool QXKEPubPage::isUsableRecord(const std::vector<long long>& record) {
  // Only the first entry needs the sign check, since the loop then requires each later one to be
  // no smaller. {4, 10, 10, 15} passes, while an empty record, {-1} and {5, 4} don't.
  if (record.empty() || record[0] < 0) return false;
  for (size_t i = 1; i < record.size(); ++i)
    if (record[i] < record[i - 1]) return false;
  return true;
}

// Must be called without the EPUB lock: canPageNext and getPercentOfChapter each take it, and a
// plain mutex would block forever if this thread already held it.
bool QXKEPubPage::getPositionfromData(const QXKDocPageData* data, QXKDictionary* position) {
  const int n = chapterCount();
  if (!data || !position || n < 1 || !book_) return false;
  int chapter = 0, index = 0;
  if (!epubPage(*data, &chapter, &index)) return false;
  chapter = std::clamp(chapter, 1, n);
  const auto* e = static_cast<const QXKEPubDocPageData*>(data);
  const qx::ui::Size size = data->rcPage.size;
  const std::vector<long long> record = QXKSettingData::sharedSetting()->pagesBreakInfo;
  long long total = 0, current = 0;
  double percent = 0;
  // Only a record of this book's chapters maps its pages; any other counts as none.
  if (isUsableRecord(record) && static_cast<int>(record.size()) == n && record.back() > 0) {
    total = record.back();
    // The record holds cumulative counts, so the entry of the chapter before gives the pages ahead
    // of this one. With {4, 10, 15}, page 2 of chapter 3 is 10 + 2 = 12, or 0.8 of 15. The clamp
    // below covers a page number that the record's layout doesn't have.
    current = chapter == 1 ? index : record[static_cast<size_t>(chapter - 2)] + index;
    current = std::clamp<long long>(current, 1, total);
    if (chapter == 1 && index == 1)
      percent = 0;
    else if (chapter == n && current >= total)
      percent = 1;
    else
      percent = static_cast<double>(current) / static_cast<double>(total);
  } else {
    if (chapter == 1 && index == 1) {
      percent = 0;
    } else if (chapter == n && !canPageNext(*data)) {
      // Without a usable record, the end of the book is found by asking for a next page, which may
      // lay out more of the last chapter. The total and current page numbers stay 0 on this path.
      percent = 1;
    } else {
      percent = getPercentOfChapter(chapter, index, getSizePercentOfChapter(chapter), size);
    }
  }
  (*position)["para"] = static_cast<long long>(e->flowPos.lMainIndex);
  (*position)["elem"] = static_cast<long long>(e->flowPos.lSubIndex);
  (*position)["totalNumber"] = total;
  (*position)["currentPageNumber"] = current;
  (*position)["percent"] = static_cast<float>(percent);
  (*position)["page"] = chapter;
  return true;
}

// ---- Turns

std::unique_ptr<QXKDocPageData> QXKEPubPage::getDocPageDatafrom(const QXKDocPageData& data,
                                                                int action) {
  int chapter = 0, index = 0;
  const int n = chapterCount();
  if (!book_ || !epubPage(data, &chapter, &index) || chapter < 1 || chapter > n) return nullptr;
  const qx::ui::Size size = data.rcPage.size;
  const auto& from = static_cast<const QXKEPubDocPageData&>(data);
  // Starts from a copy of the request and changes only the chapter, page and flow position, so the
  // caller's own page data isn't modified.
  auto made = [&from](int c, long p, const __EKFLOWPOSITION& flow) {
    std::unique_ptr<QXKDocPageData> copy = from.initWithPageData();
    auto* e = static_cast<QXKEPubDocPageData*>(copy.get());
    e->nPageNumber = c;
    e->nPageNumberOfChapter = static_cast<int>(p);
    e->flowPos = flow;
    return copy;
  };
  std::lock_guard<std::mutex> hold(EpubLock());
  refreshLayout(size);
  Lookup found;
  switch (action) {
    case QXKEPubPageNext:
      if (lookupPageLocked(chapter, index + 1L, size, &found))
        return made(chapter, found.pageIndex, found.flowPos);
      // Reached when the chapter has no further page. The next chapter is laid out through the
      // cache, and its first page is returned with a default flow position instead of one read
      // from the engine.
      if (chapter < n && cachedChapterLocked(chapter + 1, size))
        return made(chapter + 1, 1, __EKFLOWPOSITION());
      return nullptr;
    case QXKEPubPagePrevious:
      if (index > 1 && lookupPageLocked(chapter, index - 1L, size, &found))
        return made(chapter, found.pageIndex, found.flowPos);
      // The last page of the chapter before: the chapter is laid out to its end.
      for (int c = chapter - 1; c >= 1; --c) {
        // Index -1 asks for the last page. If a chapter yields none, the loop goes on to the one
        // before it, so a turn back can skip chapters.
        if (lookupPageLocked(c, -1, size, &found))
          return made(c, found.pageIndex, found.flowPos);
      }
      return nullptr;
    case QXKEPubPageSame:
      // Searches by flow position and not by page number, so after a change of zoom or size the
      // reader gets the page that now holds the same text, whatever its number.
      if (lookupFlowLocked(chapter, from.flowPos, size, &found))
        return made(chapter, found.pageIndex, found.flowPos);
      return nullptr;
    default:
      return nullptr;
  }
}

bool QXKEPubPage::canPageNext(const QXKDocPageData& data) {
  int chapter = 0, index = 0;
  if (!book_ || !epubPage(data, &chapter, &index)) return false;
  std::lock_guard<std::mutex> hold(EpubLock());
  if (!book_->GetChapter(chapter)) return false;
  // Any chapter before the last has a next page by definition, so only the last one needs a lookup
  // that may lay out more of it.
  if (chapter < chapterCount()) return true;
  Lookup found;
  return lookupPageLocked(chapter, index + 1L, data.rcPage.size, &found);
}

bool QXKEPubPage::canPagePrevious(const QXKDocPageData& data) {
  int chapter = 0, index = 0;
  if (!book_ || !epubPage(data, &chapter, &index)) return false;
  std::lock_guard<std::mutex> hold(EpubLock());
  if (!book_->GetChapter(chapter)) return false;
  // On a chapter's first page the answer depends only on whether an earlier chapter number exists,
  // and nothing is laid out for it.
  if (index <= 1) return chapter >= 2;
  Lookup found;
  return lookupPageLocked(chapter, index - 1L, data.rcPage.size, &found);
}

// ---- Percent

double QXKEPubPage::getSizePercentOfChapter(int chapter) const {
  CEPKChapter* c = book_ ? book_->GetChapter(chapter) : nullptr;
  __EKCHAPTERINFO info;
  // An unreadable share counts as 0, which matches the constructor leaving that chapter out of the
  // running sum.
  if (!c || c->GetChapterInfo(info) != 0) return 0;
  return info.sizeRatio;
}

float QXKEPubPage::startOfChapter(int chapter) const {
  if (chapter <= 1) return 0;
  auto it = percentDic_.find(chapter - 1);
  if (it != percentDic_.end()) return it->second;
  // A chapter whose share could not be read has no entry: the nearest one before counts.
  auto below = percentDic_.lower_bound(chapter - 1);
  // With entries for chapters 1 and 3 only, the start of chapter 3 looks for 2, lands on entry 3
  // and steps back to entry 1. With no earlier entry the start is 0.
  return below == percentDic_.begin() ? 0.0f : std::prev(below)->second;
}

int QXKEPubPage::getChapterOfPercent(float percent) const {
  const int n = chapterCount();
  if (!book_ || n < 1) return 1;
  float sum = 0;
  for (int c = 1; c <= n; ++c) {
    const float before = sum;
    sum += static_cast<float>(getSizePercentOfChapter(c));
    // Both ends are included and the first match wins, so a percent exactly on a boundary belongs
    // to the earlier chapter. The last chapter is returned when rounding leaves the sum just below
    // the percent.
    if (percent >= before && percent <= sum) return c;
  }
  return n;
}

float QXKEPubPage::getPercentOfChapter(const QXKDocPageData& page) {
  auto* e = dynamic_cast<const QXKEPubDocPageData*>(&page);
  if (!e) return 1.0f;
  // Uses the flow position and not the stored page number, which may come from a different layout.
  return getPercentOfChapter(e->nPageNumber, e->flowPos, page.rcPage.size);
}

float QXKEPubPage::getPercentOfChapter(int chapter, const __EKFLOWPOSITION& pos,
                                       qx::ui::Size size) {
  if (!book_) return 1.0f;
  std::lock_guard<std::mutex> hold(EpubLock());
  Lookup found;
  if (!lookupFlowLocked(chapter, pos, size, &found)) return 1.0f;
  // Adds the chapter's start to the page's fraction of its share: a start of 0.2, a share of 0.5
  // and a page at 0.5 give 0.45. The lookup above returns 1.0 when no page is found, so callers
  // can't tell that case from the end of the book.
  return static_cast<float>(startOfChapter(chapter) +
                            found.percent * getSizePercentOfChapter(chapter));
}

float QXKEPubPage::getPercentOfChapter(int chapter, int page, double chapterShare,
                                       qx::ui::Size size) {
  if (!book_) return 1.0f;
  std::lock_guard<std::mutex> hold(EpubLock());
  return percentOfPageLocked(chapter, page, chapterShare, size);
}

float QXKEPubPage::percentOfPageLocked(int chapter, int page, double chapterShare,
                                      qx::ui::Size size) {
  Lookup found;
  if (!lookupPageLocked(chapter, page, size, &found)) return 1.0f;
  return static_cast<float>(startOfChapter(chapter) + chapterShare * found.percent);
}

float QXKEPubPage::getPercentOfChapter(int chapter, int, qx::ui::Size) {
  if (!book_) return 1.0f;
  // Needs no lock, because it reads only the map filled in the constructor and lays nothing out.
  return startOfChapter(chapter);
}

__EKFLOWPOSITION QXKEPubPage::getFlowOfChapter(int chapter, double fraction) {
  if (!book_) return __EKFLOWPOSITION();
  std::lock_guard<std::mutex> hold(EpubLock());
  // No render size is passed in, so the page size from the settings decides the layout.
  return getFlowOfChapterLocked(chapter, fraction,
                                QXKSettingData::sharedSetting()->pageSize);
}

__EKFLOWPOSITION QXKEPubPage::getFlowOfChapterLocked(int chapter, double fraction,
                                                     qx::ui::Size size) {
  CEPKChapter* c = cachedChapterLocked(chapter, size);
  if (!c) return __EKFLOWPOSITION();
  __EKPARSELAYOUTRESULT result;
  CXPLObject* page = c->GetPageByPercent(std::clamp(fraction, 0.0, 1.0), &result);
  if (!page) return __EKFLOWPOSITION();
  // The page can be handed back before the position is returned, since the position lives in the
  // local result structure and not in the page.
  c->AutoReleasePage(page);
  return result.flowPosition;
}
