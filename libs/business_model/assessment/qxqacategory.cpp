// The Q&A category tree. The instance is never destroyed: screens may still hold it during
// process exit. The loaded mark follows a reply that parsed as a success, never an error, so
// one failure does not leave the screens an empty tree until the next log-in.
#include "libs/business_model/assessment/qxqacategory.h"

#include <tinyxml.h>

#include "libs/business_model/assessment/qxcategorytree.h"

const QXQACategoryItem* QXQACategoryItem::GetChildItem(int i) const {
  return i >= 0 && i < ChildItemCount() ? &children[i] : nullptr;
}

QXQACategory* QXQACategory::GetInstance() {
  static QXQACategory* instance = new QXQACategory();
  return instance;
}

bool QXQACategory::UpdateData() {
  if (IsRunning()) return false;
  if (m_bLoaded) {
    if (m_pListener) m_pListener->OnUpdateDataFinish(m_pUserData, RESULT_OK);
    return false;
  }
  if (!m_pSession) m_pSession.reset(new QXSession(this));
  m_bStale = false;
  m_pSession->Command(222, QXString("flag=qa"));
  return true;
}

void QXQACategory::CancelUpdate() {
  if (m_pSession) m_pSession->Cancel();
}

void QXQACategory::ClearTree() {
  m_bLoaded = false;
  m_top.clear();
  if (IsRunning()) m_bStale = true;
}

const QXQACategoryItem* QXQACategory::GetTopItem(int i) const {
  return i >= 0 && i < TopItemCount() ? &m_top[i] : nullptr;
}

void QXQACategory::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (code != 0) {
    result = code == SESSION_NO_NETWORK ? RESULT_NO_NETWORK : RESULT_TIMEOUT;
  } else if (!root) {
    result = RESULT_OTHER_COMMAND;
  } else {
    result = qx_category::CheckRoot(root, 222);
    // A reply asked for before the last log-in belongs to the previous account.
    if (result == 0 && !m_bStale) {
      if (root->FirstChild()) {
        std::vector<QXQACategoryItem> top;
        qx_category::ReadTree(
            root, top, 1, kMaxDepth,
            [](const TiXmlElement* e, QXQACategoryItem& n) {
              n.questioncount = qx_category::ReadCount(e, "questioncount");
            },
            [](const QXQACategoryItem&) { return true; });
        m_top.swap(top);
      }
      m_bLoaded = true;
    }
    if (result == 0) result = m_top.empty() ? RESULT_EMPTY : RESULT_OK;
  }
  m_bStale = false;
  if (m_pListener) m_pListener->OnUpdateDataFinish(m_pUserData, result);
}
