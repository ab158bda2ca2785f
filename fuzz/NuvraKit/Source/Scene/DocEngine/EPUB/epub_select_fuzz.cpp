// An EPUB book of outside bytes as the reader's selection and catalogue meet it: the book's
// outline made into the catalogue (nodes, titles by chapter, chapters by percent), then the
// whole first page selected and a finger put on its first and last text. Whatever the bytes:
// "hasChild" goes with children, a percent names a chapter of the book, out points are finite,
// and every request gives the EPUB lock back.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>

#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubCatalog.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubSelectPage.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

// Each char becomes one wchar_t with no decoding, so only ASCII text such as a plain path comes
// through unchanged.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Runs once per process, from the static in the entry point, which stops the run if this returns
// false. Both engine layers must report 0 here before a book is created.
bool Start() {
  EPKAddEngineStartHooks();
  static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
  static const std::wstring work = W(qx::fuzz::TempDir() + "/engine");
  mkdir((qx::fuzz::TempDir() + "/engine").c_str(), 0700);
  if (XEK_Initialize(res.c_str(), work.c_str()) != 0) return false;
  // These two face names are repeated in the entry point's font table, so a name changed here must
  // change there too.
  XEK_RegisterFontFaceName(L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
  return EPK_Initialize(res.c_str(), W(qx::fuzz::TempDir() + "/kit").c_str()) == 0;
}

// Call this only where the current thread does not hold the lock itself; Select keeps its own
// guard in an inner block for that reason.
void LockIsFree() {
  std::mutex& lock = QXKLock::sharedInstance().ePUBLock();
  if (!lock.try_lock()) __builtin_trap();
  lock.unlock();
}

// Recurses with depth starting at 0 for the top list, and traps at 65, which also bounds the
// recursion. A node with "hasChild" 1 but no "children" traps, and so does one with 0 that has
// them.
void CheckNodes(const QXKArray& nodes, int depth) {
  if (depth > 64) __builtin_trap();
  for (const QXKDictionary& node : nodes) {
    auto has = node.find("hasChild");
    auto kids = node.find("children");
    if (has == node.end() || node.find("title") == node.end()) __builtin_trap();
    const bool withChildren = kids != node.end();
    if ((has->second.number() != 0) != withChildren) __builtin_trap();
    if (withChildren) {
      // If "children" holds another type, std::get throws, and nothing here catches it, so that
      // ends the run as well.
      const QXKArray& list = std::get<QXKArray>(kids->second.v);
      if (list.empty()) __builtin_trap();
      CheckNodes(list, depth + 1);
    }
  }
}

void CheckPoint(const qx::ui::Point& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) __builtin_trap();
}

void Select(IEPKBook* book) {
  CEPKChapter* chapter = book->GetChapter(1);
  qx::ui::Rect pageRect;
  std::vector<QXKEPubTextItem> items;
  {
    // The guard covers only the page work and ends with this block, before the selection calls and
    // LockIsFree; the early return releases it too.
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().ePUBLock());
    CXPLObject* object = chapter->GetPage(1, nullptr);
    if (!object) return;
    auto* face = static_cast<IXEKPage*>(object->QueryInterface(XEK_IID_IXEKPage));
    CXPLPage* page = face ? CXPLPage::FromInterface(face) : nullptr;
    __DK_BOX a, b;
    if (page && page->GetPageBox(0, a) == 0 && page->GetPageBox(1, b) == 0) {
      const __DK_BOX box = QXKDocEngineBuilder::getBoxIntersect(a, b);
      pageRect = qx::ui::Rect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      items = QXKEPubSelectPage::pageTextItems(page);
    }
    // Reached also when the page or a box could not be had; items is then empty and pageRect keeps
    // its default, yet getSelectAll still runs with them.
    chapter->AutoReleasePage(object);
  }
  const qx::ui::Rect view(0, 0, 240, 320);
  QXKEPubSelectPage select(book, 1);
  qx::ui::Point start, end;
  select.getSelectAll(1, pageRect, view, &start, &end);
  LockIsFree();
  CheckPoint(start);
  CheckPoint(end);
  // Written as !(x > 0) so that NaN is turned away along with zero and negatives, which keeps the
  // divisions by scale below meaningful.
  if (items.empty() || !(pageRect.width() > 0) || !(pageRect.height() > 0)) return;
  // Page units per view unit, the smaller ratio winning: a 60 by 40 page rect gives 60/240 = 0.25
  // and 40/320 = 0.125, so 0.125.
  const float scale = static_cast<float>(std::min<double>(
      static_cast<float>(pageRect.width() / view.width()),
      static_cast<float>(pageRect.height() / view.height())));
  for (const QXKEPubTextItem* item : {&items.front(), &items.back()}) {
    // The middle of the item's box, moved to the page rect's origin and scaled to the view: a box
    // from 10 to 20 with origin 5 and scale 0.125 gives (15 - 5) / 0.125 = 80.
    const qx::ui::Point finger(((item->box.x0 + item->box.x1) / 2 - pageRect.x()) / scale,
                               ((item->box.y0 + item->box.y1) / 2 - pageRect.y()) / scale);
    if (auto word = select.getWordByPointFixed(1, pageRect, view, finger, &start, &end)) {
      CheckPoint(start);
      CheckPoint(end);
    }
    LockIsFree();
    select.hitTestByLine(1, pageRect, view, qx::ui::Point(0, 0), finger, &start, &end);
    LockIsFree();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) __builtin_trap();
  if (size > 512 * 1024) return 0;
  const std::string path = qx::fuzz::WriteTemp("book.epub", data, size);
  IEPKBook* book = EPK_CreateFile(W(path).c_str());
  if (!book) __builtin_trap();
  __EKFONTFORCHARSET fonts[2];
  fonts[0].faceName = L"DejaVu Sans";
  fonts[1].faceName = L"WenQuanYi Zen Hei";
  fonts[1].charset = 134;
  __EKLAYOUTPARAM param;
  param.portraitBox = __DK_BOX{0, 0, 60, 80};
  param.dpi = 48;
  param.fonts = fonts;
  param.fontCount = 2;
  book->SetDefaultLayoutParam(&param);
  // A book that will not open is an accepted outcome; it skips the checks but is still deleted and
  // its file removed.
  if (book->Open() == 0) {
    const int chapters = static_cast<int>(book->GetChapterCount());
    QXKEPubCatalog catalog(book, chapters, {});
    CheckNodes(catalog.getOutline(), 0);
    // Both ends and the middle. An opened book with no chapters would trap here, since no number
    // lies in 1..0.
    for (float percent : {0.0f, 0.5f, 1.0f}) {
      const int chapter = catalog.getChapterOfPercent(percent);
      if (chapter < 1 || chapter > chapters) __builtin_trap();
      catalog.getCatalogTextByPercent(percent);
    }
    Select(book);
  }
  // The catalogue and selection objects, which were given this pointer, have gone out of scope by
  // now; keep the deletion after them.
  EPK_DeleteFile(book);
  qx::fuzz::Remove(path);
  return 0;
}
