// The practice list record's reader.
#include "libs/business_model/assessment/qxexerciselist.h"

#include <tinyxml.h>

namespace {

void Text(const TiXmlElement* e, const char* name, std::string& field) {
  if (const char* v = e->Attribute(name)) field = v;
}

void Int(const TiXmlElement* e, const char* name, int32_t& field) {
  int v = 0;
  if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS) field = v;
}

}  // namespace

TExerciseListItem& TExerciseListItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  Text(e, "id", id);
  Text(e, "title", title);
  Int(e, "questioncount", questioncount);
  Int(e, "uncompletecount", uncompletecount);
  Text(e, "desc", desc);
  Text(e, "category", category);
  Int(e, "usercompletecount", usercompletecount);
  Text(e, "pubdate", pubdate);
  return *this;
}
