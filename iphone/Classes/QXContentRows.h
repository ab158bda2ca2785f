// What the content list views share: a row reads its own copy of a record, never a pointer
// into the handler's list, and a tap opens the record from the screen holding the view.
#pragma once
#include <memory>

class QXContenthandler;
class TBrowserItem;
namespace qx::ui {
class View;
}

/// A copy of record i, of the kind the handler reports; null for no handler or out of range.
std::unique_ptr<TBrowserItem> CopyContentItem(QXContenthandler* handler, int i);
/// Opens item from the nearest screen above `from`; nothing happens without one.
void OpenContentItem(qx::ui::View& from, TBrowserItem* item);
