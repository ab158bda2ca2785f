// A reply body as the learning or centre server sends it: the session's own checks, then the
// parsed reply handed to the handlers that read it, each with the command it waits for, as
// the session hands it over after a transfer. No network: the handlers' requests are made
// while the client is offline, which leaves each waiting for its command's answer.
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/account/qxaccount.h"
#include "libs/business_model/account/qxcustomerlist.h"
#include "libs/business_model/account/qxloginreply.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/account/qxprofilestore.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsession.h"
#include "platform/foundation/dataroot.h"

constexpr unsigned int kProfileCommand = 600;  // what QXMyInfo::UpdateData sends

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    qx::SetDataRoot(qx::fuzz::TempDir());
    QXGlobal::TheOne()->SetOffline(1);
    return true;
  }();
  (void)ready;
  if (size > static_cast<size_t>(QXSession::kMaxBody)) return 0;  // refused before reading
  const std::string body(reinterpret_cast<const char*>(data), size);  // 0-terminated, as read
  TiXmlDocument doc;
  int no = 0, err = 0;
  unsigned int code = QXSession::CheckReply(body.c_str(), &doc, &no, &err);
  if (code != SESSION_OK) {
    if (code != SESSION_BAD_REPLY && code != SESSION_FAILED) __builtin_trap();
    return 0;
  }
  TiXmlElement* root = doc.RootElement();
  if (!root) __builtin_trap();  // a checked reply always has its root

  QXCategory* category = QXCategory::GetInstance();
  category->UpdateData();
  category->OnSessionCmd(QXCategory::kCommand, 0, &doc);
  for (int i = 0; i < category->TopItemCount(); ++i) category->GetTopItem(i);

  QXMyInfo* info = QXMyInfo::GetInstance();
  info->UpdateData();
  info->OnSessionCmd(kProfileCommand, 0, &doc);

  QXCustomerList customers(nullptr);
  customers.OnSessionCmd(static_cast<unsigned int>(no), 0, &doc);

  QXFeedback feedback(nullptr);
  feedback.OnSessionCmd(static_cast<unsigned int>(no), 0, &doc);
  QXRetrievePass retrieve(nullptr);
  retrieve.OnSessionCmd(static_cast<unsigned int>(no), 0, &doc);

  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (e->ValueStr() == "enterprise") {
      QXEnterpriseInfo enterprise;
      std::vector<TADImages> images;
      QXLoginReply::ReadEnterprise(e, &enterprise, &images);
    } else if (e->ValueStr() == "item") {
      QXProfile profile;
      QXProfileStore::ReadItem(e, &profile);
    }
  }
  return 0;
}
