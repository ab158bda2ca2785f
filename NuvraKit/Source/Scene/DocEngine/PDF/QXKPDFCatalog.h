// QXKPDFCatalog: a PDF's outline as the kit's catalogue: nested entries ("title", "page",
// "hasChild", "children"), a tree of OutlineNode, and the title in force on every page (the
// last entry starting at or before it, in document order). Built once on the outline thread;
// the stop flag ends the top level and the page fills early.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocCatalog.h"
#include "platform/pdf/dpkdoc.h"

struct OutlineNode {
  std::string name;  // UTF-8, every code point kept
  int nPageNum = 0;
  std::vector<std::unique_ptr<OutlineNode>> children;
  bool isGroup = false;
};

class QXKPDFCatalog : public QXKDocCatalog {
 public:
  /// `doc` is borrowed from the PDF engine.
  QXKPDFCatalog(IDPKDoc* doc, int totalPageNumber);

  /// The entries, built at the first call; later calls answer them without the engine. Empty
  /// for a document without an outline.
  const QXKArray& getOutline() override;
  /// The entries of the children of the item at `index`, appended as nodes under `node`;
  /// `depth` is the level of those children (1 at the top).
  QXKArray addOutline(uint16_t index, OutlineNode* node, int depth = 2);

  const OutlineNode* rootOutlineNode() const { return root_.get(); }

  /// Outlines nested deeper are the file's fault: the deeper entries are left out rather than
  /// walked on the outline thread's stack.
  static constexpr int kMaxOutlineDepth = 64;

 private:
  QXKDictionary addItem(const __DPKOUTLINEITEMINFO& item, OutlineNode* parent, int depth,
                        bool stoppable);
  void fillTitles(int upTo, bool stoppable);

  IDPKDoc* pdfDoc_;
  IDPKOutline* pdfOutline_ = nullptr;
  int nPrevPage_ = 1;
  std::string prevTitle_;
  std::unique_ptr<OutlineNode> root_;
};
