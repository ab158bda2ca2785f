// The survey list: three requests over the handler template and the record reader.
#include "libs/business_model/assessment/qxsurveylist.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxstring.h"

namespace {

// Copies nothing when the attribute is absent, so the caller must have zeroed the field first. One
// byte is held back for the terminator: a 100-byte id is offered 99.
void Text(const TiXmlElement* e, const char* name, char* field, unsigned long size) {
  if (const char* v = e->Attribute(name)) utf8ncpy(field, v, size - 1);
}

}  // namespace

void QXReadSurveyItem(const TiXmlElement* e, TSurveyListItem& item) {
  // Zeroing comes before the null check, so a null element still yields an empty record. The
  // integer queries also rely on it: they leave their target untouched when the attribute is
  // missing or not a number.
  std::memset(&item, 0, sizeof item);
  if (!e) return;
  Text(e, "id", item.id, sizeof item.id);
  Text(e, "title", item.title, sizeof item.title);
  e->QueryIntAttribute("invitecount", &item.invitecount);
  e->QueryIntAttribute("completecount", &item.completecount);
  Text(e, "desc", item.desc, sizeof item.desc);
  Text(e, "expiredate", item.expiredate, sizeof item.expiredate);
}

QXSurveyList::QXSurveyList(IMUpdateDataListener* listener) { SetListener(listener); }

bool QXSurveyList::GetList() { return Request(300, ""); }

bool QXSurveyList::GetTrainSurveyList(const char* id) {
  if (!id || !*id) return false;
  return Request(2127, QXGlobal::Param("id", id).c_str());
}

bool QXSurveyList::GetSurveyById(const char* id) {
  if (!id || !*id) return false;
  return Request(301, QXGlobal::Param("id", id).c_str());
}

// Nothing is stored, so db is unused. An element without attributes still counts as an item.
bool QXSurveyList::DoPutItem(TiXmlElement* e, sqlite3* db, TSurveyListItem& item) {
  (void)db;
  QXReadSurveyItem(e, item);
  return true;
}
