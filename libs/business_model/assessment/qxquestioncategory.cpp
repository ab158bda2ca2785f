// The wrong-question category tree: a category without wrong answers hides its subtree.
#include "libs/business_model/assessment/qxquestioncategory.h"

#include <tinyxml.h>

#include "libs/business_model/assessment/qxcategorytree.h"

// Sends command 700 and turns the reply into a tree of categories held by value in m_top. Update
// sends through one reused session, and OnSessionCmd checks the transport code, then the reply's
// root, and then builds the tree. The getters return pointers into that tree, or null for an index
// outside it.
const QXQuestionCategoryItem* QXQuestionCategoryItem::GetChildItem(int i) const {
  return i >= 0 && i < ChildItemCount() ? &children[i] : nullptr;
}

QXQuestionCategory::QXQuestionCategory(IMUpdateDataListener* listener) : m_pListener(listener) {}

QXQuestionCategory::~QXQuestionCategory() {
  m_pListener = nullptr;
  m_pSession.reset();
}

bool QXQuestionCategory::Update() {
  if (!m_pSession) m_pSession.reset(new QXSession(this));
  if (m_pSession->IsRunning()) return false;
  m_pSession->Command(700, QXString(""));
  return true;
}

const QXQuestionCategoryItem* QXQuestionCategory::GetTopItem(int i) const {
  return i >= 0 && i < TopItemCount() ? &m_top[i] : nullptr;
}

void QXQuestionCategory::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (code != 0) {
    result = code == SESSION_OFFLINE ? RESULT_OFFLINE
             : code == SESSION_NO_NETWORK ? RESULT_NO_NETWORK : RESULT_TIMEOUT;
  } else if (!root) {
    result = RESULT_OTHER_COMMAND;
  } else {
    result = qx_category::CheckRoot(root, 700);
    if (result == 0) {
      // Built apart and swapped in when complete, so a failed reply leaves m_top as it was. The
      // old tree is freed at the end of this block, before the listener is called, so its handler
      // has to fetch item pointers anew.
      std::vector<QXQuestionCategoryItem> top;
      qx_category::ReadTree(
          root, top, 1, kMaxDepth,
          [](const TiXmlElement* e, QXQuestionCategoryItem& n) {
            n.questioncount = qx_category::ReadCount(e, "questioncount");
            n.uncompletecount = qx_category::ReadCount(e, "uncompletecount");
            n.wrongcount = qx_category::ReadCount(e, "wrongcount");
          },
          [](const QXQuestionCategoryItem& n) { return n.wrongcount >= 1; });
      m_top.swap(top);
      result = m_top.empty() ? RESULT_EMPTY : RESULT_OK;
    }
  }
  if (m_pListener) m_pListener->OnUpdateDataFinish(m_pUserData, result);
}
