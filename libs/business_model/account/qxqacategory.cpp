// The instance is never destroyed: screens may still hold it during process exit.
#include "libs/business_model/account/qxqacategory.h"

QXQACategory* QXQACategory::GetInstance() {
  static QXQACategory* instance = new QXQACategory();
  return instance;
}

void QXQACategory::ClearTree() { m_tree.reset(); }
