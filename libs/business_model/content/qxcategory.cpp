// The tree arrives as nested "outline" elements. Each answer replaces the whole tree, in
// memory and in the cache table, where every category is one row naming its parent's row,
// so an offline start rebuilds the same tree in the same order.
#include "libs/business_model/content/qxcategory.h"

#include <sqlite3.h>
#include <strings.h>
#include <tinyxml.h>

#include <map>

#include "libs/business_model/qxdbhelper.h"

namespace {

std::string Cut(const char* text, size_t max) {
  std::string s = text ? text : "";
  if (s.size() <= max) return s;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::unique_ptr<QXCategoryItem> ItemFrom(TiXmlElement* e) {
  auto item = std::make_unique<QXCategoryItem>();
  item->m_id = Cut(e->Attribute("id"), QXCategoryItem::kMaxId);
  item->m_type = Cut(e->Attribute("type"), QXCategoryItem::kMaxType);
  item->m_title = Cut(e->Attribute("title"), QXCategoryItem::kMaxTitle);
  item->m_image = Cut(e->Attribute("image"), QXCategoryItem::kMaxImage);
  const char* sub = e->Attribute("enablesubscription");
  item->m_enableSubscription = sub && atoi(sub) != 0;
  const char* count = e->Attribute("itemcount");
  item->m_itemCount = count ? atoi(count) : 0;
  if (item->m_itemCount < 0) item->m_itemCount = 0;
  return item;
}

struct Writer {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  int next = 0;
  int Put(const QXCategoryItem& it, int parent) {
    int ord = next++;
    if (!stmt) return ord;
    sqlite3_reset(stmt);
    sqlite3_bind_int(stmt, 1, ord);
    sqlite3_bind_int(stmt, 2, parent);
    sqlite3_bind_text(stmt, 3, it.m_id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, it.m_type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 5, it.m_title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 6, it.m_image.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 7, it.m_enableSubscription ? 1 : 0);
    sqlite3_bind_int(stmt, 8, it.m_itemCount);
    sqlite3_step(stmt);
    return ord;
  }
};

// Reads the children of `parent` into `out`, depth first, writing each row as it goes.
void ReadOutlines(TiXmlElement* parent, int depth, int parentOrd, Writer& w, int& budget,
                  std::vector<std::unique_ptr<QXCategoryItem>>* out, QXCategoryItem* owner) {
  if (depth > QXCategory::kMaxDepth) return;
  for (TiXmlElement* e = parent->FirstChildElement("outline"); e && budget > 0;
       e = e->NextSiblingElement("outline")) {
    --budget;
    std::unique_ptr<QXCategoryItem> item = ItemFrom(e);
    int ord = w.Put(*item, parentOrd);
    QXCategoryItem* raw = item.get();
    if (owner) {
      owner->AddChild(std::move(item));
    } else if (out) {
      out->push_back(std::move(item));
    }
    ReadOutlines(e, depth + 1, ord, w, budget, nullptr, raw);
  }
}

const char kTable[] = "category";

}  // namespace

// ---- QXCategoryItem

int QXCategoryItem::FrontChildItemCount() const {
  for (size_t i = 0; i < m_children.size(); ++i)
    if (strcasecmp(m_children[i]->m_type.c_str(), "div") == 0) return static_cast<int>(i) + 1;
  return ChildItemCount();
}

QXCategoryItem* QXCategoryItem::GetChildItem(int i) const {
  if (i < 0 || i >= ChildItemCount()) return nullptr;
  return m_children[i].get();
}

void QXCategoryItem::RemoveChildItem(int i) {
  if (i < 0 || i >= ChildItemCount()) return;
  m_children.erase(m_children.begin() + i);
}

// ---- QXCategory

QXCategory* QXCategory::GetInstance() {
  static QXCategory* one = new QXCategory();
  return one;
}

QXCategory::QXCategory() {
  SetTableName(kTable);
  SetPaging(0);
}

bool QXCategory::UpdateData() {
  if (IsRunning()) return false;
  SetPaging(0);
  return Request(kCommand, "");
}

int QXCategory::TopItemCount() const { return static_cast<int>(m_top.size()); }

QXCategoryItem* QXCategory::GetTopItem(int i) const {
  if (i < 0 || i >= TopItemCount()) return nullptr;
  return m_top[i].get();
}

int QXCategory::FindTopIndex(const char* type) const {
  int found = -1;
  for (int i = 0; i < TopItemCount(); ++i)
    if (type && strcasecmp(m_top[i]->m_type.c_str(), type) == 0) found = i;
  return found;
}

bool QXCategory::DoCreate(sqlite3* db) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(TableName()) +
                    " (ord INTEGER PRIMARY KEY, parent INTEGER, id TEXT, type TEXT, title TEXT,"
                    " image TEXT, enablesubscription INTEGER, itemcount INTEGER)";
  return QXDBHelper::Exec(db, sql);
}

int QXCategory::PutItems(TiXmlElement* root, sqlite3* db) {
  m_top.clear();
  Writer w;
  if (db) {
    QXDBHelper::Exec(db, "DELETE FROM " + QXDBHelper::Quoted(TableName()));
    std::string sql = "INSERT INTO " + QXDBHelper::Quoted(TableName()) +
                      " (ord,parent,id,type,title,image,enablesubscription,itemcount)"
                      " VALUES (?,?,?,?,?,?,?,?)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &w.stmt, nullptr) != SQLITE_OK) w.stmt = nullptr;
  }
  int budget = kMaxCategories;
  if (root) ReadOutlines(root, 1, -1, w, budget, &m_top, nullptr);
  if (w.stmt) sqlite3_finalize(w.stmt);
  return TopItemCount();
}

bool QXCategory::DoGetCacheItems(sqlite3* db) {
  m_top.clear();
  sqlite3_stmt* s = nullptr;
  std::string sql = "SELECT ord,parent,id,type,title,image,enablesubscription,itemcount FROM " +
                    QXDBHelper::Quoted(TableName()) + " ORDER BY ord";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return false;
  std::map<int, QXCategoryItem*> byOrd;
  auto text = [s](int col) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return std::string(t ? reinterpret_cast<const char*>(t) : "");
  };
  while (sqlite3_step(s) == SQLITE_ROW) {
    auto item = std::make_unique<QXCategoryItem>();
    int ord = sqlite3_column_int(s, 0), parent = sqlite3_column_int(s, 1);
    item->m_id = Cut(text(2).c_str(), QXCategoryItem::kMaxId);
    item->m_type = Cut(text(3).c_str(), QXCategoryItem::kMaxType);
    item->m_title = Cut(text(4).c_str(), QXCategoryItem::kMaxTitle);
    item->m_image = Cut(text(5).c_str(), QXCategoryItem::kMaxImage);
    item->m_enableSubscription = sqlite3_column_int(s, 6) != 0;
    item->m_itemCount = sqlite3_column_int(s, 7);
    QXCategoryItem* raw = item.get();
    if (parent < 0) {
      m_top.push_back(std::move(item));
    } else {
      auto p = byOrd.find(parent);
      if (p == byOrd.end()) continue;  // an orphan row: its parent was not kept
      p->second->AddChild(std::move(item));
    }
    byOrd[ord] = raw;
  }
  sqlite3_finalize(s);
  return !m_top.empty();
}

int QXCategory::ItemCount() { return TopItemCount(); }

void QXCategory::ClearItems() { m_top.clear(); }

void QXCategory::DoClear() {
  QXHandlerBase::DoClear();
  m_top.clear();
}

void QXCategory::ResetForTesting() {
  Cancel();
  m_top.clear();
  m_pListener = nullptr;
  m_pUserData = nullptr;
}
