// The favourites list: never asks the server; the tables are its only source.
#include "libs/business_model/content/qxfavorites.h"

namespace {
QXFavorites* pTHIS = nullptr;
}

QXFavorites* QXFavorites::GetInstance() {
  if (!pTHIS) pTHIS = new QXFavorites();
  return pTHIS;
}

QXFavorites::QXFavorites() {
  m_bKeepBareIds = true;
  SetTableName(kTable);
  SetPaging(0);
}

QXFavorites::~QXFavorites() {
  if (pTHIS == this) pTHIS = nullptr;
}

void QXFavorites::DoClear() { DeleteRecords(); }

bool QXFavorites::LoadFromDB() {
  Clear();
  SetTableName(kTable);
  SetPaging(0);
  sqlite3* db = CheckTable(kTable);  // makes "favorites" and "courseAll" when missing
  if (!db) return false;
  int count = 0;
  bool read = ReadCache(db, &count);
  m_nTotal = count;
  NotifyFinish(read ? RESULT_OK : RESULT_FAILED);
  return read;
}
