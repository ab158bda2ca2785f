// QXQACachedList<Item>: the cache side the Q&A lists share. Rows of many lists live in one
// table, told apart by key columns; reading, finding and clearing go by the current key.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

#include "libs/business_model/assessment/qxqacolumns.h"
#include "libs/business_model/qxhandler.h"

/// Item: has a text id.
template <class Item>
class QXQACachedList : public QXHandler<Item> {
 public:
  /// The cache's statements. All but `one` bind the key columns from 1 on.
  struct Queries {
    const char* list;    // the key's rows in order
    const char* page;    // the same, then LIMIT and OFFSET
    const char* count;   // how many rows the key has
    const char* one;     // the row of one id, the only parameter
    const char* remove;  // the key's rows
  };
  using RowReader = void (*)(sqlite3_stmt*, Item&);

 protected:
  /// The statements' texts outlive the list (statics).
  QXQACachedList(const Queries& queries, RowReader readRow) : m_queries(queries), m_readRow(readRow) {}

  /// The current list's key column values in the statements' order; an empty first value
  /// means there is no list to clear.
  virtual std::vector<std::string> CacheKey() const = 0;
  /// Takes one cached row; the list's lock is held.
  virtual void KeepRow(const Item& row) { this->m_items.append(row); }

  /// The held item with this id into out; false when the list does not hold it.
  bool Held(const std::string& id, Item& out) {
    QXAutoLock lock(this->m_lock);
    const int i = qx_qa::IndexOf(this->m_items, id);
    if (i < 0) return false;
    out = this->m_items.at(i);
    return true;
  }

  /// The key's rows: a page of them when paging (the list starts again on page 1).
  bool DoGetCacheItems(sqlite3* db) override {
    if (this->m_tableName.empty()) return false;
    const bool paging = this->m_bPaging;
    sqlite3_stmt* s = this->Statement(db, paging ? m_queries.page : m_queries.list);
    if (!s) return false;
    const int next = BindKey(s);
    if (paging) qx_qa::BindPage(s, next, this->m_nPageSize, this->m_nPageNo);
    {
      QXAutoLock lock(this->m_lock);
      if (!paging || this->m_nPageNo == 1) this->m_items.clear();
      while (sqlite3_step(s) == SQLITE_ROW) {
        Item row;
        m_readRow(s, row);
        KeepRow(row);
      }
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    this->m_nTotal = 0;
    if (sqlite3_stmt* c = this->Statement(db, m_queries.count)) {
      BindKey(c);
      this->m_nTotal = qx_qa::ReadCount(c);
    }
    return true;
  }

  /// The held item, then the cached row of its id over it.
  bool DoRefresh(Item& item) override {
    const bool found = Held(item.id, item);
    sqlite3* db = this->m_tableName.empty() ? nullptr : this->CheckTable(this->m_tableName.c_str());
    sqlite3_stmt* s = db ? this->Statement(db, m_queries.one) : nullptr;
    if (!s) return found;
    qx_qa::Bind(s, 1, item.id);
    return qx_qa::ReadOne(db, s, m_queries.one, item, m_readRow) || found;
  }

  /// Empties the list and only the current key's rows.
  void DoClear() override {
    {
      QXAutoLock lock(this->m_lock);
      this->m_items.clear();
    }
    if (this->m_tableName.empty() || CacheKey().front().empty()) return;
    sqlite3* db = this->CheckTable(this->m_tableName.c_str());
    sqlite3_stmt* s = db ? this->Statement(db, m_queries.remove) : nullptr;
    if (!s) return;
    BindKey(s);
    qx_qa::StepWrite(db, s, m_queries.remove);
  }

 private:
  /// Binds the key from 1 on; the index after it.
  int BindKey(sqlite3_stmt* s) const {
    int i = 1;
    for (const std::string& value : CacheKey()) qx_qa::Bind(s, i++, value);
    return i;
  }

  const Queries m_queries;
  const RowReader m_readRow;
};
