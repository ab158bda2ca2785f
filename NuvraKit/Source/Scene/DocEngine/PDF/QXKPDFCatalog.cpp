/*
 * Walks the outline depth first and builds nested entries, a node tree and the page titles in one
 * pass. getOutline starts at the top level, addItem turns one item into an entry and a node, and
 * addOutline does the same for its children. They share nPrevPage_ and prevTitle_, the last entry
 * visited, so items must be taken in document order.
 */
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFCatalog.h"

#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"

namespace {
std::string Utf8(const std::wstring& w) {
  std::optional<std::string> s = QXKDocEngineBuilder::WCharArrayToNSString(w.c_str());
  return s ? *s : std::string();
}
}  // namespace

QXKPDFCatalog::QXKPDFCatalog(IDPKDoc* doc, int totalPageNumber) : pdfDoc_(doc) {
  setNTotalPageNumber(totalPageNumber);
}

// Gives pages nPrevPage_ to upTo, both included, the previous entry's title. With A at page 3 and
// B at page 7, A goes to pages 3 through 7; the next fill starts at 7 and overwrites that page
// with B.
void QXKPDFCatalog::fillTitles(int upTo, bool stoppable) {
  if (upTo < nPrevPage_) return;
  for (int page = nPrevPage_; page <= upTo; ++page) {
    if (stoppable && shouldStopOutline()) return;
    titlesDictionary()[page] = prevTitle_;
  }
}

QXKDictionary QXKPDFCatalog::addItem(const __DPKOUTLINEITEMINFO& item, OutlineNode* parent,
                                     int depth, bool stoppable) {
  // At the last kept level an entry shows no children, or the screen would open an empty one.
  const bool children = item.hasChild && depth < kMaxOutlineDepth;
  auto node = std::make_unique<OutlineNode>();
  node->name = Utf8(item.title);
  node->nPageNum = static_cast<int>(pdfOutline_->GetOutlineDestPageNum(item.index));
  node->isGroup = children;
  OutlineNode* added = node.get();
  parent->children.push_back(std::move(node));

  QXKDictionary entry;
  entry["title"] = added->name;
  entry["page"] = added->nPageNum;
  entry["hasChild"] = added->isGroup;
  // An entry pointing back before the previous one fills nothing and restarts from its page.
  fillTitles(added->nPageNum, stoppable);
  nPrevPage_ = added->nPageNum;
  prevTitle_ = added->name;
  // Children follow the update of the two fields, so the first child's fill starts from this
  // entry's page and title.
  if (children) entry["children"] = addOutline(item.index, added, depth + 1);
  return entry;
}

QXKArray QXKPDFCatalog::addOutline(uint16_t index, OutlineNode* node, int depth) {
  QXKArray list;
  if (!pdfOutline_ || !node || depth > kMaxOutlineDepth) return list;
  __DPKOUTLINEITEMINFO item;
  // Mode 0 steps down to the first child of `index`; mode 1, below, steps to the next item on the
  // same level.
  if (pdfOutline_->GetOutlineNextItemInfo(index, &item, 0) != DPKR_OK) return list;
  list.push_back(addItem(item, node, depth, false));
  while (pdfOutline_->GetOutlineNextItemInfo(item.index, &item, 1) == DPKR_OK)
    list.push_back(addItem(item, node, depth, false));
  return list;
}

const QXKArray& QXKPDFCatalog::getOutline() {
  if (!pdfDoc_ || !arrayOfCatalog().empty()) return arrayOfCatalog();
  titlesDictionary().clear();
  nPrevPage_ = 1;
  prevTitle_.clear();
  pdfOutline_ = pdfDoc_->GetOutline();
  if (!pdfOutline_ || pdfOutline_->GetOutlineOpenCount() < 1) return arrayOfCatalog();
  root_ = std::make_unique<OutlineNode>();
  arrayOfCatalog().clear();

  __DPKOUTLINEITEMINFO item;
  if (pdfOutline_->GetOutlineNextItemInfo(0, &item, 0) != DPKR_OK) return arrayOfCatalog();
  arrayOfCatalog().push_back(addItem(item, root_.get(), 1, true));
  while (!shouldStopOutline()) {
    if (pdfOutline_->GetOutlineNextItemInfo(item.index, &item, 1) != DPKR_OK) break;
    QXKDictionary entry = addItem(item, root_.get(), 1, true);
    // A stop raised while this entry was being built keeps it out of the list.
    if (!shouldStopOutline()) arrayOfCatalog().push_back(std::move(entry));
  }
  fillTitles(nTotalPageNumber(), true);
  return arrayOfCatalog();
}
