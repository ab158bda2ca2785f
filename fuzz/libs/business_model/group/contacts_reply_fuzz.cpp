// The people replies after the session's checks: a directory search (410), a person by JID
// (401) and a room's members (802, stored and linked, then read back offline).
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/group/qxcontacts.h"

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

bool Known(int r) { return r == 0 || r == 1 || r == 4 || r == 7 || r == 8 || r == -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;

  // Offline, each request answers at once and leaves its command current, so the reply below
  // is read as that command's; every answer of the reply is exactly one more report.
  Finish finish;
  QXContacts contacts(&finish);
  contacts.Search("fuzz");
  int before = finish.calls;
  contacts.OnSessionCmd(410, 0, &doc);
  if (finish.calls != before + 1 || !Known(finish.last)) __builtin_trap();
  contacts.RequestByJid("fuzz@example");
  before = finish.calls;
  contacts.OnSessionCmd(401, 0, &doc);
  if (finish.calls != before + 1 || !Known(finish.last)) __builtin_trap();
  contacts.RequestOccupantsList("room");
  before = finish.calls;
  contacts.OnSessionCmd(802, 0, &doc);
  if (finish.calls != before + 1 || !Known(finish.last)) __builtin_trap();
  for (int i = 0; i < contacts.GetItemCount(); ++i) {
    TContactsItem item;
    if (!contacts.GetItem(i, item)) __builtin_trap();
    contacts.addRecentContact(item);
  }
  contacts.getRecentContacts();
  return 0;
}
