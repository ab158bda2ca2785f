// The tree arrives as nested "outline" elements. Every category ever received is a row of
// "category" (keeping the user's column choice across replies); "category_latest" keeps the
// ids of the latest reply in reading order, so an offline start rebuilds the same tree.
#include "libs/business_model/content/qxcategory.h"

#include <sqlite3.h>
#include <strings.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/fileio.h"

namespace {

const char kTable[] = "category";
const char kLatest[] = "category_latest";
constexpr size_t kMaxSubscriptionFile = 1u << 20;  // one line per column

// Cuts at a character boundary: while the byte at the cut continues a character, the cut moves
// back. With max 4 and three ASCII letters followed by a two-byte character, byte 4 is a
// continuation, so the first three bytes are kept. Null gives an empty string.
std::string Cut(const char* text, size_t max) {
  std::string s = text ? text : "";
  if (s.size() <= max) return s;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

sqlite3* UserDb() {
  QXDBHelper* helper = QXDBHelper::GetInstance(1);
  return helper ? helper->GetConnection() : nullptr;
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

void Step(sqlite3* db, sqlite3_stmt* stmt, const std::string& sql) {
  if (sqlite3_step(stmt) != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
}

void BindText(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.c_str(), -1, SQLITE_TRANSIENT);
}

// The statements of one reply, prepared once.
struct Writer {
  sqlite3* db = nullptr;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* order = nullptr;
  std::string readSql, putSql, orderSql;

  explicit Writer(sqlite3* d) : db(d) {
    // Without a database the three statements stay null and Put writes nothing, so the tree is
    // still built in memory.
    if (!db) return;
    readSql = "SELECT subscribe FROM " + QXDBHelper::Quoted(kTable) + " where id=?";
    putSql = "REPLACE INTO " + QXDBHelper::Quoted(kTable) +
             "(id,topid,type,title,image,enablesubscription,itemcount,subscribe) VALUES (?,?,?,?,?,?,?,?)";
    orderSql = "INSERT INTO " + QXDBHelper::Quoted(kLatest) + "(categoryid) VALUES (?)";
    read = Prepare(db, readSql);
    put = Prepare(db, putSql);
    order = Prepare(db, orderSql);
  }
  ~Writer() {
    sqlite3_finalize(read);
    sqlite3_finalize(put);
    sqlite3_finalize(order);
  }
  void Put(QXCategoryItem& it) {
    // The stored choice is read before the row is written, because the REPLACE below rewrites the
    // whole row, subscribe included. A category not stored before keeps the value the item came
    // with.
    if (read) {
      sqlite3_reset(read);
      BindText(read, 1, it.m_id);
      // A column the user took out stays out when the tree comes again.
      if (sqlite3_step(read) == SQLITE_ROW) it.m_subscribe = static_cast<signed char>(sqlite3_column_int(read, 0));
    }
    if (put) {
      sqlite3_reset(put);
      BindText(put, 1, it.m_id);
      BindText(put, 2, it.m_topId);
      BindText(put, 3, it.m_type);
      BindText(put, 4, it.m_title);
      BindText(put, 5, it.m_image);
      sqlite3_bind_int(put, 6, it.m_enableSubscription ? 1 : 0);
      sqlite3_bind_int(put, 7, it.m_itemCount);
      sqlite3_bind_int(put, 8, it.m_subscribe);
      Step(db, put, putSql);
    }
    // One row for each element in reading order; the growing _id is the order DoGetCacheItems
    // sorts by. An id that occurs twice in a reply gets two rows here but one in "category".
    if (order) {
      sqlite3_reset(order);
      BindText(order, 1, it.m_id);
      Step(db, order, orderSql);
    }
  }
};

std::unique_ptr<QXCategoryItem> ItemFrom(TiXmlElement* e, const std::string& topId) {
  auto item = std::make_unique<QXCategoryItem>();
  item->m_id = Cut(e->Attribute("id"), QXCategoryItem::kMaxId);
  item->m_type = Cut(e->Attribute("type"), QXCategoryItem::kMaxType);
  item->m_title = Cut(e->Attribute("title"), QXCategoryItem::kMaxTitle);
  item->m_image = Cut(e->Attribute("image"), QXCategoryItem::kMaxImage);
  item->m_topId = topId;
  const char* sub = e->Attribute("enablesubscription");
  item->m_enableSubscription = sub && std::atoi(sub) != 0;
  const char* count = e->Attribute("itemcount");
  item->m_itemCount = count ? std::atoi(count) : 0;
  if (item->m_itemCount < 0) item->m_itemCount = 0;
  // A category that can be subscribed to is never left without a count: a missing, zero or
  // negative itemcount ends as 30.
  if (item->m_enableSubscription && item->m_itemCount == 0) item->m_itemCount = 30;
  return item;
}

// Reads the children of `parent` into `out`, depth first, writing each row as it goes.
void ReadOutlines(TiXmlElement* parent, int depth, const std::string& topId, Writer& w, int& budget,
                  std::vector<std::unique_ptr<QXCategoryItem>>* out, QXCategoryItem* owner) {
  if (depth > QXCategory::kMaxDepth) return;
  // budget is one counter shared by reference across the recursion, so it limits the categories of
  // the whole reply and not of one level.
  for (TiXmlElement* e = parent->FirstChildElement("outline"); e && budget > 0;
       e = e->NextSiblingElement("outline")) {
    --budget;
    std::unique_ptr<QXCategoryItem> item = ItemFrom(e, topId);
    w.Put(*item);
    // The item is moved into its owner next; the object itself stays put, so this pointer and the
    // m_id passed down remain valid.
    QXCategoryItem* raw = item.get();
    if (owner) owner->AddChild(std::move(item));
    else if (out) out->push_back(std::move(item));
    ReadOutlines(e, depth + 1, raw->m_id, w, budget, nullptr, raw);
  }
}

}  // namespace

// ---- QXCategoryItem

int QXCategoryItem::ChildItemCount() const {
  // Counts the children whose m_subscription is set. GetChildItem numbers the same children, so
  // the two belong together, while GetAllChildItem and RemoveChildItem take positions in the full
  // list.
  int n = 0;
  for (const auto& c : m_children) n += c->m_subscription ? 1 : 0;
  return n;
}

QXCategoryItem* QXCategoryItem::GetChildItem(int i) const {
  if (i < 0) return nullptr;
  // i goes down only at a child that counts: with m_subscription 1, 0, 1, index 1 is the third
  // child.
  for (const auto& c : m_children)
    if (c->m_subscription && i-- == 0) return c.get();
  return nullptr;
}

int QXCategoryItem::FrontChildItemCount() const {
  // The first "div" child is counted in: types a, b, div, c give 3. Without one, all children
  // count.
  for (size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i]->m_type == "div") return static_cast<int>(i) + 1;
  return AllChildItemCount();
}

QXCategoryItem* QXCategoryItem::GetAllChildItem(int i) const {
  if (i < 0 || i >= AllChildItemCount()) return nullptr;
  return m_children[i].get();
}

void QXCategoryItem::RemoveChildItem(int i) {
  if (i < 0 || i >= AllChildItemCount()) return;
  m_children.erase(m_children.begin() + i);
}

// m_subscribe is the user's choice stored in "category", where 0 is the value counted;
// m_subscription is a separate mark, set from subscription.xml. GetSubscribeChildItem numbers the
// same children.
int QXCategoryItem::GetSubscribeItemCount() const {
  int n = 0;
  for (const auto& c : m_children) n += c->m_subscribe == 0 ? 1 : 0;
  return n;
}

const char* QXCategoryItem::GetSubscribeChildItem(int i) const {
  if (i < 0) return nullptr;
  for (const auto& c : m_children)
    if (c->m_subscribe == 0 && i-- == 0) return c->m_id.c_str();
  return nullptr;
}

int QXCategoryItem::GetPositionCourseItem() const {
  for (size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i]->m_id == "9") return static_cast<int>(i);
  return -1;
}

// The change holds in memory even when the database is absent or the write fails. Once stored, it
// outlives the next reply, because Writer::Put reads it back before writing the row.
void QXCategoryItem::SetSubscribe(signed char flag) {
  m_subscribe = flag;
  sqlite3* db = UserDb();
  if (!db) return;
  std::string sql = "UPDATE " + QXDBHelper::Quoted(kTable) + " SET subscribe=? WHERE id=?";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "prepare %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return;
  }
  sqlite3_bind_int(stmt, 1, flag);
  BindText(stmt, 2, m_id);
  if (sqlite3_step(stmt) != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
}

QXCategoryItem* QXCategoryItem::GetCategoryItem(const char* id) {
  if (!id) return nullptr;
  for (const auto& c : m_children) {
    if (c->m_id == id) return c.get();
    if (QXCategoryItem* hit = c->GetCategoryItem(id)) return hit;
  }
  return nullptr;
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
  SetTableName(kTable);
  SetRequestType(1);
  return Request(kCommand, "");
}

// The tree has a reply of its own: its "no" is not checked, and no cache time is recorded, so
// every online request reaches the server while the stored tree still serves offline starts.
void QXCategory::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  // The request type is settled before any exit, so a listener that starts another request from
  // NotifyFinish does not have it overwritten afterwards.
  m_nLastType = m_nRequestType;
  m_nRequestType = m_nFallbackType;
  if (code != 0) {
    NotifyFinish(code == SESSION_NO_NETWORK ? RESULT_NO_NETWORK : RESULT_TIMEOUT);
    return;
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  // A missing or malformed errno counts as a refusal. The test below relies on it: a null root
  // always comes with err -1, so root->FirstChild() is not reached.
  int err = -1;
  if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) err = -1;
  if (err != 0 || !root->FirstChild()) {
    // A refused or empty tree is no answer: the last good one stays.
    NotifyFinish(RESULT_FAILED);
    return;
  }
  sqlite3* db = CheckTable(kTable);
  // Clearing and refilling land together: a failed write keeps the old order table.
  const bool began = db && QXDBHelper::Exec(db, "BEGIN TRANSACTION");
  if (db && !began)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "BEGIN TRANSACTION failed.error:%s", sqlite3_errmsg(db));
  // Inside the transaction, since it empties the order table. The "category" rows stay, as they
  // carry the user's choices.
  DoClear();
  const int count = PutItems(root, db);
  // Only a transaction begun here is ended here. A failed commit can leave it open, and the
  // rollback keeps later statements from joining it.
  if (began && !QXDBHelper::Exec(db, "COMMIT TRANSACTION")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "COMMIT TRANSACTION failed.error:%s", sqlite3_errmsg(db));
    QXDBHelper::Exec(db, "ROLLBACK TRANSACTION;");
  }
  NotifyFinish(count > 0 ? RESULT_OK : RESULT_EMPTY);
}

// No cache time is kept for the tree: whatever was stored last serves an offline start.
bool QXCategory::DoOffline() {
  sqlite3* db = CheckTable(kTable);
  if (!db) {
    NotifyFinish(RESULT_OFFLINE);
    return true;
  }
  NotifyFinish(GetCacheItems(db) && TopItemCount() > 0 ? RESULT_OK : RESULT_NO_NETWORK);
  return true;
}

int QXCategory::TopItemCount() const { return static_cast<int>(m_top.size()); }

QXCategoryItem* QXCategory::GetTopItem(int i) const {
  if (i < 0 || i >= TopItemCount()) return nullptr;
  return m_top[i].get();
}

// Compares without regard to case and does not stop at a hit, so of several tops with the type the
// last one wins; -1 for none or a null type.
int QXCategory::FindTopIndex(const char* type) const {
  int found = -1;
  for (int i = 0; i < TopItemCount(); ++i)
    if (type && strcasecmp(m_top[i]->m_type.c_str(), type) == 0) found = i;
  return found;
}

QXCategoryItem* QXCategory::GetCategoryItem(const char* topid, const char* id) const {
  if (!topid || !id) return nullptr;
  for (const auto& top : m_top) {
    if (top->m_id != topid) continue;
    if (QXCategoryItem* hit = top->GetCategoryItem(id)) return hit;
  }
  return nullptr;
}

bool QXCategory::DoCreate(sqlite3* db) {
  if (!db) return false;
  // An older layout of "category" (rows by position and parent position) cannot hold the
  // user's choices; it is only a cache, so it goes.
  sqlite3_stmt* probe = nullptr;
  // Preparing succeeds only when the table has a column ord, which is the mark of the older
  // layout; the statement is never stepped. A table that does not exist fails too and is made
  // below.
  if (sqlite3_prepare_v2(db, ("SELECT ord FROM " + QXDBHelper::Quoted(kTable) + " LIMIT 0").c_str(), -1, &probe,
                         nullptr) == SQLITE_OK) {
    sqlite3_finalize(probe);
    QXDBHelper::Exec(db, "DROP TABLE " + QXDBHelper::Quoted(kTable));
  } else {
    sqlite3_finalize(probe);
  }
  // UNIQUE on id is what lets REPLACE renew a category's row instead of adding one.
  // "category_latest" has no such rule, so readers must expect repeated ids.
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kTable) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,topid TEXT,type TEXT,title TEXT,"
                                  "image TEXT,enablesubscription INTEGER,itemcount INTEGER,subscribe INTEGER)") &&
         QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kLatest) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,categoryid TEXT)");
}

int QXCategory::PutItems(TiXmlElement* root, sqlite3* db) {
  m_top.clear();
  {
    // The block ends the Writer, and with it the prepared statements, before the caller commits.
    Writer w(db);
    int budget = kMaxCategories;
    if (root) ReadOutlines(root, 1, "", w, budget, &m_top, nullptr);
  }
  InitSubscription();
  return TopItemCount();
}

void QXCategory::InitSubscription() {
  std::string dir;
  if (!QXGlobal::TheOne()->GetKnownUserDir(&dir)) return;
  std::string path = dir + "subscription.xml";
  TiXmlDocument doc;
  std::string text;
  // Capped and depth-checked: deep nesting would overflow the stack in TinyXML's parser.
  if (!qx::ReadWholeFile(path, &text, kMaxSubscriptionFile) || !qx::ParseXml(&doc, text.c_str())) {
    // Tells a missing file from one that cannot be used: only the missing one is made anew, so a
    // damaged file is not overwritten.
    FILE* exists = std::fopen(path.c_str(), "rb");
    if (exists) {
      std::fclose(exists);
      return;  // there but unreadable: ignored
    }
    // Written beside and renamed: a cut file here would be "there but unreadable" for good.
    if (!qx::WriteFileAtomically(path, "<?xml version=\"1.0\" encoding=\"utf-8\" ?><subscription/>", 0600))
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "subscription file cannot be made");
    return;
  }
  TiXmlElement* root = doc.RootElement();
  if (!root) return;
  for (TiXmlElement* e = root->FirstChildElement("outline"); e; e = e->NextSiblingElement("outline")) {
    const char* topid = e->Attribute("topid");
    const char* id = e->Attribute("id");
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "topid=%s, id=%s", topid ? topid : "", id ? id : "");
    QXCategoryItem* item = GetCategoryItem(topid, id);
    // Entries for categories that are gone or cannot be subscribed to are passed over; categories
    // the file does not name keep the value they have.
    if (!item || !item->m_enableSubscription) continue;
    int flag = 0;
    e->QueryIntAttribute("subscription", &flag);
    item->m_subscription = flag != 0 ? 1 : 0;
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "subscription=%d", flag);
  }
}

bool QXCategory::DoGetCacheItems(sqlite3* db) {
  m_top.clear();
  // The order table leads. An id without a row in "category" comes out of the LEFT JOIN as NULLs
  // and is skipped in the loop.
  std::string sql = "SELECT main.id, main.topid, main.type, main.title, main.image, main.enablesubscription,"
                    " main.itemcount, main.subscribe FROM " + QXDBHelper::Quoted(kLatest) +
                    " AS sub LEFT JOIN " + QXDBHelper::Quoted(kTable) +
                    " AS main ON sub.categoryid = main.id ORDER BY sub._id ASC";
  sqlite3_stmt* s = Prepare(db, sql);
  if (!s) return false;
  auto text = [s](int col, size_t max) {
    const unsigned char* t = sqlite3_column_text(s, col);
    return Cut(t ? reinterpret_cast<const char*>(t) : "", max);
  };
  // Each id once, in the order of the latest reply.
  std::vector<std::unique_ptr<QXCategoryItem>> flat;
  std::map<std::string, size_t> byId;
  while (sqlite3_step(s) == SQLITE_ROW && static_cast<int>(flat.size()) < kMaxCategories) {
    if (sqlite3_column_type(s, 0) == SQLITE_NULL) continue;
    auto item = std::make_unique<QXCategoryItem>();
    item->m_id = text(0, QXCategoryItem::kMaxId);
    if (byId.count(item->m_id)) continue;
    item->m_topId = text(1, QXCategoryItem::kMaxId);
    item->m_type = text(2, QXCategoryItem::kMaxType);
    item->m_title = text(3, QXCategoryItem::kMaxTitle);
    item->m_image = text(4, QXCategoryItem::kMaxImage);
    item->m_enableSubscription = sqlite3_column_int(s, 5) != 0;
    item->m_itemCount = sqlite3_column_int(s, 6);
    item->m_subscribe = static_cast<signed char>(sqlite3_column_int(s, 7));
    byId[item->m_id] = flat.size();
    flat.push_back(std::move(item));
  }
  sqlite3_finalize(s);
  // A node joins the tree only when its parents lead up to a top category without meeting
  // itself, within the depth a reply may have: cached rows may name any parent.
  auto rooted = [&](size_t i) {
    // Climbs from node i by parent id. If A names B and B names A, the second step meets A again
    // and the insert fails. A missing parent also ends the climb, so a whole subtree falls with
    // it. The depth count matches ReadOutlines: a top category is at depth 1.
    std::set<size_t> seen{i};
    size_t at = i;
    for (int depth = 1; depth <= kMaxDepth; ++depth) {
      const std::string& up = flat[at]->m_topId;
      if (up.empty()) return true;
      auto p = byId.find(up);
      if (p == byId.end() || !seen.insert(p->second).second) return false;
      at = p->second;
    }
    return false;
  };
  // The loop below moves the items out of flat, so a child finds its parent through raw even when
  // the parent has already moved. keep is complete before the first move, because rooted reads the
  // parents from flat.
  std::vector<QXCategoryItem*> raw(flat.size());
  std::vector<bool> keep(flat.size());
  for (size_t i = 0; i < flat.size(); ++i) {
    raw[i] = flat[i].get();
    keep[i] = rooted(i);
  }
  // Going through flat in stored order keeps siblings in the order of the reply. A kept child
  // always has a kept parent, since its climb went through it; the others are freed with flat.
  for (size_t i = 0; i < flat.size(); ++i) {
    if (!keep[i]) continue;
    if (flat[i]->m_topId.empty()) m_top.push_back(std::move(flat[i]));
    else raw[byId[raw[i]->m_topId]]->AddChild(std::move(flat[i]));
  }
  return !m_top.empty();
}

int QXCategory::ItemCount() { return TopItemCount(); }

void QXCategory::ClearItems() { m_top.clear(); }

void QXCategory::DoClear() {
  m_top.clear();
  sqlite3* db = CheckTable(kTable);
  if (db && !QXDBHelper::Exec(db, "DELETE FROM " + QXDBHelper::Quoted(kLatest)))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec DELETE FROM %s failed.error:%s", kLatest, sqlite3_errmsg(db));
}

void QXCategory::ResetForTesting() {
  // The instance outlives a test, so its request, tree and listener are dropped by hand; the
  // stored tables are left alone.
  Cancel();
  m_top.clear();
  m_pListener = nullptr;
  m_pUserData = nullptr;
}
