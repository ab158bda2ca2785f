// KVLocalBookStoreViewController: the local bookshelf: the downloaded books of one category,
// or the recently read ones, as a grid or a list; search by title, name order, deleting and
// moving selected books, and opening a book in the reading screen.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/LocalBookStore/LocalCollectionListCell.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/collectionview.h"
#include "platform/ui/controllers/textfield.h"

/// Main thread; every database call is synchronous.
class KVLocalBookStoreViewController : public KVNuvraBaseViewController,
                                       public qx::ui::CollectionViewDataSource,
                                       public qx::ui::CollectionViewDelegate,
                                       public qx::ui::TextFieldDelegate,
                                       public qx::ui::AlertViewDelegate,
                                       public LocalCollectionListCellDelegate {
 public:
  KVLocalBookStoreViewController();
  ~KVLocalBookStoreViewController() override;
  const char* className() const override { return "KVLocalBookStoreViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // ---- Actions (the controls send these; tests call them too)
  void loadDatas();
  void menuClick();
  void handleSort();
  void handleShow();
  void editButtonClick();
  void baseDoneButton() override;
  void searchBarSearchButtonClicked();
  void hideKeyboard();
  void deleteButtonClick();
  void movetoButtonClick() { cateMoveLogic(); }
  void cateMoveLogic();
  void cellDidSelect(int bookID, const std::string& title, bool check) override;

  // ---- State
  int defaultCateId() const { return defaultCateId_; }
  const std::vector<BookDbDictionary>& items() const { return items_; }
  const std::optional<std::string>& keyWork() const { return keyWork_; }
  bool sortType() const { return sortType_; }
  bool isListType() const { return isListType_; }
  bool isEditEnable() const { return isEditEnable_; }
  /// The selected books: file id to title.
  const std::map<int, std::string>& opratetionData() const { return opratetionData_; }

  qx::ui::CollectionView* innerCollectionView() const { return innerCollectionView_.get(); }
  qx::ui::TextField* searchBar() const { return searchBar_.get(); }
  qx::ui::Button* tilteMenuButton() const { return tilteMenuButton_.get(); }
  qx::ui::Button* sortMenuButton() const { return sortMenuButton_.get(); }
  qx::ui::Button* listMenuButton() const { return listMenuButton_.get(); }
  qx::ui::Button* editMenuButton() const { return editMenuButton_.get(); }
  qx::ui::View* footBgView() const { return footBgView_.get(); }
  qx::ui::Button* deleteMenuButton() const { return deleteMenuButton_.get(); }
  qx::ui::Button* movetoMenuButton() const { return movetoMenuButton_.get(); }

  /// "<caches>/books/<filePath>" when `filePath` is one plain file name and the path stays
  /// inside the books folder (a symbolic link out of it is refused); "" otherwise, and such
  /// a book neither opens nor has its file deleted.
  static std::string bookFilePath(const std::string& filePath);
  /// "<caches>/books".
  static std::string booksFolder();

  static constexpr const char* kDefaultCateKey = "defaultCate";

  /// By the first byte of each title's first pinyin letter, ascending or descending; equal
  /// letters keep the database's order.
  static void sortbyName(std::vector<BookDbDictionary>& rows, bool descending);
  /// Latest "lastReadingTime" first; equal or unreadable times keep their order.
  static void sortbyLastReadingTime(std::vector<BookDbDictionary>& rows);

  // ---- Collection view
  int numberOfItemsInSection(qx::ui::CollectionView& cv, int section) override;
  qx::ui::CollectionViewCellPtr cellForItemAtIndexPath(qx::ui::CollectionView& cv,
                                                       const qx::ui::IndexPath& ip) override;
  void didSelectItemAtIndexPath(qx::ui::CollectionView& cv, const qx::ui::IndexPath& ip) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;
  void alertViewClickedButtonAtIndex(qx::ui::AlertView& alert, int index) override;

 private:
  void setMenuToEditEnable(bool enable);
  void toggleFootBgView(bool show);
  void deleteSelectedBooks();
  double windowHeight();

  std::shared_ptr<qx::ui::CollectionView> innerCollectionView_;
  std::shared_ptr<qx::ui::TextField> searchBar_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
  std::shared_ptr<qx::ui::Button> tilteMenuButton_, sortMenuButton_, listMenuButton_,
      editMenuButton_, deleteMenuButton_, movetoMenuButton_;
  std::shared_ptr<qx::ui::View> footBgView_;
  std::shared_ptr<qx::ui::AlertView> alert_;

  std::vector<BookDbDictionary> items_;
  std::map<int, std::string> opratetionData_;
  std::optional<std::string> keyWork_;
  int defaultCateId_ = ZezizeBookDatabase::kDownloadGroup;
  bool sortType_ = false;
  bool isListType_ = false;
  bool isEditEnable_ = false;
};
