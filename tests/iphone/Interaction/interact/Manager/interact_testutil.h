// Shared by the IM tab's tests: a signed-in user with an empty chat store, the system account
// known, virtual time, the phone screen, and the lists' day texts pinned to Beijing on Monday
// 2026-12-14 10:00 so pictures and texts do not follow the calendar.
#pragma once
#include <ctime>
#include <string>

#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/interact/Manager/QXInteractCell.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"

namespace qx::interact::test {

// Gives the IM tab's tests a common start: SetUp() resets the shared settings, application and
// screen, signs a user in and pins the clock of the lists' date texts, and TearDown() undoes what
// would leak into the next test. The helpers insert records into the store's context and hand them
// back for further changes; Save() then commits them together.
constexpr int kBeijing = 8 * 3600;
constexpr const char* kSystem = "admin@localhost";
constexpr const char* kMe = "alice@localhost";

/// Seconds since 1970 of a wall-clock time in Beijing.
inline double At(int y, int mo, int d, int h, int mi) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<double>(timegm(&tm) - kBeijing);
}
inline double Now() { return At(2026, 12, 14, 10, 0); }

class InteractTest : public qx::chatstore::test::ChatStoreTest {
 protected:
  // The order matters: the settings are reset before the accounts are written, or the reset would
  // wipe them.
  void SetUp() override {
    ChatStoreTest::SetUp();
    UseVirtualTime();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Device::reset();
    SignIn("alice");
    QXSettings::GetInstance()->SetXMPPJid(kMe);
    QXSettings::GetInstance()->SetXMPPManager(kSystem);
    QXInteractCell::dateFormatter() = qx::DateFormatter(qx::TimeZone::FixedOffset(kBeijing));
    // Set after the assignment above, which replaces the whole formatter and with it any clock set
    // earlier.
    QXInteractCell::dateFormatter().setNow([] { return static_cast<int64_t>(Now()); });
  }
  void TearDown() override {
    qx::ui::ModalChoiceView::dismissAll();
    qx::ui::Application::shared().reset();
    // The formatter is shared by all cells, so the pinned clock has to be taken out again.
    QXInteractCell::dateFormatter() = qx::DateFormatter();
    QXSettings::GetInstance()->ResetForTesting();
    ChatStoreTest::TearDown();
  }

  // A one-to-one conversation, marked by flag 0. It is not committed until Save().
  QXDialogueItem* Dialogue(const std::string& jid, const std::string& name, double when,
                           const std::string& last, int unread = 0, const std::string& draft = "") {
    auto* d = Ctx()->Insert<QXDialogueItem>();
    d->setFlag(0);
    d->setFromJID(jid);
    d->setFromName(name);
    d->setSendTime(when);
    d->setLastMessage(last);
    d->setUnread(unread);
    d->setDraft(draft);
    return d;
  }
  // Flag 1 marks a group: the JID goes into roomJID, while fromJID is the signed-in user.
  QXDialogueItem* RoomDialogue(const std::string& room, const std::string& name, double when,
                               const std::string& last, const std::string& password = "") {
    auto* d = Ctx()->Insert<QXDialogueItem>();
    d->setFlag(1);
    d->setFromJID(kMe);
    d->setRoomJID(room);
    d->setRoomID(room.substr(0, room.find('@')));
    d->setRoomName(name);
    d->setPassword(password);
    d->setSendTime(when);
    d->setLastMessage(last);
    return d;
  }
  QXGroupItem* Room(const std::string& jid, const std::string& name) {
    auto* g = Ctx()->Insert<QXGroupItem>();
    g->setRoomJID(jid);
    g->setRoomID(jid.substr(0, jid.find('@')));
    g->setRoomName(name);
    return g;
  }
  // A failed assertion leaves this helper, not the calling test, which runs on but is marked as
  // failed.
  void Save() {
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
};

}  // namespace qx::interact::test
