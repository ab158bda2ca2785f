// ZezizeNewAnnoViewController: announcements as plain title rows.
#include "iphone/Nuvra/Classes/cms/ZezizeNewAnnoViewController.h"

#include "iphone/Nuvra/Classes/cms/ZezizeNewAnnoDetailViewController.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/tools/qxlogger.h"

using namespace qx::ui;

void ZezizeNewAnnoViewController::viewDidLoad() {
  KVNuvraBaseTableViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  innerTableView()->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
}

// Repacks the announcements as book records so that the base class can page through them as it
// does books. The validity flag, total and page size pass through unchanged.
NuvraBookList ZezizeNewAnnoViewController::requestPage(int page) {
  NuvraAnnouncementList annos = NuvraPlatform::sharePlatform()->getCMSAnnosList(page);
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "dataDic=%s items=%zu", annos.totalCount.c_str(), annos.items.size());
  NuvraBookList list;
  list.valid = annos.valid;
  list.totalCount = annos.totalCount;
  list.pagesize = annos.pagesize;
  for (const NuvraAnnouncement& a : annos.items) {
    NUvraplatBookItem item;
    auto id = a.find("id");
    auto title = a.find("title");
    // An announcement without an id or title keeps that field empty but still takes its row, so
    // the list has as many items as the reply.
    if (id != a.end()) item.identifier = id->second;
    if (title != a.end()) item.title = title->second;
    list.items.push_back(item);
  }
  return list;
}

TableViewCellPtr ZezizeNewAnnoViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  static const char* kReuse = "annoTitleCell";
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kReuse);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kReuse);
  // The row is checked against the current items before it is used as an index.
  if (ip.row >= 0 && size_t(ip.row) < items().size()) cell->textLabel()->setText(items()[size_t(ip.row)].title);
  return cell;
}

void ZezizeNewAnnoViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Deselecting comes first, so the highlight goes even when the tap opens nothing.
  tv.deselectRowAtIndexPath(ip, true);
  NavigationController* nav = navigationController();
  if (!nav || ip.row < 0 || size_t(ip.row) >= items().size()) return;
  auto page = std::make_shared<ZezizeNewAnnoDetailViewController>();
  // The identifier is the announcement id that requestPage stored. It is set before the push
  // because the detail page builds its address from it when it appears.
  page->setBookid(items()[size_t(ip.row)].identifier);
  nav->pushViewController(page, true);
}
