// The room replies after the session's checks: a room record's details (written to and read
// back from "groups"), the result of its other requests, and the room lists.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/group/qxgroup.h"

namespace {

struct Finish : IMUpdateDataListener {
  int calls = 0;
  int last = 0;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override {
    ++calls;
    last = r;
  }
};

bool Known(int r) {
  return r == 0 || r == 4 || r == 7 || r == -1 || r == -14 || r == -26;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;

  Finish finish;
  TGroupInfoItem room;
  room.SetListener(&finish);
  room.OnSessionCmd(801, 0, &doc);
  if (finish.calls != 1 || !Known(finish.last)) __builtin_trap();
  TGroupInfoItem copy(room);
  if (copy.id != room.id || copy.isOccupant != room.isOccupant) __builtin_trap();
  (void)QXJoinTypeText(room.JoinType);
  (void)TGroupInfoItem::GroupManagementForm(6, room.id, room.name.c_str(), room.desc.c_str());

  // Offline, each list request is answered at once and leaves its command current, so the
  // reply below is read as that command's.
  QXGroup mine;
  mine.SetListener(&finish);
  mine.RequestMyGroup();
  mine.OnSessionCmd(800, 0, &doc);
  QXGroup found;
  found.SetListener(&finish);
  found.SearchGroup("fuzz");
  found.OnSessionCmd(820, 0, &doc);
  for (QXGroup* list : {&mine, &found}) {
    for (int i = 0; i < list->GetItemCount(); ++i) {
      TGroupInfoItem r;
      if (!list->GetItem(i, r)) __builtin_trap();
    }
  }
  return 0;
}
