// Small pieces every training-class handler shares: the transport-code mapping of the
// single-request records, reading attributes into text fields, and the guarded transaction
// a reply's rows are written in.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"

class IMNotifySession;
class QXSession;
class TiXmlElement;
struct sqlite3;
struct sqlite3_stmt;

namespace qxtrain {

/// Result codes of the training handlers beside the handler template's.
enum {
  RESULT_REMOVED = 3,         // a class left its list after a sign-up
  RESULT_NO_ONLINE_SIGNUP = -19,
  RESULT_WAITING_LIST = -43,
  RESULT_SIGNED_ALREADY = -14,
};

/// A record's own transfer failure: 711 no network (1), 719 offline (8), anything else 2.
int TransportResult(unsigned int code);
/// The "errno" of a sign-in or class reply that the screens tell apart (-14, -26, -30 to
/// -33) passes through; any other non-zero one is -1.
int PassThroughError(int err);

/// Sorts out a reply to command `expected`: true when it is that command's success reply.
/// Otherwise result is what to report: the transfer failure, 7 for a reply without "errno" or
/// naming another command, or the server's error through mapError (-1 without one).
bool CheckReply(unsigned int no, unsigned int code, const TiXmlElement* root, int expected,
                int (*mapError)(int), int& result);

/// Sends command no with "id" on a record's own session, made for owner on first use; false
/// while that session still runs.
bool AskById(std::unique_ptr<QXSession>& session, IMNotifySession* owner, unsigned int no, const std::string& id);

/// Pages needed for total rows, pageSize a page.
int PageCount(int total, int pageSize);
/// A list reply's "totalcount" and "pageno" into total and pageNo when valid, and whether that
/// page is the last.
void ReadPaging(const TiXmlElement* root, int pageSize, int& total, int& pageNo, bool& end);

/// Steps a read statement: true while it gives a row.
bool StepRow(sqlite3_stmt* stmt);

/// After the whole cache was read into a list: its last page is the current one.
void WholeCacheListed(int total, int pageSize, int& pageNo, bool& end);

/// Room passwords by class id: kept in memory only, so a room cannot be joined offline.
using RoomPasswords = std::map<std::string, std::string>;
/// Blanks the passwords rows of table may hold from an older version; false when that fails.
bool ForgetStoredPasswords(sqlite3* db, const std::string& table);
/// Reads stmt's rows into items, each class's room password given back from pwds; the caller
/// holds the list's lock. The number of rows read.
template <class Item, class List>
int FetchRows(sqlite3_stmt* stmt, const RoomPasswords& pwds, List& items) {
  int rows = 0;
  while (StepRow(stmt)) {
    Item item;
    item.fetchItem(stmt);
    auto pwd = pwds.find(item.id);
    if (pwd != pwds.end()) item.roompwd = pwd->second;
    items.append(item);
    ++rows;
  }
  return rows;
}

/// Steps a write statement once, then resets it for reuse; false, logged, when it fails.
bool StepWrite(sqlite3* db, sqlite3_stmt* stmt, const std::string& sql);

/// The attribute into field when the element has it; the field is kept otherwise.
void ReadText(const TiXmlElement* e, const char* name, std::string& field);
/// The attribute as an integer; 0 when missing or not a number.
int ReadInt(const TiXmlElement* e, const char* name);
/// The attributes a class detail reply gives both the class view and the user's class view.
template <class Detail>
void ReadClassDetail(const TiXmlElement* e, Detail& c) {
  ReadText(e, "id", c.id);
  ReadText(e, "organizer", c.organizer);
  ReadText(e, "address", c.address);
  ReadText(e, "business", c.business);
  ReadText(e, "category", c.category);
  ReadText(e, "applydate", c.applydate);
  ReadText(e, "object", c.object);
  ReadText(e, "purpose", c.purpose);
  ReadText(e, "state", c.state);
  ReadText(e, "absenteeismrecord", c.absenteeismrecord);
  ReadText(e, "missexamrecord", c.missexamrecord);
  ReadText(e, "evaluateid", c.evaluateid);
  ReadText(e, "remarks", c.remarks);
  ReadText(e, "roomjid", c.roomjid);
  ReadText(e, "roomid", c.roomid);
  ReadText(e, "roompwd", c.roompwd);
}
/// The attributes of an "arrangement" both views share, for the class classId.
template <class Row>
void ReadArrangement(const TiXmlElement* a, const std::string& classId, Row& r) {
  r.classid = classId;
  ReadText(a, "time", r.time);
  ReadText(a, "course", r.course);
  ReadText(a, "lecturer", r.lecturer);
  r.score = ReadInt(a, "score");
  r.credit = ReadInt(a, "credit");
}
/// Text of the current row's column; "" for NULL.
std::string ColumnText(sqlite3_stmt* stmt, int col);

/// BEGIN on construction when db is open, COMMIT (or ROLLBACK when that fails) at the end;
/// failures are logged and the work goes on outside a transaction.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  sqlite3* m_db;
};

}  // namespace qxtrain
