// QXQACategory: the process-wide Q&A category tree (command 222, "flag=qa"), fetched once per
// log-in and shared by the Q&A screens; the log-in forgets it (ClearTree).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// One category; children are held by value, so a copy keeps its whole subtree after the
/// tree it came from is cleared.
struct QXQACategoryItem {
  virtual ~QXQACategoryItem() = default;
  int ChildItemCount() const { return static_cast<int>(children.size()); }
  /// Null outside 0 .. count - 1. Valid until the tree is replaced or cleared.
  const QXQACategoryItem* GetChildItem(int i) const;

  char id[64] = {};
  char title[100] = {};
  int32_t questioncount = 0;
  std::vector<QXQACategoryItem> children;
};

/// Main thread; lives for the process. UpdateData's result reaches the listener set last:
/// 0 with categories, 4 an empty tree, 7 a reply without a whole errno or to another command,
/// -1 a server error, 1 no network, 2 other transport failures (offline included, before
/// UpdateData returns). Only a reply that parsed as a success marks the tree loaded.
class QXQACategory : public IMNotifySession {
 public:
  static constexpr int kMaxDepth = 32;  // items nested deeper are not read

  static QXQACategory* GetInstance();

  void SetListener(IMUpdateDataListener* listener) { m_pListener = listener; }
  void SetUserData(void* userData) { m_pUserData = userData; }
  /// False while the request runs. Once loaded, answers 0 at once from memory and returns
  /// false; otherwise sends the request and returns true.
  bool UpdateData();
  /// The running request's reply never reaches a listener.
  void CancelUpdate();
  /// Forgets the tree and its loaded mark; a reply still in flight is not kept.
  void ClearTree();
  bool IsTreeLoaded() const { return m_bLoaded; }
  bool IsRunning() const { return m_pSession && m_pSession->IsRunning(); }
  int TopItemCount() const { return static_cast<int>(m_top.size()); }
  const QXQACategoryItem* GetTopItem(int i) const;

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 private:
  QXQACategory() = default;

  void* m_pUserData = nullptr;
  std::vector<QXQACategoryItem> m_top;
  IMUpdateDataListener* m_pListener = nullptr;
  bool m_bLoaded = false;
  bool m_bStale = false;  // ClearTree came while the request ran
  std::unique_ptr<QXSession> m_pSession;
};
