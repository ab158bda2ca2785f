// QXSearchHotControl: where a search starts. Under the search field it shows, by flag, the
// course categories as flowing buttons ("course") or the server's hot keys seven to a page
// with wrapping swipes ("news", "qa"); while the user types, earlier keys are suggested. A
// search opens the results ("course", "news") or the question search ("qa"). Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/SuggestionsList.h"
#include "libs/business_model/content/qxsearch.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/scrollview.h"

namespace qx::ui { class Button; class GestureRecognizer; class PageControl; }

/// Hot-key and category answers; user data is the screen.
class QXSearchHotUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// Given to the short-lived history reader, which never asks the server.
class QXSearchHistoryListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// One entry of the key area: a category ("sID", "sTitle") or a hot key (its text as sTitle).
struct QXSearchHotEntry {
  std::string sID;
  std::string sTitle;
};

class QXSearchHotControl : public QXViewController,
                           public qx::ui::ScrollViewDelegate,
                           public qx::ui::TextFieldDelegate,
                           public PassValueDelegate {
 public:
  ~QXSearchHotControl() override;
  const char* className() const override { return "QXSearchHotControl"; }

  void setFlag(const std::string& f) { flag = f; }
  void viewDidLoad() override;
  /// Reloads the history and empties the field.
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void loadhotkey();
  void showhotkey();
  void showCategoryKey();
  std::shared_ptr<qx::ui::Button> getbtn(const std::string& key, int tag);
  std::shared_ptr<qx::ui::Button> getbtn(const std::string& title, int tag, int length);
  static double getNextBtnWidth(int length);
  void handleSwipeFrom(qx::ui::GestureRecognizer& recognizer);
  /// -1 becomes the last page, the page count becomes 0.
  int validPageValue(int page) const;

  void selethotkey(qx::ui::Control& sender);
  void seletCategoryKey(qx::ui::Control& sender);
  void searchButtonClicked();
  void passValue(const std::string& value) override;
  void gotosearchKey(const std::string& key, const std::string& title);

  void getHistoryList();
  const std::vector<std::string>& GetAutoList();
  void setSugestListHidden(bool hidden);

  /// The text the field will hold is the current one with the replacement put at its range.
  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;

  qx::ui::ScrollView* blankView() const { return _blankView.get(); }
  qx::ui::TextField* searchField() const { return _searchField.get(); }
  SuggestionsList* suggestions() const { return suggList.get(); }
  qx::ui::View* curViewArea() const { return curView.get(); }
  qx::ui::PageControl* pageControl() const { return pagecontrol.get(); }
  QXSearchCourse* searchCourse() const { return m_pSearchCourse.get(); }

  std::string flag;
  std::vector<QXSearchHotEntry> hotkeyarray;
  std::vector<std::string> autoarray;
  bool isCategorySearch = false;

  static constexpr int kKeysPerPage = 7;
  static constexpr double kMargin = 10;
  static constexpr double kButtonHeight = 38;
  static constexpr double kSuggestionsMaxHeight = 150;

 private:
  std::shared_ptr<qx::ui::View> curView;
  std::shared_ptr<qx::ui::PageControl> pagecontrol;
  std::unique_ptr<QXSearchHotUpdateDataListener> m_pListener;
  std::unique_ptr<QXSearchHistoryListener> m_pHistoryListener;
  std::shared_ptr<qx::ui::ScrollView> _blankView;
  std::shared_ptr<qx::ui::TextField> _searchField;
  std::shared_ptr<SuggestionsList> suggList;
  std::unique_ptr<QXSearchCourse> m_pSearchCourse;
};
