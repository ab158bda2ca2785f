// A content reply as the learning server sends it: the session's checks, then the parsed
// reply handed to each content handler waiting for its command (a category page, an item by
// id, a special topic, a course with its coursewares, a rating) with a signed-in user's
// database behind them, then everything read back the way the screens read it.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"

namespace {

// Copies every record out as the screens do, each into a record of its reported kind.
void ReadAll(QXContenthandler& h) {
  for (int i = 0; i < h.GetItemCount(); ++i) {
    TClassItem course;
    TCoursewareItem ware;
    TBrowserItem* out = h.GetItemModel(i) == 0 ? static_cast<TBrowserItem*>(&course) : &ware;
    if (!h.GetItem(i, out)) __builtin_trap();  // in range, so there
    if (out->title[sizeof out->title - 1] != '\0') __builtin_trap();
  }
  for (int i = 0; i < h.GetHeadItemCount(); ++i) {
    TClassItem course;
    TCoursewareItem ware;
    TBrowserItem* out = h.GetHeadItemModel(i) == 0 ? static_cast<TBrowserItem*>(&course) : &ware;
    if (!h.GetHeadItem(i, out)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;
  const unsigned int replyNo = static_cast<unsigned int>(no);

  QXBrowser list(nullptr);
  list.Request("course", "21");
  list.OnSessionCmd(210, 0, &doc);
  ReadAll(list);
  list.OnSessionCmd(replyNo, 0, &doc);
  ReadAll(list);

  QXBrowser byId(nullptr);
  byId.OnSessionCmd(217, 0, &doc);
  ReadAll(byId);

  QXSpecialTopic topic(nullptr);
  topic.GetSpecialTopic("st");
  topic.OnSessionCmd(211, 0, &doc);
  ReadAll(topic);

  QXCourseInfo course;
  course.RequestCourseAndClass("c1");
  course.OnSessionCmd(215, 0, &doc);
  QXCourseInfo copy(course);
  if (copy.CoursewareCount() != course.CoursewareCount()) __builtin_trap();
  for (int i = 0; i < course.CoursewareCount(); ++i) {
    TCoursewareItem ware;
    if (!course.GetCourseware(i, ware)) __builtin_trap();
  }

  TClassItem record;
  record.OnSessionCmd(replyNo, 0, &doc);
  if (TiXmlElement* root = doc.RootElement()) {
    for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      record = static_cast<const TiXmlElement*>(e);
      TCoursewareItem ware;
      ware = static_cast<const TiXmlElement*>(e);
    }
  }
  return 0;
}
