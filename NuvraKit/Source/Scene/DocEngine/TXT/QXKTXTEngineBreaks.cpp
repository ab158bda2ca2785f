// The page-break pass and the catalogue hooks: the two pieces of a text book's work that run
// on threads of their own. The pass lays the whole book out once with a renderer, processor
// and read handle of its own, sharing with the reading paths only the settings and the
// dirty-line list; closing switches it off and waits until it has let go of the engine. The
// chapter catalogue is built on the base's outline thread; while it runs, chapter lookups
// answer nothing so the reading paths never touch the list being built.
#include <algorithm>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTFlow.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "engine/layout/textrender/CXEKTextRenderer.h"

namespace {
// Pages in a row that start where the one before started: the pass is stuck on text that
// does not decode.
constexpr int kMaxStalls = 100;

bool PassSwitchedOn() { return QXKSettingData::sharedSetting()->bEnablePagesBreak; }
}  // namespace

// ---- Page breaks

void QXKTXTEngine::getPagesBreak(QXKDocPageData* first) {
  {
    std::lock_guard<std::mutex> hold(passLock_);
    if (closing_) return;
    ++passesRunning_;
  }
  runPagesBreak(dynamic_cast<QXKTXTDocPageData*>(first));
  // Told under the lock: the closing thread frees the engine, condition variable and all, as
  // soon as it sees the count drop.
  std::lock_guard<std::mutex> hold(passLock_);
  --passesRunning_;
  passEnded_.notify_all();
}

void QXKTXTEngine::cancelProcessPagesBreak() {
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnablePagesBreak = false;
    v.pagesBreakInfo.clear();
  });
}

void QXKTXTEngine::stopPagesBreak() {
  std::unique_lock<std::mutex> hold(passLock_);
  closing_ = true;
  if (passesRunning_ > 0 || renderer_ || file_) cancelProcessPagesBreak();
  passEnded_.wait(hold, [this] { return passesRunning_ == 0; });
}

void QXKTXTEngine::runPagesBreak(QXKTXTDocPageData* d) {
  CXEKTextRenderer* renderer = nullptr;
  ISimpleBlockProcessor* processor = nullptr;
  std::unique_ptr<QXKTXTFile> handle = file_ && d ? file_->duplicate() : nullptr;
  if (!handle || !createRenderer(&renderer, &processor)) {
    eGeneratePageBreak = 2;
    return;
  }
  const float scale = flow() ? flow()->dScale() : 1.0f;
  QXKDocEngineDelegate* asked = delegate();
  if (asked && asked->isPageBreakExists(scale)) {
    XEK_DestroyTextRenderer(renderer);
    eGeneratePageBreak = 2;
    asked->savePagesBreakInfo({QXKTXTBreakExists});
    return;
  }
  // Laid out like the reading pages: same size, faces and settings (createRenderer applied
  // those of the settings).
  processor->SetFontSize(dFontSize_);
  if (wideFace_ != L"DefaultGBKFontName")
    processor->LoadFont(MP_CHARSET_WIDE, wideFace_.c_str(), dFontSize_);
  std::vector<long long> starts;
  if (QXKDocEngineDelegate* delegate = this->delegate()) delegate->startingProcessPages();
  eGeneratePageBreak = 0;

  int stalls = 0;
  long long previous = 0;
  while (PassSwitchedOn()) {
    eGeneratePageBreak = 1;
    if (stalls >= kMaxStalls) break;
    const int start = d->currentOffset;
    if (start >= totalFileLength_) break;
    QXKTXTDocPageData page;
    page.rcPage = d->rcPage;
    if (!layoutPage(processor, handle.get(), &page, start, false)) break;
    d->startOffset = start;
    d->currentOffset = page.currentOffset;
    if (start == previous) {
      ++stalls;
    } else {
      previous = start;
      stalls = 0;
    }
    starts.push_back(start);
    if (QXKDocEngineDelegate* delegate = this->delegate())
      delegate->processingPages(static_cast<float>(start) / static_cast<float>(totalFileLength_));
    if (d->currentOffset >= totalFileLength_) break;
  }
  XEK_DestroyTextRenderer(renderer);
  eGeneratePageBreak = 2;
  QXKDocEngineDelegate* delegate = this->delegate();
  if (!delegate) return;
  if (!PassSwitchedOn())
    delegate->savePagesBreakInfo({QXKTXTBreakSwitchedOff});
  else if (stalls >= kMaxStalls)
    delegate->savePagesBreakInfo({QXKTXTBreakNoProgress});
  else
    delegate->savePagesBreakInfo(starts);
}

// ---- Catalogue

void QXKTXTEngine::createDocCatalog() {
  if (getDocCatalog() || filePath().empty()) return;
  setDocCatalog(
      std::make_unique<QXKTXTCatalog>(filePath(), static_cast<int>(eStringEncoding_), textCoding_));
}

std::string QXKTXTEngine::getCatalogTextByPageIndex(long long offset) {
  if (eGenerateOutLine() == QXKOutlineBuilding) return "";
  auto* catalog = dynamic_cast<QXKTXTCatalog*>(getDocCatalog());
  return catalog ? catalog->getCatalogTextByPageIndex(offset) : std::string();
}

void QXKTXTEngine::cancelGenerateOutline() {
  if (QXKDocCatalog* catalog = getDocCatalog(); catalog && eGenerateOutLine() == QXKOutlineBuilding)
    catalog->generateCatalogEnd();
  // A build just started may not have marked itself running yet: waiting for the thread
  // covers both.
  waitForOutline();
}

void QXKTXTEngine::deleteOutline() {
  if (eGenerateOutLine() == QXKOutlineBuilt) {
    if (auto* catalog = dynamic_cast<QXKTXTCatalog*>(getDocCatalog()))
      catalog->deleteOutline(filePath());
  }
  setEGenerateOutLine(QXKOutlineNone);
}
