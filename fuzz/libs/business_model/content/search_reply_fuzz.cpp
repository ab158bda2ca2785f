// The replies of the home tab and the search screens (recommendations, search results, hot
// keys, course keys) after the session's checks, handed to each handler and read back the
// way the screens read them.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/content/qxrecommend.h"
#include "libs/business_model/content/qxsearch.h"

// Gives the same parsed reply to every handler under that handler's own command, whatever number
// the reply itself carries, so each one also meets replies meant for another. The count and item
// getters must then agree: an index below the count has to yield an item.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;

  QXRecommend recommend;
  recommend.OnSessionCmd(201, 0, &doc);
  int entries = 0;
  for (int i = 0; i < recommend.GetItemCount(); ++i) {
    TRootItem group;
    TRootItem* g = &group;
    if (!recommend.GetItem(i, g)) __builtin_trap();
    for (int j = 0; j < group.GetItemCount(); ++j) {
      TRecommendItem e;
      if (!group.GetItem(j, e)) __builtin_trap();
      ++entries;
    }
    if (group.GetItemCount() == 0) __builtin_trap();  // a group exists for its first entry
  }
  // Course entries are counted among the groups, so there can't be more of them than groups.
  if (recommend.GetCourseItemCount() > recommend.GetItemCount()) __builtin_trap();
  (void)recommend.GetSurveyItemCount();
  (void)recommend.GetExamItemCount();
  (void)recommend.GetNewsItemIndex(1);

  // One instance serves all inputs, so a reply may land on the keys of an earlier one.
  QXSearchHotKey* hot = QXSearchHotKey::GetInstance();
  hot->OnSessionCmd(221, 0, &doc);
  for (int i = 0; i < hot->GetNewsHotKeyItemCount(); ++i)
    if (!hot->GetNewsHotKeyItem(i)) __builtin_trap();
  for (int i = 0; i < hot->GetQaHotKeyItemCount(); ++i)
    if (!hot->GetQaHotKeyItem(i)) __builtin_trap();

  QXSearchCourse keys;
  // The request comes first, so the handler has asked for keys when the reply arrives.
  keys.GetCourseKey();
  keys.OnSessionCmd(222, 0, &doc);
  for (int i = 0; i < keys.GetItemCount(); ++i) {
    QXcourseSeachitem k;
    if (!keys.GetItem(i, k)) __builtin_trap();
    // Both texts must end inside their fixed arrays.
    if (k.title[sizeof k.title - 1] != '\0' || k.id[sizeof k.id - 1] != '\0') __builtin_trap();
  }

  QXSearch search(nullptr);
  search.Search("course", "fuzz");
  search.OnSessionCmd(220, 0, &doc);
  for (int i = 0; i < search.GetItemCount(); ++i) {
    TClassItem course;
    TCoursewareItem ware;
    // GetItem fills the record through a base pointer, so the object behind it must be of the kind
    // the index reports: model 0 gets a course, any other a courseware. The cast gives both
    // branches one pointer type.
    TBrowserItem* out = search.GetItemModel(i) == 0 ? static_cast<TBrowserItem*>(&course) : &ware;
    if (!search.GetItem(i, out)) __builtin_trap();
  }
  return 0;
}
