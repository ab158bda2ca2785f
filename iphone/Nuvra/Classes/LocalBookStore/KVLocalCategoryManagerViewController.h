// KVLocalCategoryManagerViewController: the categories as tiles: a fixed first row ("最近阅读",
// the default category, "新增分类") over the user's categories; choosing one for the shelf,
// adding, deleting, and setting, removing or asking for a category's password.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCateItemView.h"
#include "iphone/Nuvra/Classes/LocalBookStore/LocalPasswordViewController.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/collectionview.h"
#include "platform/ui/controllers/textfield.h"

/// Main thread. The choice travels back to the shelf through the user default "defaultCate".
class KVLocalCategoryManagerViewController : public KVNuvraBaseViewController,
                                             public qx::ui::CollectionViewDataSource,
                                             public qx::ui::CollectionViewDelegate,
                                             public qx::ui::TextFieldDelegate,
                                             public qx::ui::AlertViewDelegate,
                                             public KVLocalCateItemViewDelegate,
                                             public LocalPasswordValidateDelegate {
 public:
  KVLocalCategoryManagerViewController() = default;
  // A screen can be destroyed without its view ever having loaded, so the view members may still
  // be null here.
  ~KVLocalCategoryManagerViewController() override;
  const char* className() const override { return "KVLocalCategoryManagerViewController"; }
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Fills the two lists behind firstRow() and userCategories(); until it has run both are empty
  // vectors, which callers can iterate without a check.
  void loadDatas();
  void reLoadDatas();
  void baseEditButton() override;
  void baseDoneButton() override;
  void deleteButtonClick();
  void addCateButtonClick();
  void addCateDone();
  void addCateLogic();
  void hiddenKeyBoard();

  // The dictionary belongs to the caller and is lent for the call. A handler that rebuilds the
  // lists should first take the id and name it needs from it.
  void cateDidClick(const BookDbDictionary& cate) override;
  void cateCheckBoxDidSelect(const BookDbDictionary& cate, bool isCheck) override;
  // Called by the password screen from inside its own doNext, once a kVerifyPassword entry
  // matches. Unlike its set and remove modes, that screen does not pop itself in this case, so
  // leaving it is up to this side. Releasing it during the call is allowed, as it touches none of
  // its members afterwards.
  void vaildateSucess(int groupID) override;

  // A live reference into items_, not a snapshot: its contents change when the lists are rebuilt,
  // and it must not outlive this screen. Copy the rows to keep them.
  const std::vector<BookDbDictionary>& firstRow() const { return items_[0]; }
  const std::vector<BookDbDictionary>& userCategories() const { return items_[1]; }
  bool isEditEnable() const { return isEditEnable_; }
  bool needToReload() const { return needToReload_; }
  const std::map<std::string, int>& opratetionData() const { return opratetionData_; }
  const std::vector<std::shared_ptr<KVLocalCateItemView>>& firstRowTiles() const { return firstRowTiles_; }
  // The pointer getters lend views that this screen owns through shared_ptr. Each member starts
  // null, so a caller that may come before its view is built has to check.
  qx::ui::CollectionView* innerCollectionView() const { return innerCollectionView_.get(); }
  qx::ui::View* footBgView() const { return footBgView_.get(); }
  qx::ui::Button* deleteMenuButton() const { return deleteMenuButton_.get(); }
  qx::ui::View* addCateViewBg() const { return addCateViewBg_.get(); }
  qx::ui::TextField* addCateInput() const { return addCateInput_.get(); }

  // These are plain char pointers: == between two of them compares addresses, so compare a row's
  // name with them as std::string. The bytes are the source file's, and the names match stored
  // UTF-8 text only while the file stays UTF-8.
  static constexpr const char* kRecentName = "最近阅读";
  static constexpr const char* kDefaultName = "书架下载";
  static constexpr const char* kAddName = "新增分类";
  static constexpr const char* kPlaceholder = "请输入图书分组名称";

  int numberOfItemsInSection(qx::ui::CollectionView& cv, int section) override;
  qx::ui::CollectionViewCellPtr cellForItemAtIndexPath(qx::ui::CollectionView& cv,
                                                       const qx::ui::IndexPath& ip) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;
  // Every field may begin editing, whether or not the screen is in edit mode.
  bool textFieldShouldBeginEditing(qx::ui::TextField& tf) override { (void)tf; return true; }
  void textFieldDidEndEditing(qx::ui::TextField& tf) override;
  void alertViewClickedButtonAtIndex(qx::ui::AlertView& alert, int index) override;

 private:
  /// getGroupList's rows with "bookCount" from the counts.
  static std::vector<BookDbDictionary> groupsWithCounts();
  void buildFirstRow();
  // Takes the rows by const reference, so it can read the counts from them but not alter them; the
  // caller fetches them beforehand.
  void refreshFirstRowCounts(const std::vector<BookDbDictionary>& groups);
  void chooseForShelf(const std::string& title, int id, bool animated);
  void toggleFootBgView(bool show);
  double windowHeight();

  // Index 0 holds the fixed first row and index 1 the user's categories. It is a fixed array of
  // two, so both accessors are valid before anything is loaded, and no third section can be added
  // without resizing it.
  std::vector<BookDbDictionary> items_[2];
  // One value per key: writing an existing key replaces its value, and iteration follows key
  // order, not the order of insertion.
  std::map<std::string, int> opratetionData_;
  // Held here by shared_ptr, so a tile lives on after it is removed from its superview until this
  // vector drops it too.
  std::vector<std::shared_ptr<KVLocalCateItemView>> firstRowTiles_;
  std::shared_ptr<qx::ui::View> firstRowView_, footBgView_, addCateViewBg_;
  std::shared_ptr<qx::ui::CollectionView> innerCollectionView_;
  std::shared_ptr<qx::ui::Button> deleteMenuButton_;
  std::shared_ptr<qx::ui::TextField> addCateInput_;
  std::shared_ptr<qx::ui::AlertView> alert_;
  // Both flags start false: the screen opens outside edit mode and with no reload pending.
  bool isEditEnable_ = false;
  bool needToReload_ = false;
};
