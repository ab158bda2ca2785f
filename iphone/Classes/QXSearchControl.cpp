// QXSearchControl: one screen runs one search; further pages come from the list's load-more
// row, never from appearing again.
#include "iphone/Classes/QXSearchControl.h"

#include "iphone/Classes/QXSearchView.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

void QXSearchControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  Rect frame = view()->bounds();
  // The list loses 64 points from system 7 on and 44 before it: a view 568 high gives a list of
  // 504 there.
  double shorter = 44 + (Device::systemVersionNumber() >= 7.0 ? 20 : 0);
  frame = Rect(frame.x(), frame.y(), frame.width(), frame.height() - shorter);
  searchview = View::make<QXSearchView>(frame);
  view()->addSubview(searchview);
  searchview->tableviewlist()->setSeparatorColor(Color::clear());
  searchview->setIsSearchMode(true);
  searchview->setNavigationControllerDelegate(this);
  // Mode and delegate are set before either call starts the search. A category's key is an id, so
  // its title goes along as a third argument.
  if (isCategorySearch) searchview->Search(type.c_str(), key.c_str(), title().c_str());
  else searchview->Search(type.c_str(), key.c_str());
}

QXContenthandler* QXSearchControl::GetContenthandler() {
  // Answers null without touching view(), because viewDidLoad is what adds the list and starts the
  // search.
  if (!isViewLoaded()) return nullptr;
  for (const ViewPtr& v : view()->subviews())
    if (auto* list = dynamic_cast<QXSearchView*>(v.get())) return list->Contenthandler();
  return nullptr;
}
