// QXCustomerList: the enterprises (customers) the client can sign in to, from the centre
// server (command 9), and the storing of the user's choice of enterprise and learning server.
#pragma once
#include <memory>

#include "libs/business_model/qxsession.h"
#include "libs/tools/qxlist.h"

class IMUpdateDataListener;

/// One enterprise of the list (plain record, copied byte for byte; all zero when new).
struct TCustomerListItem {
  char id[100];
  char name[100];
  char server[100];  // the enterprise's learning server
  char selected;     // always 0: screens decide the selected row themselves
};

/// Main thread. Every GetList ends with exactly one OnUpdateDataFinish: 0 with at least one
/// enterprise; 4 for a well-formed reply listing none; 1 no connection, 2 time-out, 8 offline;
/// -1 for a server error, a reply that is not an enterprise list, or any other failure.
/// Destroying the object cancels a request in flight without an answer.
class QXCustomerList final : public IMNotifySession {
 public:
  /// listener is borrowed and must outlive this object's requests.
  explicit QXCustomerList(IMUpdateDataListener* listener);
  ~QXCustomerList();
  QXCustomerList(const QXCustomerList&) = delete;
  QXCustomerList& operator=(const QXCustomerList&) = delete;

  void SetUserData(void* userData) { m_userData = userData; }
  /// Empties the list and asks for it again.
  void GetList();
  int GetItemCount() const { return m_items.size(); }
  /// False (item untouched) for an index outside the list.
  bool GetItem(int index, TCustomerListItem& item) const;
  /// Stores the choice: the enterprise id (kept in memory) and, when given, the learning
  /// server's address, saved at once. False when the address is not an http(s) address; then
  /// nothing at all changes.
  bool SetServerUrl(const char* enterpriseId, const char* serverUrl);

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 private:
  static constexpr unsigned int kCommand = 9;
  int ReadReply(TiXmlDocument* doc);

  IMUpdateDataListener* m_listener;
  void* m_userData = nullptr;
  std::unique_ptr<QXSession> m_session;
  QXList<TCustomerListItem> m_items;
};
