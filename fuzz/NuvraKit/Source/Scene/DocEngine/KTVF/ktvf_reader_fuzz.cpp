// A KTVF book from outside, opened as the reading screen opens it: through the kit's KTVF
// engine, its facts, outline and reading modes read, page 1 rendered small with its video
// posters, a tap hit-tested where its video would be, the page searched and its words picked,
// and the book closed. No page may stay held, and nothing may be written outside the engine's
// folder. A book with flow content is laid out as a small reflowed page, whose rows are hit
// tested, selected and searched as a finger would, and the page after it is laid out. A book
// that may carry reading data has it read into an in-memory annotation store by its holder,
// and its bookmarks and a page's annotations read back.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFAnnotation.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlow.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlowPage.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/structure/XPLFlowRender.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "fuzz/support/fuzzsupport.h"
#include "platform/foundation/dataroot.h"

namespace {

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool Start() {
  qx::SetDataRoot(qx::fuzz::TempDir() + "/root");
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(MPEngineStartHook());
  XEKAddStartHook(XPLTextStartHook());
  XEKAddStartHook(XPLFontStartHook());
  XEKAddStartHook(XPLStructureStartHook());
  static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
  static const std::wstring work = W(qx::fuzz::TempDir());
  // The holder keeps what it reads in the store; nothing of it reaches a file.
  static sqlite3* store = nullptr;
  static std::mutex storeLock;
  if (sqlite3_open(":memory:", &store) != SQLITE_OK) return false;
  QXKDataBase::createDatabase(store, &storeLock);
  return XEK_Initialize(res.c_str(), work.c_str()) == 0;
}

/// A reflowed page from the book's start, the line model of its rows asked at a few points,
/// a selection dragged over it, a word, an annotation's box, and the next page.
void Reflow(QXKKTVFEngine& engine) {
  QXKKTVFFlow* flow = engine.ktvfFlow();
  if (!flow || !flow->structDoc()) return;
  engine.setCurrentStrategy(QXKStrategyReflow);
  QXKKTVFDocPageData page;
  page.rcPage = qx::ui::Rect(0, 0, 120, 160);
  int w = 0, h = 0;
  if (!flow->getPageImageBytes(&page, &w, &h)) return;
  {
    // The rows are those of the layout just made; the lock keeps them so.
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
    QXKKTVFFlowPage rows(*page.renderResult, flow->structDoc());
    rows.setBDocEnd(page.renderResult->bDocEnd);
    // Left of a row, inside one, on the last row and beyond the page.
    const qx::ui::Point points[] = {qx::ui::Point(-4, 10), qx::ui::Point(30, 30),
                                    qx::ui::Point(w / 2.0, h - 1.0),
                                    qx::ui::Point(w + 4.0, h + 8.0)};
    for (const qx::ui::Point& p : points) {
      const int line = rows.getLineIndexByPoint(p);
      rows.hitTestAtPoint(p);
      long pageID = 0, refID = 0;
      qx::ui::Rect box;
      rows.getImageContent(p, &pageID, &refID, &box);
      std::string text;
      if (line >= 0 && static_cast<size_t>(line) < rows.lines().size())
        rows.getLineTextContent(-1, -1, line, &box, &text);
      __DK_FLOWPOSITION a, b;
      qx::ui::Point pa, pb;
      rows.getSentenceByPoint(p, &box, &a, &b, &pa, &pb);
    }
    __DK_FLOWPOSITION a, b;
    qx::ui::Point pa, pb;
    rows.getSelectAll(&a, &b, &pa, &pb);
    rows.getLastElem(&a, &pb);
    qx::ui::Rect box;
    rows.getPosbyParaIndexElemIndex(0, 1, &box);
    rows.getPageContent();
  }
  flow->hitTestByLine(page, qx::ui::Point(2, 2), qx::ui::Point(58, 300));
  qx::ui::Point a, b;
  flow->getWordByPoint(page, qx::ui::Point(20, 20), &a, &b, false);
  flow->getWordByPoint(page, qx::ui::Point(20, 20), &a, &b, true);
  qx::ui::Rect box;
  flow->getRectfromAnn(0, 0, page, &box);
  QXKRefContentObject ref;
  ref.startPos = QXKRefPosObject(0, 1, 0, 0, 0);
  ref.endPos = QXKRefPosObject(0, 1, 0, 1, 2);
  engine.getRectsfromRefContent(ref, nullptr, page, nullptr);
  if (std::unique_ptr<QXKDocPageData> next = flow->getDocPageDatafrom(page, 1)) {
    flow->canPageNext(*next);
    flow->getDocPageDatafrom(*next, 0);
  }
  engine.setCurrentStrategy(QXKStrategyFixed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) __builtin_trap();
  if (size > 512 * 1024) return 0;
  const std::string path = qx::fuzz::WriteTemp("book.ktvf", data, size);
  QXKKTVFEngine engine;
  if (engine.openBookfromPath(path) != QXKOpenOK) return 0;
  QXKDictionary info;
  engine.getDocInfo(&info);
  engine.getCover();
  if (CXPLDocument* doc = engine.document()) {
    for (unsigned i = 0; i <= doc->GetReadingModeCount() && i < 8; ++i) {
      XEK_READINGMODE mode;
      doc->GetReadingModeByIndex(i, mode);
    }
  }
  engine.performOutlineInBackground();
  engine.waitForOutline();
  engine.setCurrentStrategy(QXKStrategyFixed);
  QXKKTVFDocPageData page;
  page.nPageNumber = 1;
  page.rcPage = qx::ui::Rect(0, 0, 60, 80);
  int w = 0, h = 0;
  engine.getPageImageBytes(page, &w, &h);
  QXKDictionary object;
  if (engine.hitTestObject(page, qx::ui::Point(30, 40), &object))
    engine.createVideoDataFile(page, qx::ui::Point(30, 40));
  if (QXKKTVFFixed* fixed = engine.ktvfFixed()) {
    QXKDictionary search;
    search["title"] = "a";
    fixed->searchingFor(&search);
    qx::ui::Point a, b;
    fixed->getWordByPoint(page, qx::ui::Point(20, 20), &a, &b, false);
    fixed->hitTestByLine(page, qx::ui::Point(5, 5), qx::ui::Point(55, 75));
  }
  Reflow(engine);
  if (auto* holder = dynamic_cast<QXKKTVFAnnotation*>(engine.annotation())) {
    holder->parserExtentionData();
    holder->getBookMark();
    holder->getAnnObjectsfromPageNumber(1);
    // Nothing was changed, so closing must not write the book.
    if (holder->bChanged) __builtin_trap();
  }
  if (engine.heldPageCount() != 0) __builtin_trap();
  engine.closeBook();
  return 0;
}
