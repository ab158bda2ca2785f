// XRAnonViewController: announcement cards over the content-management paging.
#include "iphone/Nuvra/Classes/cms/XRAnonViewController.h"

#include "iphone/Nuvra/Classes/cms/CMSAnnoCell.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

using namespace qx::ui;

namespace {

// Shows announcements as cards over the inherited paging: requestPage brings a page of items keyed
// by text, and cellForRowAtIndexPath reads three of their entries through Field. A missing key
// gives an empty text, which also wipes what a reused card showed before.
std::string Field(const NuvraAnnouncement& a, const char* key) {
  auto it = a.find(key);
  return it == a.end() ? std::string() : it->second;
}

}  // namespace

void XRAnonViewController::viewDidLoad() {
  CMSPagedTable::viewDidLoad();
  // Comes after the base call, which has built the table and left 102 points under it for this
  // bar.
  layoutFootView();
}

XRAnonViewController::Page XRAnonViewController::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getCMSAnnosList(page);
}

double XRAnonViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return CMSAnnoCell::kRowHeight;
}

TableViewCellPtr XRAnonViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<CMSAnnoCell>(tv.dequeueReusableCellWithIdentifier(kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<CMSAnnoCell>(TableViewCellStyle::Default, kReuseIdentifier);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  }
  // With 20 items loaded, row 20 is the first to get its card back unfilled; the table still needs
  // a cell there.
  if (ip.row < 0 || size_t(ip.row) >= items().size()) return cell;
  const NuvraAnnouncement& item = items()[size_t(ip.row)];
  cell->setTime(Field(item, "addtime"));
  cell->setTitle(Field(item, "title"));
  cell->setDetail(Field(item, "detail"));
  return cell;
}
