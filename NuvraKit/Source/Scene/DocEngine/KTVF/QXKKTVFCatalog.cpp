// The outline walk: entries depth first in document order; the title table is filled as the
// walk passes entries with a go-to destination, each page taking the title of the last entry
// that starts at or before it. Entries out of page order are not sorted: one pointing back
// fills nothing and the table goes on from its page.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFCatalog.h"

#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLOutlines.h"

QXKKTVFCatalog::QXKKTVFCatalog(CXPLDocument* doc, int totalPageNumber) : doc_(doc) {
  setNTotalPageNumber(totalPageNumber);
}

// Looks no further than operation 0 of action 0. Each early return leaves *action as the caller
// made it, so its fields count only when the answer is 1; a null node answers 0.
int QXKKTVFCatalog::GetCatalogAction(const CXPLOutlineElem* node, QXKKtvfGotoAction* action) {
  const CXPLActions* actions = node ? node->GetXPLActions() : nullptr;
  if (!actions || actions->GetActionCount() == 0) return 0;
  IXEKAction* first = actions->GetActionByIndex(0);
  IXEKActionOp* op =
      first && first->GetActionOpCount() > 0 ? first->GetActionOpByIndex(0) : nullptr;
  if (!op || op->GetActionType() != XPL_ACTION_GOTO) return 0;
  auto* go = static_cast<IXEKGotoActionOp*>(op->QueryInterface(XEK_IID_IXEKGotoActionOp));
  if (!go) return 0;
  action->DestType = go->GetDestType();
  action->PageNum = static_cast<long>(go->GetDestPageNum());
  action->Zoom = go->GetDestZoom();
  action->LeftPos = go->GetDestLeft();
  action->RightPos = go->GetDestRight();
  action->TopPos = go->GetDestTop();
  action->BottomPos = go->GetDestBottom();
  return 1;
}

// node must not be null; both callers test the child pointer first. An entry moves the title table
// on before its children are walked, so a child's title takes over from the child's page.
QXKDictionary QXKKTVFCatalog::GetOutlineFromNode(const CXPLOutlineElem* node) {
  QXKDictionary entry;
  const std::string title =
      QXKDocEngineBuilder::WCharArrayToNSString(node->GetTitle()).value_or(std::string());
  entry["title"] = title;
  QXKKtvfGotoAction action;
  if (GetCatalogAction(node, &action)) {
    entry["page"] = static_cast<long long>(action.PageNum);
    double x = 0, y = 0;
    switch (action.DestType) {
      case 1: x = action.LeftPos, y = action.TopPos; break;  // XYZ
      case 3: y = action.TopPos; break;                       // FitH
      case 4: x = action.LeftPos; break;                      // FitV
      case 5: x = action.LeftPos, y = action.TopPos; break;  // FitR
      default: break;
    }
    entry["xpos"] = x;
    entry["ypos"] = y;
    // Closes the previous title's span, up to the page before this one. With "A" on page 3 and "B"
    // on page 5, A fills pages 1 and 2 with the empty title and B fills 3 and 4 with "A". A second
    // entry on page 5 fills nothing but becomes the title carried forward.
    for (long p = nPrevPage_; p < action.PageNum; ++p)
      titlesDictionary()[static_cast<int>(p)] = prevTitle_;
    nPrevPage_ = static_cast<int>(action.PageNum);
    prevTitle_ = title;
  }
  QXKArray children;
  for (unsigned i = 0; i < node->GetChildCount(); ++i)
    if (const CXPLOutlineElem* child = node->GetChildByIndex(i))
      children.push_back(GetOutlineFromNode(child));
  entry["hasChild"] = !children.empty();
  entry["children"] = std::move(children);
  return entry;
}

const QXKArray& QXKKTVFCatalog::getOutline() {
  // built_ covers an outline that gave no entries: the array alone would look unbuilt and the walk
  // would run at each call.
  if (built_ || !arrayOfCatalog().empty()) return arrayOfCatalog();
  titlesDictionary().clear();
  const CXPLOutlines* root = doc_ ? doc_->GetOutlines() : nullptr;
  if (!root) return arrayOfCatalog();
  hasOutline_ = true;
  // The walk's state starts over, so nothing carries over from a build that was stopped part way.
  nPrevPage_ = 1;
  prevTitle_.clear();
  QXKArray entries;
  const unsigned count = root->GetChildCount();
  for (unsigned i = 0; i < count && !shouldStopOutline(); ++i) {
    if (const CXPLOutlineElem* child = root->GetChildByIndex(i))
      entries.push_back(GetOutlineFromNode(child));
    if (delegate()) delegate()->generatingProcess(static_cast<float>(i + 1) / count);
  }
  // No later entry closes the last span, so it is filled here: a last entry on page 8 of 10 gives
  // its title to 8, 9 and 10.
  for (int p = nPrevPage_; p <= nTotalPageNumber() && !shouldStopOutline(); ++p)
    titlesDictionary()[p] = prevTitle_;
  arrayOfCatalog() = std::move(entries);
  // A stopped build is not marked as built, as its table may end early.
  built_ = !shouldStopOutline();
  return arrayOfCatalog();
}
