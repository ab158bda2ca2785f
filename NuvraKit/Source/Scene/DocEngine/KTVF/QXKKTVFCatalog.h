// QXKKTVFCatalog: a KTVF book's outline as the kit's catalogue: one dictionary per entry
// ("title", and with a go-to action "page", "xpos", "ypos"; "hasChild", "children"), and the
// title in force on every page: the last entry, in document order, starting at or before it.
// The build runs on the outline thread and stops between top-level entries once the stop
// flag is set.
#pragma once
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocCatalog.h"

class CXPLDocument;
class CXPLOutlineElem;

/// Where a go-to operation leads.
struct QXKKtvfGotoAction {
  int DestType = 0;
  long PageNum = 0;
  double LeftPos = 0, RightPos = 0, TopPos = 0, BottomPos = 0, Zoom = 0;
};

class QXKKTVFCatalog : public QXKDocCatalog {
 public:
  /// The document is borrowed from the engine.
  QXKKTVFCatalog(CXPLDocument* doc, int totalPageNumber);

  /// Builds once and answers the entries; empty for a book without outline.
  const QXKArray& getOutline() override;
  /// Whether the last build found an outline.
  bool hasOutline() const { return hasOutline_; }
  /// The entry and its children, depth first; the title table moves on at entries with a
  /// go-to action.
  QXKDictionary GetOutlineFromNode(const CXPLOutlineElem* node);
  /// 1 with the destination of the entry's first go-to operation, else 0.
  static int GetCatalogAction(const CXPLOutlineElem* node, QXKKtvfGotoAction* action);

 private:
  CXPLDocument* doc_;
  int nPrevPage_ = 1;
  std::string prevTitle_;
  bool built_ = false;
  bool hasOutline_ = false;
};
