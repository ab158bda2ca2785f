// Search, hot keys and course keys. The recent-keys file is written beside and renamed into
// place, so a failed save never leaves half a file; keys are kept as typed and only their
// copies in a request are percent-encoded.
#include "libs/business_model/content/qxsearch.h"

#include <sys/stat.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"
#include "platform/foundation/fileio.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/fileio.h"

namespace {

const char kNewFile[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><recentkey/>";
constexpr size_t kMaxKeyFile = 1u << 20;  // twenty keys

// The file outlives versions and may be damaged: read with a cap and through the depth check,
// since deep nesting would overflow the stack in TinyXML's recursive parser. Only our own root
// is taken: another name (one the check refuses once it holds a key, say) would be rewritten
// into a file that no longer reads.
bool LoadKeyFile(const std::string& path, TiXmlDocument* doc) {
  std::string text;
  if (!qx::ReadWholeFile(path, &text, kMaxKeyFile) || !qx::ParseXml(doc, text.c_str())) return false;
  return doc->RootElement()->ValueStr() == "recentkey";
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// At most max bytes, never cutting a UTF-8 character.
std::string Cut(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace

// ---- QXSearch ----

QXSearch::QXSearch(IMUpdateDataListener* listener) {
  SetListener(listener, nullptr);
  LoadKey();
}

QXSearch::~QXSearch() = default;

std::string QXSearch::KeyFile() const { return QXGlobal::TheOne()->GetUserDir().Utf8() + kRecentKeyFile; }

bool QXSearch::SaveFile(TiXmlDocument& doc) const {
  // TinyXML's own SaveFile does not check the close that writes its last bytes: a full disk
  // would put a cut file, and with it every recent key, in place.
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return qx::WriteFileAtomically(KeyFile(), printer.CStr(), 0600);
}

bool QXSearch::LoadKey() {
  m_keys.clear();
  const std::string path = KeyFile();
  if (!Exists(path)) {
    TiXmlDocument doc;
    doc.Parse(kNewFile, nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error() && SaveFile(doc);
  }
  TiXmlDocument doc;
  if (!LoadKeyFile(path, &doc)) return false;
  if (TiXmlElement* root = doc.RootElement()) {
    for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      const char* key = e->Attribute("key");
      if (key && static_cast<int>(m_keys.size()) < kMaxRecentKeys) m_keys.push_back(key);
    }
  }
  return true;
}

void QXSearch::SaveKey(const char* key) {
  // A key that is no UTF-8 could not be written into a file that reads again.
  if (!key || !IsValidUtf8(key, std::strlen(key))) return;
  const std::string path = KeyFile();
  std::vector<std::string> keys{key};
  if (Exists(path)) {
    TiXmlDocument old;
    if (!LoadKeyFile(path, &old)) return;  // unreadable: left as it is
    const TiXmlElement* first = old.RootElement()->FirstChildElement("item");
    for (const TiXmlElement* e = first; e; e = e->NextSiblingElement("item")) {
      const char* k = e->Attribute("key");
      if (!k) continue;
      if (std::strcmp(k, key) == 0) {
        if (e == first) return;  // already the most recent
        continue;
      }
      if (static_cast<int>(keys.size()) < kMaxRecentKeys && IsValidUtf8(k, std::strlen(k))) keys.push_back(k);
    }
  }
  // Written afresh from the keys alone: whatever else the old file held (foreign nodes, say)
  // might not print back into text that reads.
  TiXmlDocument doc;
  doc.Parse(kNewFile, nullptr, TIXML_ENCODING_UTF8);
  TiXmlElement* root = doc.RootElement();
  if (!root) return;
  for (const std::string& k : keys) {
    TiXmlElement item("item");
    item.SetAttribute("key", k.c_str());
    root->InsertEndChild(item);
  }
  if (!SaveFile(doc)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "recent keys not saved");
    return;
  }
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (m_keys[i] == key) {
      m_keys.erase(m_keys.begin() + static_cast<long>(i));
      break;
    }
  }
  m_keys.insert(m_keys.begin(), key);
  if (static_cast<int>(m_keys.size()) > kMaxRecentKeys) m_keys.resize(kMaxRecentKeys);
}

const char* QXSearch::GetRecentKeyItem(int index) const {
  if (index < 0 || index >= static_cast<int>(m_keys.size())) return nullptr;
  return m_keys[static_cast<size_t>(index)].c_str();
}

bool QXSearch::Ask(const char* flag, const std::string& params) {
  // A table of its own per flag: the category lists of the flag keep theirs.
  SetTableName(("search_" + std::string(flag ? flag : "")).c_str());
  Clear();
  SetPaging(1);
  return Request(kCommand, params.c_str());
}

bool QXSearch::Search(const char* flag, const char* key) {
  if (!key) return false;
  SaveKey(key);
  return Ask(flag, QXGlobal::Param("flag", flag ? flag : "") + "&" + QXGlobal::Param("key", key));
}

bool QXSearch::CategorySearch(const char* flag, const char* categoryid, const char* title) {
  (void)title;  // shown by the screen, never sent
  if (!categoryid) return false;
  return Ask(flag, QXGlobal::Param("flag", flag ? flag : "") + "&" + QXGlobal::Param("categoryid", categoryid));
}

// ---- QXSearchHotKey ----

QXSearchHotKey* QXSearchHotKey::GetInstance() {
  static QXSearchHotKey* instance = new QXSearchHotKey();
  return instance;
}

QXSearchHotKey::~QXSearchHotKey() { Clear(); }

void QXSearchHotKey::Clear() {
  m_groups.clear();
  m_session.reset();
}

bool QXSearchHotKey::GetHotKey() {
  Clear();
  m_session.reset(new QXSession(this));
  m_session->Command(kCommand, QXString(""));
  return true;
}

const THotKey* QXSearchHotKey::Find(const char* type) const {
  if (!type) return nullptr;
  for (const THotKey& g : m_groups)
    if (g.type == type) return &g;
  return nullptr;
}

int QXSearchHotKey::GetItemCount(const char* type) const {
  const THotKey* g = Find(type);
  return g ? static_cast<int>(g->keys.size()) : 0;
}

const char* QXSearchHotKey::GetItem(const char* type, int index) const {
  const THotKey* g = Find(type);
  if (!g || index < 0 || index >= static_cast<int>(g->keys.size())) return nullptr;
  return g->keys[static_cast<size_t>(index)].c_str();
}

void QXSearchHotKey::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (code != 0 || !root) {
    result = code == SESSION_OFFLINE ? RESULT_OFFLINE : code == SESSION_NO_NETWORK ? RESULT_NO_NETWORK : RESULT_TIMEOUT;
  } else {
    int replyNo = 0, err = 0;
    if (root->QueryIntAttribute("no", &replyNo) != TIXML_SUCCESS) replyNo = 0;
    if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) {
      result = RESULT_OTHER_COMMAND;
    } else if (err != 0) {
      result = RESULT_FAILED;
    } else if (replyNo != kCommand) {
      result = RESULT_OTHER_COMMAND;
    } else {
      for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement("outline")) {
        const char* type = e->Attribute("type");
        if (!type) continue;
        THotKey group;
        group.type = Cut(type, kMaxType);
        for (TiXmlElement* item = e->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
          const char* text = item->GetText();
          if (text && *text) group.keys.push_back(text);  // an empty item names no key
        }
        m_groups.push_back(group);
      }
      result = m_groups.empty() ? RESULT_EMPTY : RESULT_OK;
    }
  }
  IMUpdateDataListener* listener = m_pListener;
  if (listener) listener->OnUpdateDataFinish(m_pUserData, result);
}

// ---- QXSearchCourse ----

QXSearchCourse::~QXSearchCourse() { Clear(); }

void QXSearchCourse::GetCourseKey() {
  Clear();
  SetPaging(0);
  if (!IsRunning()) Request(kCommand, "flag=course");
}

bool QXSearchCourse::DoPutItem(TiXmlElement* element, sqlite3* db, QXcourseSeachitem& item) {
  (void)db;
  if (!element) return true;
  qxcontent::CopyText(item.id, sizeof item.id, element->Attribute("id"));
  qxcontent::CopyText(item.title, sizeof item.title, element->Attribute("title"));
  qxcontent::CopyText(item.flag, sizeof item.flag, element->Attribute("flag"));
  return true;
}
