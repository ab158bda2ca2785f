// A log-in reply comes from the network: its addresses become the base of every later request
// and its user name a folder, so each is checked before the settings take it.
#include "libs/business_model/account/qxloginreply.h"

#include <strings.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

namespace QXLoginReply {
namespace {

// Turns a log-in or SMS-code reply into settings and result codes. The account step copies the
// fields it finds in the root element into the settings, passing addresses and the user name
// through their checks first, so a value that fails its check leaves the earlier setting in place.
// The enterprise step fills a record and an image list supplied by the caller and touches no
// settings. The mapping functions keep no state and reduce server errno values and session codes
// to the results a listener is given.
const char* Attr(const TiXmlElement* e, const char* name) { return e ? e->Attribute(name) : nullptr; }

}  // namespace

bool IsWebAddress(const char* text) {
  if (!text) return false;
  size_t skip = 0;
  if (strncasecmp(text, "http://", 7) == 0) skip = 7;
  else if (strncasecmp(text, "https://", 8) == 0) skip = 8;
  else return false;
  const char* host = text + skip;
  if (*host == '\0' || *host == '/' || *host == '?' || *host == '#' || *host == ':') return false;
  // The scan covers the path and query as well as the host, so blanks and non-ASCII characters
  // pass only when percent-encoded.
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c >= 0x7F || c == '\\') return false;
  }
  return true;
}

bool IsAcceptableUserName(const char* name) {
  if (!name || !*name) return false;
  size_t n = std::strlen(name);
  // The limit counts bytes, not characters: a three-byte UTF-8 character uses three of them.
  if (n > QXSettings::kMaxAccountBytes || !IsValidUtf8(name, n)) return false;
  for (size_t i = 0; i < n; ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and fail the control-byte
    // test, refusing non-ASCII names.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

int ApplyAccount(const TiXmlElement* root) {
  QXSettings* settings = QXSettings::GetInstance();
  int hasNewVersion = 0;
  if (const char* v = Attr(root, "xmpppwd")) settings->SetXMPPPwd(v);
  if (const char* v = Attr(root, "xmpphost")) settings->SetXMPPHostname(v);
  // Has to follow xmpphost, because the domain is read back from the settings; a reply without
  // xmpphost uses the host already set there.
  if (const char* v = Attr(root, "xmppid")) {
    // The JID's domain is the host without its port ("127.0.0.1:1" serves "127.0.0.1"),
    // and the id is kept whole however long it is.
    std::string domain = settings->GetXMPPHostname();
    size_t colon = domain.rfind(':');
    if (colon != std::string::npos && domain.find(']') == std::string::npos)
      domain.erase(colon);
    settings->SetXMPPJid((std::string(v) + "@" + domain).c_str());
  }
  if (const char* v = Attr(root, "xmppmanager")) settings->SetXMPPManager(v);
  if (const char* v = Attr(root, "cer")) {
    settings->setCer(v);
    settings->Save();
  }
  if (const char* v = Attr(root, "username")) {
    if (IsAcceptableUserName(v) && settings->SetUserName(v))
      settings->Save();
    else
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "login reply: user name refused");
  }
  if (const TiXmlElement* live = root ? root->FirstChildElement("liveupdate") : nullptr) {
    int flag = 0;
    const char* url = live->Attribute("url");
    if (live->QueryIntAttribute("flag", &flag) == TIXML_SUCCESS && flag == 1 && url) {
      if (IsWebAddress(url)) {
        QXGlobal::TheOne()->SetUpdateUrl(QXString(url));
        // Set only after the address is accepted, so a caller that sees 1 also has an update
        // address to open.
        hasNewVersion = 1;
      } else {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "login reply: update address refused");
      }
    }
  }
  if (const TiXmlElement* server = root ? root->FirstChildElement("server") : nullptr) {
    if (const char* url = server->Attribute("url")) {
      if (IsWebAddress(url)) {
        settings->SetServerUrl(url);
        settings->Save();
      } else {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "login reply: server address refused");
      }
    }
  }
  return hasNewVersion;
}

void ReadEnterprise(const TiXmlElement* element, QXEnterpriseInfo* info, std::vector<TADImages>* images) {
  // Clearing comes before the null test, so a missing element also leaves no images of an earlier
  // reply in the list.
  images->clear();
  if (!element) return;
  if (const char* v = element->Attribute("id")) utf8ncpy(info->id, v, sizeof info->id - 1);
  if (const char* v = element->Attribute("title")) utf8ncpy(info->title, v, sizeof info->title - 1);
  if (const char* v = element->Attribute("slogan")) utf8ncpy(info->slogan, v, sizeof info->slogan - 1);
  const TiXmlElement* child = element->FirstChildElement();
  if (!child) {
    TADImages empty;
    std::memset(&empty, 0, sizeof empty);
    images->push_back(empty);
    return;
  }
  // Only the first child escapes the name filter: children a, images, b, images give three
  // entries, and b is skipped. A child without "url" still adds an entry, with an empty address.
  for (; child; child = child->NextSiblingElement("images")) {
    TADImages image;
    std::memset(&image, 0, sizeof image);
    const char* url = child->Attribute("url");
    utf8ncpy(image.url, url ? url : "", sizeof image.url - 1);
    images->push_back(image);
  }
}

// Values without a case of their own, such as -4, become -1, and the log line is then the only
// place that keeps the original number.
int MapLoginErrno(int value) {
  switch (value) {
    case 0: return 0;
    case -10: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "wrong user name or password"); return -10;
    case -12: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "user was Logon"); return -12;
    case -13: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "user was Disabled"); return -13;
    case -3: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "version error"); return -3;
    case -16: return -16;
    case 32: return -5;
    case 33: return -6;
    default: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "server return xml errorno %d", value); return -1;
  }
}

// Meant for failed codes only, since 0 would also come out as 2. Negative codes arrive as
// unsigned, so 4294967286 is cast back to -10.
int MapSessionCode(unsigned int code) {
  if (code == 711) return 1;
  if (static_cast<int>(code) == -10) return -10;
  return 2;
}

// The value counts only when the attribute was there; otherwise a caller's initial 0 could pass
// for success.
int MapSmsErrno(bool hasErrno, int value) {
  if (!hasErrno) return -1;
  switch (value) {
    case 0: return 0;
    case -10: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "wrong user name or password"); return -10;
    case -12: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "user was Logon"); return -12;
    case -13: QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "user was Disabled"); return -13;
    case 30: return -17;
    case 31: return -18;
    case 34: return -28;
    default: return -1;
  }
}

}  // namespace QXLoginReply
