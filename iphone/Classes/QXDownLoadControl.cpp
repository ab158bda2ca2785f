// The rows are rebuilt from the manager on every change rather than patched: the queue is
// small and the manager is the one truth about ticks, files and status. Its reports already
// come on the main loop (transfers and unpacking hand back there), so they are handled in
// place; nothing here ever waits, and a Stop or Delete from a row cannot deadlock on a
// worker. Only the screen that registered last is the manager's listener; when it goes it
// detaches both listener and user data, so no report reaches a freed screen.
#include "iphone/Classes/QXDownLoadControl.h"

#include <cstdio>
#include <cstdlib>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXDownLoadTableViewCell.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

std::string Num(int n) { return std::to_string(n); }

// The screen the manager reports to now; only it may detach the manager.
QXDownLoadControl* g_registered = nullptr;

}  // namespace

QXDownLoadControl::~QXDownLoadControl() {
  if (g_registered == this) {
    QXCourseDownload* manager = QXCourseDownload::GetInstance();
    manager->SetListener(static_cast<IMUpdateDataListener*>(nullptr));
    manager->SetUserData(nullptr);
    g_registered = nullptr;
  }
  // The table is held by shared pointer and can outlive the screen, so its raw links back to it
  // are cleared.
  if (TableViewList) {
    TableViewList->setDataSource(nullptr);
    TableViewList->setDelegate(nullptr);
  }
}

void QXDownLoadControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  TableViewList = View::make<QXTableView>(view()->bounds(), TableViewStyle::Plain);
  TableViewList->setBackgroundColor(Color::rgb255(247, 247, 247));
  TableViewList->setSeparatorStyle(TableViewSeparatorStyle::None);
  TableViewList->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  TableViewList->setDataSource(this);
  TableViewList->setDelegate(this);
  view()->addSubview(TableViewList);

  bgview = View::make<View>(TableViewList->frame());
  bgview->setBackgroundColor(Color::whiteColor());
  bgview->setHidden(true);
  // The placeholder lies over the table; with interaction off it does not take the table's
  // touches.
  bgview->setUserInteractionEnabled(false);
  if (auto placeholder = tool::generatePlaceholderView(false, bgview.get())) bgview->addSubview(placeholder);
  view()->addSubview(bgview);

  // The listener has to exist before Register, which does nothing without one.
  m_pProgressListener = std::make_unique<Answer>();
  Register();
  readPlistToArray();
  TableViewList->reloadData();
}

// Takes the manager's reports over from whichever screen had them, and records that in
// g_registered so that the earlier screen's destructor leaves the new registration alone.
void QXDownLoadControl::Register() {
  if (!m_pProgressListener) return;
  QXCourseDownload* manager = QXCourseDownload::GetInstance();
  manager->SetListener(m_pProgressListener.get());
  manager->SetUserData(this);
  g_registered = this;
}

void QXDownLoadControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  NavigationController* own = navigationController();
  Window* window = Application::shared().keyWindow();
  auto* root = window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
  // When this screen sits in a navigation controller of its own, the window's root bar is hidden
  // so that two bars do not stack up.
  if (root && root != own) root->setNavigationBarHidden(true, false);
  if (own) own->setNavigationBarHidden(false, false);
  // Back on top after another download screen went: report here again.
  if (isViewLoaded() && g_registered == nullptr) Register();
  if (TableViewList) {
    readPlistToArray();
    TableViewList->reloadData();
  }
}

void QXDownLoadControl::viewWillDisappear(bool animated) { QXViewController::viewWillDisappear(animated); }

const std::string& QXDownLoadControl::Get(const Row& row, const char* key) {
  // The result is a reference, so a missing key needs an empty string that outlives the call.
  static const std::string kNone;
  auto it = row.find(key);
  return it == row.end() ? kNone : it->second;
}

// A missing key or a text that is not a number gives 0, which is also a valid index; callers must
// ask for keys that the row's level really has.
int QXDownLoadControl::Int(const Row& row, const char* key) { return std::atoi(Get(row, key).c_str()); }

bool QXDownLoadControl::Holds(const std::vector<Row>& rows, const std::string& id) {
  for (const Row& r : rows)
    if (Get(r, "id") == id) return true;
  return false;
}

// Rows match by id alone, so an entry stored with an older title or status is still found and
// removed. Calling it twice with the same row restores the membership.
void QXDownLoadControl::Toggle(std::vector<Row>& rows, const Row& row) {
  const std::string& id = Get(row, "id");
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (Get(*it, "id") == id) {
      rows.erase(it);
      return;
    }
  }
  rows.push_back(row);
}

// Flattens courses and coursewares into one list, each open course followed by its coursewares.
// With course 0 open and holding two coursewares, and course 1 closed, the result is four rows:
// course 0, its wares 0 and 1, course 1. The index fields hold positions in the manager, not row
// numbers, so they are good only until its list changes.
void QXDownLoadControl::readPlistToArray() {
  itemArray.clear();
  QXCourseDownload* manager = QXCourseDownload::GetInstance();
  const int courses = manager->GetItemCount();
  for (int i = 0; i < courses; ++i) {
    QXCourseInfo course;
    // A course that cannot be read gets no row, but the later ones keep their true manager index
    // i.
    if (!manager->GetItem(i, course)) continue;
    const TClassItem& c = course.ClassItem();
    const int status = manager->Status(i);
    itemArray.push_back({{"level", "0"},
                         {"id", c.id},
                         {"title", c.title},
                         {"indexid", Num(i)},
                         {"mStatus", Num(status)},
                         {"count", Num(course.CoursewareCount())}});
    // Open courses are remembered by id, apart from the rows, so they stay open across a rebuild
    // even when their index changes.
    if (!Holds(openItemArray, c.id)) continue;
    const int wares = course.CoursewareCount();
    for (int j = 0; j < wares; ++j) {
      TCoursewareItem w;
      if (!course.GetCourseware(j, w)) continue;
      // Here parentid is the course's index in the manager and indexid the courseware's index
      // within that course. mStatus is the course's status, as a courseware has none of its own in
      // the row. A single courseware is both first and last.
      itemArray.push_back({{"level", "1"},
                           {"id", w.id},
                           {"title", w.title},
                           {"parentid", Num(i)},
                           {"indexid", Num(j)},
                           {"mStatus", Num(status)},
                           {"first", j == 0 ? "1" : "2"},
                           {"last", j == wares - 1 ? "1" : "2"},
                           {"nflag", Num(w.checkstatus)},
                           {"iscomplete", manager->isComplete(i, j) ? "1" : "0"},
                           {"stype", w.type}});
    }
  }
}

void QXDownLoadControl::OnProgress(int) {
  // A course queued elsewhere since the rows were built joins them now.
  size_t courses = 0;
  // Each comparison adds 0 or 1, so courseware rows do not count: an open course with two
  // coursewares gives 1, not 3.
  for (const Row& r : itemArray) courses += Get(r, "level") == "0";
  if (static_cast<int>(courses) != QXCourseDownload::GetInstance()->GetItemCount()) readPlistToArray();
  // A reload is enough to move the progress text, because WareCell asks the manager for it while
  // drawing. The button status and completeness come from the rows and wait for the next rebuild.
  if (TableViewList) TableViewList->reloadData();
}

// Rebuilds without comparing counts: a finished transfer can change mStatus and iscomplete while
// the number of courses stays the same.
void QXDownLoadControl::OnFinish(int) {
  readPlistToArray();
  if (TableViewList) TableViewList->reloadData();
}

int QXDownLoadControl::numberOfRowsInSection(TableView& tv, int) {
  const int n = static_cast<int>(itemArray.size());
  // The placeholder is switched here, so it follows the row count whenever the table asks for it.
  if (bgview) bgview->setHidden(n != 0);
  tv.setSeparatorStyle(TableViewSeparatorStyle::None);
  return n;
}

double QXDownLoadControl::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.row < 0 || ip.row >= static_cast<int>(itemArray.size())) return 0;
  const Row& row = itemArray[ip.row];
  if (Get(row, "level") != "0") return kWareRowHeight;
  // A course row grows with its title, measured at a width of 260; courseware rows have a fixed
  // height.
  return QXDownLoadTableViewCell::GetCellHeight(Get(row, "title"), 260);
}

TableViewCellPtr QXDownLoadControl::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // After a delete the rows shrink before the table reloads, so it may still ask for a row that is
  // gone; it gets a blank cell.
  if (ip.row < 0 || ip.row >= static_cast<int>(itemArray.size())) return View::make<TableViewCell>();
  const Row& row = itemArray[ip.row];
  return Get(row, "level") == "0" ? CourseCell(row) : WareCell(row);
}

TableViewCellPtr QXDownLoadControl::CourseCell(const Row& row) {
  // Built anew instead of dequeued, so the button never carries a start or stop action from an
  // earlier status.
  auto cell = View::make<QXDownLoadTableViewCell>(kCourseCellIdentifier);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->lbltitle->setText(Get(row, "title"));
  std::string count = qx::LocalizedString("courseware_count");
  // Puts the number in place of the two characters "%d"; a text without them is replaced by the
  // bare number.
  const size_t at = count.find("%d");
  if (at != std::string::npos) count.replace(at, 2, Get(row, "count"));
  else count = Get(row, "count");
  cell->lblvalue->setText(count);
  const int index = Int(row, "indexid");
  Button* status = cell->btnstatus.get();
  // The tag carries the course's manager index to btn_Start.
  status->setTag(index);
  status->titleLabel()->setTag(index);
  switch (Int(row, "mStatus")) {
    case QXCourseDownload::STATUS_RUNNING:
      status->setImage(Image::named("down_pause.png"), StateNormal);
      status->addTarget(this, TouchUpInside, [this](Control& s) { btn_Stop(s); });
      break;
    case QXCourseDownload::STATUS_STOPPED:
    case QXCourseDownload::STATUS_WAITING:
      status->setImage(Image::named("down_start.png"), StateNormal);
      status->addTarget(this, TouchUpInside, [this](Control& s) { btn_Start(s); });
      break;
    case QXCourseDownload::STATUS_COMPLETE:
      status->setHidden(true);
      break;
    default:  // a course the manager no longer holds: no picture, no action
      break;
  }
  // didSelectRowAtIndexPath toggles RepeatItemArray together with openItemArray, so this picture
  // shows whether the course is open.
  cell->tagImg->setImage(Image::named(Holds(RepeatItemArray, Get(row, "id")) ? "list_ico_d.png" : "point_right"));
  return cell;
}

TableViewCellPtr QXDownLoadControl::WareCell(const Row& row) {
  const double W = tool::screenWidth();
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, "Cell");
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  View* content = cell->contentView();
  content->setBackgroundColor(Color::rgb255(237, 238, 238));
  const bool complete = Get(row, "iscomplete") == "1";

  auto title = View::make<Label>(Rect(10, 13, W - 50, 18));
  title->setText(Get(row, "title"));
  title->setFont(Font::systemFont(15));
  title->setTextColor(Color::rgb255(46, 46, 46));
  title->setBackgroundColor(Color::clear());
  content->addSubview(title);

  // Placed from the title's lower edge: 13 + 18 + 5 = 36, so the status line runs from 36 to 50.
  auto status = View::make<Label>(Rect(10, title->frame().maxY() + 5, 250, 14));
  status->setFont(Font::systemFont(12));
  status->setTextColor(Color::rgb255(136, 136, 136));
  status->setBackgroundColor(Color::clear());
  // Read from the manager at drawing time, not from the row, so it is current even when the rows
  // were not rebuilt.
  status->setText(QXCourseDownload::GetInstance()->GetStatusText(Int(row, "parentid"), Int(row, "indexid")));
  content->addSubview(status);

  const std::string& type = Get(row, "stype");
  // Any type other than the two text types and the one video type gets the audio icon.
  const char* icon = type == "text/html" || type == "text/vnd.wap.wml" ? "txt_icon"
                     : type == "video/3mv"                             ? "video_icon"
                                                                       : "audio_icon";
  auto typeIcon = View::make<ImageView>(Rect(W - 40, 20, 25, 25));
  typeIcon->setImage(Image::named(icon));
  typeIcon->setHidden(!complete);
  content->addSubview(typeIcon);

  // A clear button over the whole row: on a complete courseware a tap opens it. While the button
  // is hidden the tap is left to the row, where didSelectRowAtIndexPath switches the tick.
  auto play = View::make<Button>(Rect(0, 0, W, kWareRowHeight), ButtonType::Custom);
  play->setBackgroundColor(Color::clear());
  // Two indexes travel with one button: its own tag holds the courseware, its title label's tag
  // the course. gotoplay_list reads them back the same way, so both places must change together.
  play->setTag(Int(row, "indexid"));
  play->titleLabel()->setTag(Int(row, "parentid"));
  play->addTarget(this, TouchUpInside, [this](Control& s) { gotoplay_list(s); });
  play->setHidden(!complete);
  content->addSubview(play);

  const bool last = Get(row, "last") == "1";
  // The line under the last courseware spans the full width and closes the group; the others are
  // inset by 8 on both sides.
  auto bottom = View::make<View>(last ? Rect(0, 64.5, W, 0.5) : Rect(8, 64.5, W - 16, 0.5));
  bottom->setBackgroundColor(Color::rgb255(203, 203, 203));
  content->addSubview(bottom);
  auto top = View::make<View>(Rect(8, 0, 304, 0.5));
  top->setBackgroundColor(Color::rgb255(248, 248, 248));
  top->setHidden(Get(row, "first") == "1");
  content->addSubview(top);
  return cell;
}

// Only course rows can be deleted; a courseware goes with its course. The range test comes first
// because the other editing methods rely on this one before they index the rows.
bool QXDownLoadControl::canEditRowAtIndexPath(TableView&, const IndexPath& ip) {
  return ip.row >= 0 && ip.row < static_cast<int>(itemArray.size()) && Get(itemArray[ip.row], "level") == "0";
}

TableViewCellEditingStyle QXDownLoadControl::editingStyleForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  return canEditRowAtIndexPath(tv, ip) ? TableViewCellEditingStyle::Delete : TableViewCellEditingStyle::None;
}

std::string QXDownLoadControl::titleForDeleteConfirmationButton(TableView&, const IndexPath&) {
  return qx::LocalizedString("delete");
}

void QXDownLoadControl::commitEditingStyle(TableView& tv, TableViewCellEditingStyle style, const IndexPath& ip) {
  if (style != TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(tv, ip)) return;
  QXCourseDownload::GetInstance()->Delete(Int(itemArray[ip.row], "indexid"));
  // The rows are rebuilt at once, since their indexes refer to the list before the delete; a tap
  // before the delayed reload then reads current ones.
  readPlistToArray();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The timer holds only a weak pointer, so it does not keep a closed screen alive and does
  // nothing once the screen is gone.
  qx::RunLoop::Main().AddTimer(kDeleteReloadDelay, [weak] {
    auto self = std::static_pointer_cast<QXDownLoadControl>(weak.lock());
    if (self && self->TableViewList) self->TableViewList->reloadData();
  });
}

void QXDownLoadControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  if (ip.row < 0 || ip.row >= static_cast<int>(itemArray.size())) return;
  const Row row = itemArray[ip.row];  // a copy: the rows are rebuilt below
  if (Get(row, "level") == "0") {
    // Both lists change together, so the arrow and the open state agree.
    Toggle(RepeatItemArray, row);
    Toggle(openItemArray, row);
  } else {
    QXCourseDownload* manager = QXCourseDownload::GetInstance();
    // nflag is the checkstatus copied at the last rebuild; "1" means ticked, so the tap unticks
    // it. The rebuild below fetches the new value, without which a second tap would repeat the
    // same call.
    if (Get(row, "nflag") == "1") manager->UnCheckCourseware(Int(row, "parentid"), Int(row, "indexid"));
    else manager->CheckCourseware(Int(row, "parentid"), Int(row, "indexid"));
  }
  readPlistToArray();
  tv.reloadData();
}

void QXDownLoadControl::btn_Start(Control& sender) {
  QXCourseDownload::GetInstance()->Start(sender.tag());
  // Starting from here also brings the reports here, even if another download screen had
  // registered in the meantime.
  Register();
  readPlistToArray();
  if (TableViewList) TableViewList->reloadData();
}

// Stop takes no index: it goes to the manager as a whole, so the sender is not needed.
void QXDownLoadControl::btn_Stop(Control&) {
  QXCourseDownload::GetInstance()->Stop();
  readPlistToArray();
  if (TableViewList) TableViewList->reloadData();
}

void QXDownLoadControl::gotoplay_list(Control& sender) {
  // The course index sits on the title label, which a plain Control does not offer, so any other
  // sender is ignored.
  auto* button = dynamic_cast<Button*>(&sender);
  if (!button) return;
  QXCourseInfo course;
  TCoursewareItem ware;
  // Both records are read again from the manager into local copies. If the course or courseware
  // can no longer be found under these indexes, the tap does nothing.
  if (!QXCourseDownload::GetInstance()->GetItem(button->titleLabel()->tag(), course) ||
      !course.GetCourseware(button->tag(), ware))
    return;
  // Coursewares stored without a flag of their own belong to their course's list.
  if (!ware.flag[0]) std::snprintf(ware.flag, sizeof ware.flag, "%s", course.ClassItem().flag);
  QXNavgateItem router;
  router.NavgateItem(this, &ware);
}
