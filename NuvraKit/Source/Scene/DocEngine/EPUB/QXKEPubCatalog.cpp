// The outline walk: top-level entries in order until the stop flag is seen, each made into a
// node with its children depth first. Titles go to chapters in outline order (an entry before
// its children), so the last entry pointing into a chapter names it. An entry's expand flag
// only says how a tree view would first show it: "hasChild" follows the children actually
// there, or the catalogue screen would open an empty level.
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubCatalog.h"

#include <functional>

#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/epub/CEKOutline.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/IEPKBook.h"

// Helpers sit in a namespace of their own: the library's sources are compiled joined.
namespace epub_catalog {
namespace {

// Navigation nested deeper than this is the book's fault; the deeper entries are left out
// rather than walked on the outline thread's stack.
constexpr int kMaxOutlineDepth = 64;

std::string Utf8(const wchar_t* text) {
  return text ? QXKDocEngineBuilder::WCharArrayToNSString(text).value_or(std::string())
              : std::string();
}

std::optional<QXKDictionary> NodeOf(IEPKOutlineElem* entry, int depth,
                                    const std::function<void(int, const std::string&)>& title) {
  if (!entry) return std::nullopt;
  QXKDictionary node;
  const std::string text = Utf8(entry->GetTitle());
  node["title"] = text;
  node["hasChild"] = false;
  if (const __EKOUTLINEDEST* dest = entry->GetDest()) {
    node["chapter"] = static_cast<long long>(dest->chapterNum);
    node["page"] = static_cast<long long>(dest->pageNum);
    if (dest->anchor) node["tag"] = Utf8(dest->anchor);
    title(static_cast<int>(dest->chapterNum), text);
  }
  if (depth + 1 >= kMaxOutlineDepth) return node;
  QXKArray children;
  for (IEPKOutlineElem* child = entry->GetFirstChild(); child; child = entry->GetNextChild(child))
    if (std::optional<QXKDictionary> made = NodeOf(child, depth + 1, title))
      children.push_back(std::move(*made));
  if (!children.empty()) {
    node["hasChild"] = true;
    node["children"] = std::move(children);
  }
  return node;
}

}  // namespace
}  // namespace epub_catalog

QXKEPubCatalog::QXKEPubCatalog(IEPKBook* book, int chapterCount, std::map<int, float> percentDic)
    : book_(book), percentDic_(std::move(percentDic)) {
  setNTotalPageNumber(chapterCount);
}

void QXKEPubCatalog::setTitle(int chapter, const std::string& title) {
  std::lock_guard<std::mutex> guard(titlesLock_);
  titlesDictionary()[chapter] = title;
}

const QXKArray& QXKEPubCatalog::getOutline() {
  if (!book_ || !arrayOfCatalog().empty()) return arrayOfCatalog();
  {
    std::lock_guard<std::mutex> guard(titlesLock_);
    titlesDictionary().clear();
  }
  CEKOutline* outline = book_->GetOutline();
  IEPKOutlineElem* entry = outline ? outline->GetFirstChild() : nullptr;
  if (!entry) return arrayOfCatalog();
  QXKArray nodes;
  for (; entry && !shouldStopOutline(); entry = outline->GetNextChild(entry))
    if (std::optional<QXKDictionary> node = getOutlineFromNode(entry))
      nodes.push_back(std::move(*node));
  arrayOfCatalog() = std::move(nodes);
  return arrayOfCatalog();
}

std::optional<QXKDictionary> QXKEPubCatalog::getOutlineFromNode(IEPKOutlineElem* entry) {
  return epub_catalog::NodeOf(entry, 0, [this](int chapter, const std::string& title) {
    setTitle(chapter, title);
  });
}

int QXKEPubCatalog::getChapterOfPercent(float percent) const {
  const int n = nTotalPageNumber();
  if (n < 1) return n;
  if (!book_) return 1;
  float sum = 0;
  for (int i = 1; i <= n; ++i) {
    CEPKChapter* chapter = book_->GetChapter(i);
    __EKCHAPTERINFO info;
    if (!chapter || chapter->GetChapterInfo(info) != 0) continue;
    const float before = sum;
    sum += static_cast<float>(info.sizeRatio);
    if (before <= percent && percent <= sum) return i;
  }
  return n;
}

std::string QXKEPubCatalog::getCatalogTextByChapterIndex(int chapter) const {
  std::lock_guard<std::mutex> guard(titlesLock_);
  return getCatalogTextByNumber(chapter);
}

std::string QXKEPubCatalog::getCatalogTextByPercent(float percent) const {
  return getCatalogTextByChapterIndex(getChapterOfPercent(percent));
}
