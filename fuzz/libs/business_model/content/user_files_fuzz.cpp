// The user's own XML files as a later start finds them (written by an older version, or
// damaged): the recent search keys "recentkey.xml", read by the search screen and rewritten
// with each search, and "subscription.xml", applied to the category tree of a reply. The first
// byte picks the file, the rest is its content. Promises: a readable key file takes a new key
// first and reads again; one that cannot be read is left as it was; the subscription file
// hides only columns that may be hidden and never changes the tree's shape.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/content/qxsearch.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/dataroot.h"

namespace {

const char kKey[] = "fuzz key";

// Nodes below item (and the hidden ones among them that may not be hidden).
void Walk(const QXCategoryItem* item, int depth, int* nodes, int* wrong) {
  if (depth > QXCategory::kMaxDepth + 1) return;
  for (int i = 0; i < item->AllChildItemCount(); ++i) {
    const QXCategoryItem* c = item->GetAllChildItem(i);
    if (!c) continue;
    ++*nodes;
    if (c->GetSubscription() == 0 && !c->m_enableSubscription) ++*wrong;
    Walk(c, depth + 1, nodes, wrong);
  }
}

// The tree of the category reply fixture with the current subscription file applied.
int CategoryTree(const TiXmlDocument& reply, int* wrong) {
  QXCategory* category = QXCategory::GetInstance();
  category->ResetForTesting();
  category->UpdateData();
  TiXmlDocument copy(reply);
  category->OnSessionCmd(QXCategory::kCommand, 0, &copy);
  int nodes = 0;
  *wrong = 0;
  for (int i = 0; i < category->TopItemCount(); ++i) {
    const QXCategoryItem* top = category->GetTopItem(i);
    if (!top) continue;
    ++nodes;
    if (top->GetSubscription() == 0 && !top->m_enableSubscription) ++*wrong;
    Walk(top, 1, &nodes, wrong);
  }
  return nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TiXmlDocument reply;
  static int plainNodes = 0;
  static const std::string userDir = [] {
    qx::SetDataRoot(qx::fuzz::TempDir());
    QXGlobal::TheOne()->SetOffline(1);  // the user's folder is known; nothing is sent
    QXSettings* settings = QXSettings::GetInstance();
    settings->SetCustomer("demo");
    settings->SetUserName("alice");
    std::string text = qx::fuzz::ReadFile(QX_SOURCE_DIR "/tests/fixtures/server/200.levels.xml");
    if (!qx::ParseXml(&reply, text.c_str())) __builtin_trap();
    std::string dir = QXGlobal::TheOne()->GetUserDir().Utf8();
    qx::fuzz::Remove(dir + "subscription.xml");
    int wrong = 0;
    plainNodes = CategoryTree(reply, &wrong);
    if (plainNodes == 0) __builtin_trap();
    return dir;
  }();
  if (size < 1) return 0;
  const bool keys = (data[0] & 1) == 0;
  const std::string path = userDir + (keys ? QXSearch::kRecentKeyFile : "subscription.xml");
  qx::fuzz::WriteFile(path, data + 1, size - 1);

  if (keys) {
    QXSearch search(nullptr);  // reads the file as the search screen opens
    if (search.GetRecentKeyCount() > QXSearch::kMaxRecentKeys) __builtin_trap();
    const bool readable = search.LoadKey();
    search.SaveKey(kKey);
    if (readable) {
      if (!search.LoadKey() || search.GetRecentKeyCount() < 1 ||
          search.GetRecentKeyCount() > QXSearch::kMaxRecentKeys ||
          std::string(search.GetRecentKeyItem(0)) != kKey)
        __builtin_trap();
    } else if (qx::fuzz::ReadFile(path) != std::string(reinterpret_cast<const char*>(data + 1), size - 1)) {
      __builtin_trap();  // a file that cannot be read is left alone
    }
  } else {
    int wrong = 0;
    if (CategoryTree(reply, &wrong) != plainNodes || wrong != 0) __builtin_trap();
  }
  qx::fuzz::Remove(path);
  return 0;
}
