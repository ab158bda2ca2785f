// An EPUB book of outside bytes as the reader's engine meets it: opened, its information and
// cover read, its first page drawn and turned, its whole first page selected, one search step
// taken, positions made and followed (with a record taken from the input's last bytes), then
// closed. Whatever the bytes: a book that does not open leaves nothing behind, pages stay inside
// the book, a drawn page has the size asked for, and every call gives both kit locks back.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "fuzz/support/fuzzsupport.h"
#include "platform/foundation/dataroot.h"

namespace {

/// Stops on a broken promise, naming it.
[[noreturn]] void Broken(const char* promise) {
  std::fprintf(stderr, "epub_engine_fuzz: %s\n", promise);
  __builtin_trap();
}

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool Start() {
  qx::SetDataRoot(qx::fuzz::TempDir());  // the engine's bookmark holder lives there
  EPKAddEngineStartHooks();
  static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
  static const std::wstring work = W(qx::fuzz::TempDir() + "/engine");
  mkdir((qx::fuzz::TempDir() + "/engine").c_str(), 0700);
  if (XEK_Initialize(res.c_str(), work.c_str()) != 0) return false;
  XEK_RegisterFontFaceName(L"DefaultAnsiFontName",
                           L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  XEK_RegisterFontFaceName(L"DefaultGBKFontName",
                           L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
  // A small page: many pages from a short book, and fast drawing.
  QXKSettingData::change([](QXKSettingValues& v) {
    v.setBoundryRect(qx::ui::Rect(0, 0, 120, 160));
    v.appDPI = 96;
    v.nMarginX = 4;
    v.nMarginY = 6;
    v.defaultAnsiFontFileName = "";
    v.defaultGBFontFileName = "";
  });
  return EPK_Initialize(res.c_str(), W(qx::fuzz::TempDir() + "/kit").c_str()) == 0;
}

void LocksAreFree() {
  for (std::mutex* lock : {&QXKLock::sharedInstance().ePUBLock(),
                           &QXKLock::sharedInstance().renderPageLock()}) {
    if (!lock->try_lock()) Broken("a kit lock stayed taken");
    lock->unlock();
  }
}

void InBook(const QXKEPubDocPageData& page, int chapters) {
  if (page.nPageNumber < 1 || page.nPageNumber > chapters || page.nPageNumberOfChapter < 1)
    Broken("a page outside the book");
}

void Exercise(QXKEPubEngine& engine, const uint8_t* data, size_t size) {
  const int chapters = engine.chapterCount();
  if (chapters < 1 || !engine.pages()) Broken("an open book without chapters or pages");
  QXKDictionary info;
  engine.getDocInfo(&info);
  if (info["number"].integer() != chapters) Broken("the chapter count differs");
  engine.getCover();
  LocksAreFree();

  const qx::ui::Size pageSize(120, 160);
  QXKEPubDocPageData first;
  first.rcPage = qx::ui::Rect(0, 0, pageSize.width, pageSize.height);
  int w = 0, h = 0;
  if (auto pixels = engine.getPageImageBytes(first, &w, &h)) {
    __DK_BOX paint;
    int wantW = 0, wantH = 0;
    QXKDocEngineBuilder::getRenderPageSize(pageSize, &paint, &wantW, &wantH, QXKDocEPUB);
    if (w != wantW || h != wantH) Broken("a page of another size");
  }
  LocksAreFree();
  std::unique_ptr<QXKDocPageData> next = engine.getDocPageDatafrom(first, QXKEPubPageNext);
  if (auto* n = dynamic_cast<QXKEPubDocPageData*>(next.get())) {
    InBook(*n, chapters);
    if (std::unique_ptr<QXKDocPageData> back = engine.getDocPageDatafrom(*n, QXKEPubPagePrevious))
      InBook(*dynamic_cast<QXKEPubDocPageData*>(back.get()), chapters);
  }
  LocksAreFree();

  qx::ui::Point a, b;
  engine.pages()->getWordByPoint(first, qx::ui::Point(0, 0), &a, &b, true);
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
    Broken("a selection point is not finite");
  LocksAreFree();

  QXKDictionary search{{"title", "e"}};
  engine.searchingFor(&search);
  if (!search["isEnd"].number()) {
    const long long c = search["chapter"].integer();
    if (c < 1 || c > chapters || search["page"].integer() < 1) Broken("the search left the book");
  }
  LocksAreFree();

  // A record and a place from the input's last bytes, as a stale history would hold them.
  std::vector<long long> record;
  for (size_t i = size >= 4 ? size - 4 : 0; i < size; ++i)
    record.push_back((record.empty() ? 0 : record.back()) + data[i] % 7 - 1);
  QXKDictionary place{{"page", size ? data[size - 1] % 50 : 1}};
  engine.getPosfromPagesInfo(record, &place);
  QXKEPubDocPageData there;
  there.rcPage = first.rcPage;
  engine.gotoPosition(&there, place);
  InBook(there, chapters);
  QXKDictionary position;
  if (engine.getPositionfromData(&there, &position)) {
    const double percent = position["percent"].number();
    if (!(percent >= 0 && percent <= 1)) Broken("a percent outside 0..1");
  }
  LocksAreFree();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) Broken("the kit did not start");
  if (size > 256 * 1024) return 0;
  const std::string path = qx::fuzz::WriteTemp("book.epub", data, size);
  {
    QXKEPubEngine engine;
    if (engine.openBookfromPath(path) == QXKOpenOK) {
      Exercise(engine, data, size);
    } else if (engine.book() || engine.pages()) {
      Broken("a failed open left a book");
    }
    engine.closeBook();
    if (engine.book() || engine.pages()) Broken("close left a book");
    LocksAreFree();
  }
  qx::fuzz::Remove(path);
  return 0;
}
