// Opening and closing a text book, the engine's simple answers, and page layout at an offset.
// The design rests on one promise: any offset inside the file can be read from without reading
// what lies before it. Blocks end after a delimiter so a word is never cut, and offsets are
// 32-bit, so a file past 2 GB is refused at the door rather than misread.
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "NuvraKit/Source/Shared/QXKLock.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTFlow.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "engine/layout/textrender/CXEKTextRenderer.h"
#include "platform/ui/screen.h"

namespace {
constexpr const wchar_t* kDefaultFace = L"DefaultGBKFontName";
constexpr double kBaseFontSize = 19.2;
}  // namespace

// ---- Read handle

std::unique_ptr<QXKTXTFile> QXKTXTFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<QXKTXTFile>(new QXKTXTFile(fd));
}

QXKTXTFile::~QXKTXTFile() { ::close(fd_); }

std::unique_ptr<QXKTXTFile> QXKTXTFile::duplicate() const {
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::unique_ptr<QXKTXTFile>(new QXKTXTFile(fd));
}

long long QXKTXTFile::length() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::string QXKTXTFile::readAt(long long offset, int n) {
  std::string out;
  if (offset < 0 || n <= 0) return out;
  ++reads_;
  out.resize(static_cast<size_t>(n));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = pread(fd_, &out[got], out.size() - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

// ---- Engine

void QXKTXTEngine::registerMaker() {
  registerEngineMaker(QXKDocTXT, [] { return std::make_unique<QXKTXTEngine>(); });
}

QXKTXTEngine::QXKTXTEngine() {
  setDocType(QXKDocTXT);
  for (int v = 12; v <= 24; ++v) scaleArray_.push_back(v);
  for (int v = 26; v <= 40; v += 2) scaleArray_.push_back(v);
  for (int v = 42; v <= 70; v += 4) scaleArray_.push_back(v);
  pageLineSize_ = isTablet() ? 200 : 100;
}

QXKTXTEngine::~QXKTXTEngine() { closeFile(); }

bool QXKTXTEngine::isTablet() const { return qx::ui::Device::isPad(); }

double QXKTXTEngine::screenScale() {
  const double s = qx::ui::Screen::scale();
  return s > 0 ? s : 1;
}

QXKTXTFlow* QXKTXTEngine::flow() const { return static_cast<QXKTXTFlow*>(flowStrategy()); }

QXKOpenResult QXKTXTEngine::openBookfromPath(const std::string& path, const void* code) {
  CXEKTextRenderer* renderer = renderer_;
  ISimpleBlockProcessor* processor = processor_;
  std::unique_ptr<QXKTXTFlow> newFlow;
  const QXKOpenResult result = openBookfromPath(path, &renderer, &processor, &newFlow);
  if (result != QXKOpenOK) return result;
  renderer_ = renderer;
  processor_ = processor;
  if (!newFlow) return QXKDocEngine::openBookfromPath(path, code);  // only the file was wanted
  newFlow->setDocEngine(this);
  newFlow->setDScale(isTablet() ? 1.25f : 1.0f);
  const float flowScale = newFlow->dScale();
  setStrategies(nullptr, std::move(newFlow));
  setCurrentStrategy(QXKStrategyReflow);

  const double s = screenScale();
  dFontSize_ = kBaseFontSize * flowScale * (s > 1 ? s : 1);
  setMaxBlockBuffer(dFontSize_);

  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  defaultGBFontFileName_ = defaultAnsiFontFileName_ = "DefaultGBKFontName";
  nHyphenationLanguage_ = settings->nHyphenationLanguage;
  textAlign_ = settings->textAlign;
  lineSpace_ = settings->lineSpace;
  paraSpace_ = settings->paraSpace;
  blanklineStrategy_ = settings->blanklineStrategy;
  firstLineIndent_ = settings->firstLineIndent;

  QXKDocEngine::openBookfromPath(path, code);
  getOutline();
  return QXKOpenOK;
}

QXKOpenResult QXKTXTEngine::openBookfromPath(const std::string& path, CXEKTextRenderer** renderer,
                                             ISimpleBlockProcessor** processor,
                                             std::unique_ptr<QXKTXTFlow>* newFlow) {
  if (!file_) {
    file_ = QXKTXTFile::open(path);
    if (!file_) return QXKOpenFailed;
  }
  if (file_->length() > kMaxFileLength) {
    file_.reset();
    return QXKOpenFailed;
  }
  if (isPreOpenBook) return QXKOpenOK;
  if (!renderer || !processor || !newFlow) return QXKOpenFailed;
  if (!*renderer && !createRenderer(renderer, processor)) return QXKOpenFailed;
  if (openTextFile(path) != 1) return QXKOpenFailed;
  *newFlow = std::make_unique<QXKTXTFlow>(*renderer, *processor, totalFileLength_,
                                          eStringEncoding_);
  return QXKOpenOK;
}

bool QXKTXTEngine::createRenderer(CXEKTextRenderer** renderer, ISimpleBlockProcessor** processor) {
  CXEKTextRenderer* made = nullptr;
  if (XEK_CreateTextRenderer(made) != 0 || !made) return false;
  ISimpleBlockProcessor* own = made->GetSimpleBlockProcessor();
  if (!own) {
    XEK_DestroyTextRenderer(made);
    return false;
  }
  made->SetDefaultFontFaceName(kDefaultFace, DK_CHARSET_ANSI);
  made->SetDefaultFontFaceName(kDefaultFace, DK_CHARSET_GB);
  own->LoadFont(MP_CHARSET_NARROW, narrowFace_.c_str(), dFontSize_);
  own->LoadFont(MP_CHARSET_WIDE, kDefaultFace, dFontSize_);
  applyAllSettings(own);
  *renderer = made;
  *processor = own;
  return true;
}

int QXKTXTEngine::openTextFile(const std::string& path) {
  if (!file_) file_ = QXKTXTFile::open(path);
  if (!file_) return 0;
  const long long length = file_->length();
  if (length > kMaxFileLength) {
    file_.reset();
    return 0;
  }
  totalFileLength_ = static_cast<int>(length);
  setNTotalPageNumber(static_cast<unsigned>(length));
  textCoding_ = getTextEncoding();
  setStringEncodingAccordingToResult(textCoding_);
  return 1;
}

void QXKTXTEngine::applyAllSettings(ISimpleBlockProcessor* processor) {
  QXKSettingData::Snapshot settings = QXKSettingData::sharedSetting();
  setHyphenationLanguage(settings->nHyphenationLanguage, processor);
  setAlignType(settings->textAlign, processor);
  if (processor) {
    processor->SetLineGap(settings->lineSpace);
    processor->SetParaSpacing(settings->paraSpace);
  }
  setBlanklineStrategy(settings->blanklineStrategy, processor);
  setFirstLineIndent(settings->firstLineIndent, processor);
}

bool QXKTXTEngine::closeBook() {
  // Background work reads the engine's fields: it ends before the base lets go of any.
  cancelGenerateOutline();
  setDelegate(nullptr);
  stopPagesBreak();
  QXKDocEngine::closeBook();
  closeFile();
  return true;
}

void QXKTXTEngine::closeFile() {
  cancelGenerateOutline();
  setDelegate(nullptr);
  stopPagesBreak();
  setDocCatalog(nullptr);
  {
    std::lock_guard<std::mutex> hold(dirtyLock_);
    dirty_.clear();
  }
  if (renderer_) XEK_DestroyTextRenderer(renderer_);
  renderer_ = nullptr;
  processor_ = nullptr;
  file_.reset();
  setStrategies(nullptr, nullptr);
}

void QXKTXTEngine::getDocInfo(QXKDictionary* info) {
  if (!info) return;
  (*info)["title"] = "";
  (*info)["author"] = "";
  (*info)["publisher"] = "";
  (*info)["number"] = totalFileLength_;
}

float QXKTXTEngine::getPercentForPosition(int offset) const {
  if (totalFileLength_ <= 0) return 0;
  return static_cast<float>(offset) / static_cast<float>(totalFileLength_);
}

std::string QXKTXTEngine::byteOrderMark() const {
  if (textCoding_ == QXKTXTCodingUTF16LE) return std::string("\xFF\xFE", 2);
  if (textCoding_ == QXKTXTCodingUTF16BE) return std::string("\xFE\xFF", 2);
  return {};
}

// ---- Pages

bool QXKTXTEngine::layoutPageAt(QXKTXTDocPageData* page, int startOffset) {
  if (!page || !processor_ || !file_) return false;
  return layoutPage(processor_, file_.get(), page, std::max(0, startOffset), true);
}

void QXKTXTEngine::setPageBox(ISimpleBlockProcessor* processor, const qx::ui::Rect& rcPage,
                              double heightFactor) {
  __DK_BOX paint;
  int w = 0, h = 0;
  QXKDocEngineBuilder::getRenderPageSize(rcPage.size, &paint, &w, &h, QXKDocTXT);
  __MP_BOX box;
  box.dX1 = std::max(0.0, paint.x1 - paint.x0);
  box.dY1 = std::max(0.0, paint.y1 - paint.y0) * heightFactor;
  processor->SetBoundingBox(box);
}

bool QXKTXTEngine::layoutPage(ISimpleBlockProcessor* processor, QXKTXTFile* handle,
                              QXKTXTDocPageData* page, int start, bool keepText) {
  if (start >= totalFileLength_) return false;
  int next = start;
  std::optional<std::wstring> text = readNextBlockData(&next, handle);
  if (!text) return false;
  // A block of undecodable lines only shows nothing: the page goes on with the blocks after
  // it, to the first that has text (their lines are dirty now, and the mapping below steps
  // over them), or a run of them longer than a block would make a page of nothing a block.
  while (text->empty() && next < totalFileLength_) {
    std::optional<std::wstring> more = readNextBlockData(&next, handle);
    if (!more) break;
    text = std::move(more);
  }
  // A page asked for at the file's start keeps that start; its text begins after the mark.
  const int from = std::max(start, fileStartPos_);
  // The processor makes its enumerator with the first layout; results of an earlier page
  // would otherwise be appended to.
  if (ILayoutEnumerator* previous = processor->GetLayoutEnumerator()) previous->EndEnum();
  setPageBox(processor, page->rcPage);
  __MP_INITIALSTATEPARA state;
  state.bNewParagraph = isNewParagraph(from, handle);
  processor->ProcessTextEx(text->c_str(), state, !keepText);
  auto* enumerator = static_cast<ISimpleBlockLayoutEnumerator*>(processor->GetLayoutEnumerator());
  if (!enumerator) return false;
  long count = enumerator->GetCharCount();
  // A layout that took nothing (or claims more than it had) stands for the whole block.
  if (count < 1 || count > static_cast<long>(text->size())) count = static_cast<long>(text->size());
  const size_t bytes = QXKTXTEncoding::encodedLength(eStringEncoding_, text->data(),
                                                     static_cast<size_t>(count));
  page->nPageNumber = start;
  page->startOffset = start;
  // Undecodable lines to the end of the book show nothing: the page still ends where the
  // book does.
  int end = bytes == 0 ? std::max(next, std::min(totalFileLength_, from + 1))
                       : skipToNextValidOffsetFrom(from, static_cast<int>(bytes));
  if (bytes != 0 && end > next) {
    // The page ends in undecodable lines that run on past what was read: they are read to
    // their end first, so the page ends after all of them, as it does once they are known
    // (the page-break pass and later page turns agree).
    for (int ahead = next; ahead < totalFileLength_;) {
      std::optional<std::wstring> more = readNextBlockData(&ahead, handle);
      if (!more || !more->empty()) break;
    }
    end = skipToNextValidOffsetFrom(from, static_cast<int>(bytes));
  }
  page->currentOffset = std::min(totalFileLength_, end);
  if (keepText) {
    auto laid = std::make_shared<QXKTXTPage>();
    laid->pageContent = text->substr(0, static_cast<size_t>(count));
    laid->initPage(enumerator);
    page->pageTextData = std::move(laid);
  } else {
    enumerator->EndEnum();
  }
  return true;
}

std::unique_ptr<uint8_t[]> QXKTXTEngine::getPageImageBytes(const QXKDocPageData& page, int* width,
                                                           int* height) {
  *width = *height = 0;
  auto* text = dynamic_cast<const QXKTXTDocPageData*>(&page);
  QXKTXTFlow* f = flow();
  if (!text || !f) return nullptr;
  if (text->pageTextData) return f->getPageImageBytes(page, width, height);
  // A request that has not been laid out yet shows the page at its start offset.
  QXKTXTDocPageData laid;
  laid.copyDatafrom(page);
  {
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
    if (!layoutPageAt(&laid, text->startOffset)) return nullptr;
  }
  return f->getPageImageBytes(laid, width, height);
}
