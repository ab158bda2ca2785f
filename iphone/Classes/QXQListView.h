// QXQListView: the paged question list every Q&A list screen shows: the user's questions,
// answers or follows, all questions or one category's, or search results. It owns its list
// handler and avatar loader; a row opens the question's detail, its picture the viewer.
// Main thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/QXRefreshMoreView.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/network/qxwebimage.h"

namespace qx::ui { class Button; }

/// The handler's single commands; the list has nothing to do with their results.
class QXQListSimpleResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

/// Avatars that arrived: the rows are drawn again.
class QXQListGetImageListener final : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int id) override;
};

class QXQListView : public QXRefreshMoreView {
 public:
  enum Mode { kMyQuestion = 0, kMyAnswer = 1, kMyAttention = 2, kAll = 3 };
  static constexpr const char* kReloadNotice = "reloadTableview";
  static constexpr const char* kSubmitNotice = "submit_success";
  static constexpr double kLoadMoreHeight = 44;

  /// With `refresh` the list has a pull-to-refresh header.
  QXQListView(const qx::ui::Rect& frame, bool refresh);
  ~QXQListView() override;
  const char* className() const override { return "QXQListView"; }

  /// The list mode (see Mode); loads with any other value send nothing.
  int curpos() const { return curpos_; }
  void setCurpos(int pos) { curpos_ = pos; }
  /// Mode kAll's category; none lists every question, "" asks for the empty category.
  const std::optional<std::string>& categoryId() const { return categoryId_; }
  void setCategoryId(std::optional<std::string> id) { categoryId_ = std::move(id); }
  const std::string& key() const { return key_; }
  void setKey(const std::string& key) { key_ = key; }
  const std::string& flag() const { return flag_; }
  void setFlag(const std::string& flag) { flag_ = flag; }
  const std::string& category() const { return category_; }
  void setCategory(const std::string& category) { category_ = category; }
  bool isSearchMode() const { return isSearchMode_; }
  void setIsSearchMode(bool on) { isSearchMode_ = on; }
  /// Null until the first load, search or category request.
  QXQAList* qalist() const { return m_pQalist.get(); }
  QXWebImage* webImage() const { return m_pWebImage.get(); }

  /// Loads the current mode; a load of mode kAll replaces one still running.
  void LoadDataUseCache(bool useCache, const std::optional<std::string>& categoryId);
  void LoadData(const std::optional<std::string>& categoryId) { LoadDataUseCache(false, categoryId); }
  /// Searches for `key` (nothing for an empty key), replacing a request still running.
  void Search();
  /// Lists the questions of `category` (mode kAll with that category).
  void GetCategory();
  /// Reloads what the list shows: the search, the category or the mode.
  void RefreshList() override;
  bool RefreshMore() override;

  /// Coalesced: any number of asks within one run-loop turn reload the table once.
  void reloadTableview();
  /// After an upload: the list refreshes in the mode it shows.
  void SubmitSuccess();

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  /// A row's picture button; `inTable` is the touch in the table's coordinates.
  void pressImg(qx::ui::Button& sender, qx::ui::Point inTable);
  void ShowImageView(const std::string& url, const std::string& thumbURL);

  /// Listener forwards.
  void OnListFinish(int result);
  void OnImageFinish(int result);

  /// The keyword's colour in search mode.
  static qx::ui::Color KeywordColor() { return qx::ui::Color::rgb255(255, 120, 0); }

 private:
  /// Creates the handler on first use and points it at this view again: a detail screen
  /// that borrowed it for a follow leaves it without listeners.
  QXQAList* Wire();
  qx::ui::ViewController* HostController() const;

  int curpos_ = kMyQuestion;
  std::optional<std::string> categoryId_;
  std::string key_, flag_, category_;
  bool isSearchMode_ = false;
  bool reloadQueued_ = false;
  // The loader and handler die before the listeners they call.
  std::unique_ptr<QXQListGetImageListener> m_pGetImageListener;
  using Answer = QXForwardUpdate<QXQListView, &QXQListView::OnListFinish>;
  std::unique_ptr<Answer> m_pUpdateDataListener;
  std::unique_ptr<QXQListSimpleResultListener> m_pSimpleResultListener;
  std::unique_ptr<QXWebImage> m_pWebImage;
  std::unique_ptr<QXQAList> m_pQalist;
};
