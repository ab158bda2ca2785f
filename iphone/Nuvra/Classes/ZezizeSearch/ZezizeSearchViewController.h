// ZezizeSearchViewController: searches the platform's catalogue by everything, title,
// author, publisher or abstract, with the key typed into a search bar in the navigation bar
// and the type picked from a drop-down list; results come page by page in the online book
// rows, and a red bar above the list says for three seconds how many were found.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/PlatformSearchBar.h"
#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"
#include "platform/ui/label.h"

/// Main thread. A search is the key and type submitted with the search key, under a number
/// of its own: its further pages ask with that key and type whatever the field holds later,
/// and a reply of an earlier number is dropped, so one list never mixes two searches.
class ZezizeSearchViewController : public KVNuvraBaseTableViewController, public PlatformSearchBarDelegate {
 public:
  /// One entry of the type list: the label under "key", the type number as text under "val".
  using TypeEntry = std::map<std::string, std::string>;
  static constexpr int kTipsTag = 120;
  static constexpr int kTypeListTag = 119;
  static constexpr double kTipsHeight = 22;
  static constexpr double kSlideSeconds = 0.3;
  static constexpr double kTipsSeconds = 3.0;  // how long the result bar stays
  static constexpr const char* kFoundFormat = "一共找到%d条结果";
  static constexpr const char* kNothingFound = "很抱歉没有找到相关的结果";

  /// "全面检索" 0, "书名检索" 1, "作者检索" 2, "出版社检索" 3, "摘要检索" 4.
  static const std::vector<TypeEntry>& SearchTypes();

  ZezizeSearchViewController() = default;
  ~ZezizeSearchViewController() override;
  const char* className() const override { return "ZezizeSearchViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  /// `refresh`: the first page of the submitted search; else its next page.
  void loadDatas(bool refresh) override;
  /// Hides (true) or shows (false) the result bar, sliding the list with it.
  void toggleTipsBgView(bool hide);
  void handleTogleTipsBgView(bool hide) { toggleTipsBgView(hide); }
  /// A type entry's action.
  void changeType(KVButton& entry);
  void baseListButton();
  void listButtionClick();
  void baseBackButton();
  void hideKeyboard();
  void setupListView();

  // PlatformSearchBarDelegate
  bool searchBarShouldBeginEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidEndEditing(PlatformSearchBar& bar) override;
  void searchBarSearchButtonClicked(PlatformSearchBar& bar) override;

  PlatformSearchBar* searchBar() const { return searchBar_.get(); }
  const std::string& tips() const { return tips_; }
  qx::ui::Label* searchResultLabel() const { return searchResultLabel_.get(); }
  int searchType() const { return searchType_; }
  qx::ui::View* typeView() const { return typeView_.get(); }
  qx::ui::View* tipsBgView() const { return tipsBgView_.get(); }
  const std::vector<std::shared_ptr<KVButton>>& typeEntries() const { return typeEntries_; }

 private:
  void clearResults();
  void applyReply(uint64_t search, int page, bool refresh, const NuvraBookList& list);

  std::shared_ptr<PlatformSearchBar> searchBar_;
  std::string tips_;
  std::shared_ptr<qx::ui::Label> searchResultLabel_;
  int searchType_ = 0;
  std::shared_ptr<qx::ui::View> typeView_;
  std::shared_ptr<qx::ui::View> tipsBgView_;
  std::vector<std::shared_ptr<KVButton>> typeEntries_;
  std::shared_ptr<qx::ui::Button> keyboardCatcher_;
  // The submitted search.
  std::string key_;
  int keyType_ = 0;
  uint64_t search_ = 0;
  bool pageLoading_ = false;  // a page of the current search is under way
};
