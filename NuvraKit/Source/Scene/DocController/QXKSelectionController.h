// QXKSelectionController: the text selections of one scene's pages. In this form it holds only
// what the document controller drives: clearing every selection, the deleting mode a double
// tap leaves, and the search hit to mark after a jump. Main thread.
#pragma once
#include "NuvraKit/Source/Scene/DocEngine/QXKDictionary.h"

class QXKScene;

class QXKSelectionController {
 public:
  /// The scene, borrowed.
  void setDelegate(QXKScene* scene) { delegate_ = scene; }
  QXKScene* delegate() const { return delegate_; }
  /// Drops every selection and search mark.
  void removeAllObject();
  /// Remembers the hit ("PageDatas" and the position) to mark on the pages now shown.
  void highlightPosition(const QXKDictionary& position);
  const QXKDictionary& highlighted() const { return highlighted_; }

  bool bEnableDeleting = false;

 private:
  QXKScene* delegate_ = nullptr;
  QXKDictionary highlighted_;
};
