// QXQuestionCategory: the wrong-question review's category tree (command 700), holding only
// the categories in which the user has wrong answers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// One category; children are held by value, so a copy carries its whole subtree.
struct QXQuestionCategoryItem {
  virtual ~QXQuestionCategoryItem() = default;
  int ChildItemCount() const { return static_cast<int>(children.size()); }
  /// Null outside 0 .. count - 1. Valid until the tree is replaced.
  const QXQuestionCategoryItem* GetChildItem(int i) const;

  char id[64] = {};
  char title[100] = {};
  int32_t questioncount = 0;
  int32_t uncompletecount = 0;
  int32_t wrongcount = 0;
  std::vector<QXQuestionCategoryItem> children;
};

/// Main thread. One OnUpdateDataFinish per reply: 0 with categories kept, 4 none kept, 7 a
/// reply without a whole errno or to another command, -1 a server error, 1 no network, 8
/// offline (before Update returns), 2 other transport failures. A failure keeps the tree.
class QXQuestionCategory : public IMNotifySession {
 public:
  /// Items nested deeper than this are not read.
  static constexpr int kMaxDepth = 32;

  explicit QXQuestionCategory(IMUpdateDataListener* listener);
  virtual ~QXQuestionCategory();
  QXQuestionCategory(const QXQuestionCategory&) = delete;
  QXQuestionCategory& operator=(const QXQuestionCategory&) = delete;

  void SetUserData(void* userData) { m_pUserData = userData; }
  /// False, sending nothing, while a request runs.
  bool Update();
  int TopItemCount() const { return static_cast<int>(m_top.size()); }
  /// Null outside 0 .. count - 1. Valid until the tree is replaced.
  const QXQuestionCategoryItem* GetTopItem(int i) const;

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 private:
  void* m_pUserData = nullptr;
  std::vector<QXQuestionCategoryItem> m_top;
  IMUpdateDataListener* m_pListener;
  std::unique_ptr<QXSession> m_pSession;
};
