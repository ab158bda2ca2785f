// Reply and table readers of the assessment handlers.
#include "libs/business_model/assessment/qxassessread.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/qxhandler.h"

namespace qxassess {

void Text(const TiXmlElement* e, const char* name, std::string& field) {
  if (const char* v = e->Attribute(name)) field = v;
}

void Int(const TiXmlElement* e, const char* name, int32_t& field) {
  int v = 0;
  if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS) field = v;
}

int IntOr0(const TiXmlElement* e, const char* name) {
  int v = 0;
  if (e->QueryIntAttribute(name, &v) != TIXML_SUCCESS) v = 0;
  return v;
}

std::string Column(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  // SQLite gives a null pointer for a NULL column, and a std::string must not be built from one.
  return t ? reinterpret_cast<const char*>(t) : "";
}

void Bind(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.c_str(), -1, SQLITE_STATIC);
}

void Done(sqlite3_stmt* s) {
  // A reset alone keeps the bindings, so the second call is what drops the pointers that Bind left
  // in the statement.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

int ReplyResult(const TiXmlElement* root, int expectedNo) {
  int err = 0, replyNo = 0;
  if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) return RESULT_FAILED;
  // The number is compared before the value of "errno" is judged: a reply with errno 5 and another
  // "no" gives RESULT_OTHER_COMMAND, not RESULT_FAILED.
  if (root->QueryIntAttribute("no", &replyNo) != TIXML_SUCCESS || replyNo != expectedNo)
    return RESULT_OTHER_COMMAND;
  return err != 0 ? RESULT_FAILED : RESULT_OK;
}

}  // namespace qxassess
