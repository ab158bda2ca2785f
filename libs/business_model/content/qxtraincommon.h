// Small pieces every training-class handler shares: the transport-code mapping of the
// single-request records, reading attributes into text fields, and the guarded transaction
// a reply's rows are written in.
#pragma once
#include <string>

#include "libs/business_model/qxhandler.h"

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

/// The attribute into field when the element has it; the field is kept otherwise.
void ReadText(const TiXmlElement* e, const char* name, std::string& field);
/// The attribute as an integer; 0 when missing or not a number.
int ReadInt(const TiXmlElement* e, const char* name);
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
