// QXExamRankViewController: an exam's ranking, a page of the learning server shown in a web
// view below the navigation bar, asked for with the user's session id. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"

class QXWebView;

class QXExamRankViewController : public QXViewController {
 public:
  ~QXExamRankViewController() override;
  const char* className() const override { return "QXExamRankViewController"; }

  /// The ranking address; set before the view loads.
  void setStrURL(const std::string& url) { strURL = url; }
  /// Loads the page once. An empty address loads nothing and the page stays blank.
  void viewDidLoad() override;

  /// The address as asked for: the session id added on the learning server's host only.
  static std::string RankAddress(const std::string& url);

  std::string strURL;
  std::shared_ptr<QXWebView> m_pWebView;
};
