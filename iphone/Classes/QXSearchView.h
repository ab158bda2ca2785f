// QXSearchView: the result list of one search, a content list over its own QXSearch: a plain
// search by key or the content of one category, paged through the load-more row. Owns its
// handler and listener. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/QXItemView.h"
#include "libs/business_model/content/qxsearch.h"
#include "libs/business_model/qxhandler.h"

class QXSearchView;

/// Answers of the search; user data is the list view.
class QXSearchUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXSearchView : public QXItemView {
 public:
  /// No pull-to-refresh; the handler (which reads the search history) is made here.
  explicit QXSearchView(const qx::ui::Rect& frame);
  ~QXSearchView() override;
  const char* className() const override { return "QXSearchView"; }

  /// A plain search: the key goes to the history and the first page is asked for. Nothing
  /// happens without a flag or a key.
  void Search(const char* flag, const char* key);
  /// The first page of one category's content; the history is left alone.
  void Search(const char* flag, const char* categoryid, const char* title);
  /// The next page while HasMore; answers whether it was asked for.
  bool RefreshMore() override;

  /// The offline notice: "notsupportoffline" with the "search" text in its one place holder.
  static std::string OfflineNotice();
  static constexpr int kSeparatorGrey = 219;

 private:
  void Prepare();

  std::unique_ptr<QXSearchUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXSearch> handler_;
};
