// Recommendation groups. A course entry is grouped by its own type and category name, never
// by the category name alone: a news category that happens to share a course category's name
// must not swallow the courses.
#include "libs/business_model/content/qxrecommend.h"

#include <strings.h>
#include <tinyxml.h>

#include <cstring>

namespace {

std::string Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}

TRecommendItem Entry(const TiXmlElement* e) {
  TRecommendItem r;
  r.type = Attr(e, "type");
  r.title = Attr(e, "title");
  // A count that is missing or no number becomes 0, so FirstCount can keep -1 for a group that
  // does not exist.
  if (e->QueryIntAttribute("count", &r.count) != TIXML_SUCCESS) r.count = 0;
  r.image = Attr(e, "image");
  r.id = Attr(e, "id");
  r.categoryid = Attr(e, "categoryid");
  r.categoryname = Attr(e, "categoryname");
  r.organizer = Attr(e, "organizer");
  r.object = Attr(e, "object");
  r.business = Attr(e, "business");
  r.category = Attr(e, "category");
  r.state = Attr(e, "state");
  r.flag = Attr(e, "flag");
  r.address = Attr(e, "address");
  r.roomjid = Attr(e, "roomjid");
  r.roomid = Attr(e, "roomid");
  r.roompwd = Attr(e, "roompwd");
  return r;
}

// Ignores case only to decide whether the category name counts. FindGroup compares the types
// exactly before it, so "Course" and "course" entries never share a group.
bool IsCourse(const std::string& type) { return strcasecmp(type.c_str(), "course") == 0; }

}  // namespace

// ---- TRootItem ----

TRootItem::TRootItem(const TRootItem& other) : QXHandler<TRecommendItem>() { *this = other; }

TRootItem& TRootItem::operator=(const TRootItem& other) {
  if (this == &other) return *this;
  // Copied through a local so that the two groups' locks are never held together; two threads
  // assigning a pair of groups to each other then cannot deadlock on them.
  QXList<TRecommendItem> entries;
  {
    QXAutoLock lock(const_cast<QXMutex&>(other.m_lock));
    entries = other.m_items;
  }
  type = other.type;
  categoryid = other.categoryid;
  categoryname = other.categoryname;
  QXAutoLock lock(m_lock);
  m_items = entries;
  return *this;
}

void TRootItem::Append(const TRecommendItem& entry) {
  QXAutoLock lock(m_lock);
  m_items.append(entry);
}

bool TRootItem::DoPutItem(TiXmlElement* e, sqlite3* db, TRecommendItem& item) {
  (void)db;
  if (e) item = Entry(e);
  return true;
}

// ---- QXRecommend ----

QXRecommend::QXRecommend() { SetPaging(0); }

QXRecommend::~QXRecommend() {
  Cancel();
  // The list holds plain pointers, and dropping it alone would not free the groups.
  DoClear();
}

void QXRecommend::DoClear() {
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) delete m_items.at(i);
  m_items.clear();
}

bool QXRecommend::Request() {
  QXSession* session = Session();
  if (session->IsRunning()) return false;
  DoClear();
  m_nCommand = kCommand;
  session->Command(kCommand, QXString(""));
  return true;
}

TRootItem* QXRecommend::FindGroup(const std::string& type, const std::string& categoryname) {
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    TRootItem* g = m_items.at(i);
    if (g->type != type) continue;
    // With only a course group "Safety" present, a course entry of "Sales" passes it by and gets
    // null, whereupon OnSessionCmd makes a new group. A "news" entry takes the first news group
    // whatever its category.
    if (!IsCourse(type) || g->categoryname == categoryname) return g;
  }
  return nullptr;
}

bool QXRecommend::DoPutItem(TiXmlElement* e, sqlite3* db, TRootItem*& group) {
  (void)db;
  if (!e || !group) return false;
  group->Append(Entry(e));
  return true;
}

void QXRecommend::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  int result = RESULT_OK;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (code != 0 || !root) {
    result = code == SESSION_NO_NETWORK ? RESULT_NO_NETWORK : code == SESSION_OFFLINE ? RESULT_OFFLINE : RESULT_TIMEOUT;
  } else {
    int err = 0, replyNo = 0;
    // errno is judged before no, so a server error is reported as RESULT_FAILED even when the
    // reply names another command.
    if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) result = RESULT_OTHER_COMMAND;
    else if (err != 0) result = RESULT_FAILED;
    else if (root->QueryIntAttribute("no", &replyNo) != TIXML_SUCCESS || replyNo != kCommand) result = RESULT_OTHER_COMMAND;
    for (TiXmlElement* e = QXFirstItem(root); e && result == RESULT_OK; e = QXNextItem(e)) {
      const std::string type = Attr(e, "type"), name = Attr(e, "categoryname");
      TRootItem* group = FindGroup(type, name);
      if (!group) {
        group = new TRootItem();
        group->type = type;
        group->categoryid = Attr(e, "categoryid");
        group->categoryname = name;
        // Held only for the append and released at the end of this block; FindGroup takes the same
        // lock itself and is called before it. From here on the list owns the group, and DoClear
        // frees it.
        QXAutoLock lock(m_lock);
        m_items.append(group);
      }
      DoPutItem(e, nullptr, group);
    }
  }
  if (result != RESULT_OK) DoClear();
  NotifyFinish(result);
}

bool QXRecommend::DoGetItem(int i, TRootItem*& group) {
  if (!group) return false;
  // The list's lock is taken first and, inside the assignment, the group's own. Code that takes
  // both must keep this order, or two threads could block each other.
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_items.size()) return false;
  *group = *m_items.at(i);
  return true;
}

int QXRecommend::GetCourseItemCount() {
  QXAutoLock lock(m_lock);
  int n = 0;
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items.at(i)->type == "course") ++n;
  return n;
}

// n drops only on a group of the right type. For groups course, news, course, asking for "course"
// with n = 1 passes index 0, skips index 1 and returns 2.
int QXRecommend::IndexOfType(const char* type, int n) {
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items.at(i)->type == type && n-- == 0) return i;
  return -1;
}

// OnSessionCmd puts all "news" entries of a reply in one group, so n = 0 finds it and higher
// values give -1.
int QXRecommend::GetNewsItemIndex(int n) { return n < 0 ? -1 : IndexOfType("news", n); }

int QXRecommend::GetTrainItemIndex() { return IndexOfType("train", 0); }

int QXRecommend::FirstCount(const char* type) {
  int i = IndexOfType(type, 0);
  if (i < 0) return -1;
  QXAutoLock lock(m_lock);
  TRecommendItem first;
  return m_items.at(i)->GetItem(0, first) ? first.count : -1;
}

int QXRecommend::GetSurveyItemCount() { return FirstCount("survey"); }

int QXRecommend::GetExamItemCount() { return FirstCount("exam"); }
