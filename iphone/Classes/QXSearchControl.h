// QXSearchControl: the results of one search: courses or news matching a key, or the courses
// of one course category. Its title is the key (or the category's title), which the rows
// colour. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNavgateItem.h"

class QXSearchView;

class QXSearchControl : public QXViewController, public QXNavgateItemDelegate {
 public:
  const char* className() const override { return "QXSearchControl"; }
  /// Makes the list below the bars and starts the search once.
  void viewDidLoad() override;
  /// The list's handler; null before the view loads.
  QXContenthandler* GetContenthandler() override;

  // Set by the opener before the view loads; the title is the view controller's own.
  void setType(const std::string& t) { type = t; }
  void setKey(const std::string& k) { key = k; }
  void setIsCategorySearch(bool on) { isCategorySearch = on; }

  std::string type;  // "course" or "news"
  std::string key;   // the key, or the category id of a category search
  bool isCategorySearch = false;
  std::shared_ptr<QXSearchView> searchview;
};
