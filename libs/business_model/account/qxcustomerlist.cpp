// Every ending of a request maps to one result, so the enterprise screen never waits on a
// reply that went nowhere and never mistakes a failure for an empty list.
#include "libs/business_model/account/qxcustomerlist.h"

#include <tinyxml.h>

#include <cstring>

#include "libs/business_model/account/qxloginreply.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

// Fetches the enterprise list over a session created at the first request, keeps the parsed rows
// in m_items and writes the user's choice to the shared settings. GetList empties the rows and
// sends the command; the answer arrives in OnSessionCmd, which turns either the transport code or,
// through ReadReply, the body into one result. The rows are in place before the listener is
// called, so it can read them with GetItem from inside that call.
QXCustomerList::QXCustomerList(IMUpdateDataListener* listener) : m_listener(listener) {}

QXCustomerList::~QXCustomerList() {
  m_items.clear();
  if (m_session) m_session->Cancel();
}

void QXCustomerList::GetList() {
  // ReadReply appends to m_items, so without this a second request would list the enterprises
  // twice.
  m_items.clear();
  if (!m_session) m_session = std::make_unique<QXSession>(this);
  m_session->Command(kCommand, QXString(""));
}

bool QXCustomerList::GetItem(int index, TCustomerListItem& item) const {
  if (index < 0 || index >= m_items.size()) return false;
  item = m_items.at(index);
  return true;
}

bool QXCustomerList::SetServerUrl(const char* enterpriseId, const char* serverUrl) {
  if (serverUrl && !QXLoginReply::IsWebAddress(serverUrl)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "QXCustomerList: server address refused");
    return false;
  }
  QXSettings* settings = QXSettings::GetInstance();
  if (enterpriseId) settings->SetCustomer(enterpriseId);
  if (serverUrl) {
    // Server selection is 0 while the address is written and saved, and 1 afterwards, whatever it
    // was before. A null serverUrl skips this block, Save included.
    settings->SetSelServer(0);
    settings->SetServerUrl(serverUrl);
    settings->Save();
    settings->SetSelServer(1);
  }
  return true;
}

int QXCustomerList::ReadReply(TiXmlDocument* doc) {
  const TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (!root) return -1;
  int no = 0, err = 0;
  if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) return -1;
  if (err != 0) {
    if (err == -21) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "MERS_NOTRETURN");
    return -1;
  }
  if (root->QueryIntAttribute("no", &no) != TIXML_SUCCESS || no != static_cast<int>(kCommand)) return -1;
  for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement("item")) {
    TCustomerListItem item;
    // Zeroing also sets selected to 0. Each copy below is limited to 99 for a 100-byte field,
    // which leaves the last byte for the terminator.
    std::memset(&item, 0, sizeof item);
    if (const char* v = e->Attribute("id")) utf8ncpy(item.id, v, sizeof item.id - 1);
    if (const char* v = e->Attribute("name")) utf8ncpy(item.name, v, sizeof item.name - 1);
    if (const char* v = e->Attribute("server")) utf8ncpy(item.server, v, sizeof item.server - 1);
    m_items.append(item);
  }
  return m_items.isEmpty() ? 4 : 0;
}

void QXCustomerList::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  int result;
  if (code != 0) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "QXCustomerListUI OnSessionCmd not ok");
    result = code == SESSION_NO_NETWORK ? 1 : code == SESSION_TIMEOUT ? 2 : code == SESSION_OFFLINE ? 8 : -1;
  } else {
    result = ReadReply(doc);
  }
  if (m_listener) m_listener->OnUpdateDataFinish(m_userData, result);
}
