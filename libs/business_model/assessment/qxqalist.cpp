// The question-and-answer record's reader.
#include "libs/business_model/assessment/qxqalist.h"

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

TQAItem& TQAItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  Text(e, "id", id);
  Text(e, "question", question);
  Text(e, "questioner_username", questioner_username);
  Text(e, "questioner_fullname", questioner_fullname);
  if (questioner_fullname.empty()) questioner_fullname = questioner_username;
  Text(e, "questioner_icon", questioner_icon);
  Text(e, "pubdate", pubdate);
  Text(e, "categorytitle", categorytitle);
  Text(e, "categoryid", categoryid);
  Int(e, "vc", vc);
  Int(e, "pv", pv);
  Int(e, "answercount", answercount);
  Int(e, "value", value);
  Int(e, "attention", attention);
  int resolved = isresolved;
  if (e->QueryIntAttribute("isresolved", &resolved) == TIXML_SUCCESS)
    isresolved = static_cast<int8_t>(resolved);
  if (const TiXmlElement* pic = e->FirstChildElement("pic")) {
    Text(pic, "url", pic_url);
    Text(pic, "thumburl", thumburl);
  }
  return *this;
}
