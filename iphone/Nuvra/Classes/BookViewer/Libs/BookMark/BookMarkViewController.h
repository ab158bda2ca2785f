// BookMarkViewController: the bookmarks of the open book in the contents' bookmarks tab. A tap
// jumps to one; in edit mode titles are renamed in place (every non-empty keystroke is stored
// at once) and rows deleted. Every change goes back through the delegate by stored index.
// Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/PublicSettingsCell.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/label.h"

class BookmarkDelegate {
 public:
  virtual ~BookmarkDelegate() = default;
  virtual void back() = 0;
  virtual std::vector<QXKDocAnnotation::Bookmark> getBookMarks() = 0;
  /// The record as a position ("bookMark" true): jump there and close the contents.
  virtual void didSelectBookmark(const QXKDictionary& record) = 0;
  virtual void deleteBookMark(int index) = 0;
  /// The first argument is the new title.
  virtual void editingBookMarkOldTitle(const std::string& title, int index) = 0;
};

/// A title field that knows its row (our text fields offer no edit menu to refuse).
class BookmarkTitle : public qx::ui::TextField {
 public:
  explicit BookmarkTitle(const qx::ui::Rect& frame) : TextField(frame) {}
  const char* className() const override { return "BookmarkTitle"; }
  int nIndex = 0;
};

class BookmarkViewCell : public PublicSettingsCell {
 public:
  explicit BookmarkViewCell(const std::string& reuseIdentifier);
  const char* className() const override { return "BookmarkViewCell"; }
  std::shared_ptr<BookmarkTitle> title;
  std::shared_ptr<qx::ui::Label> date, page;
};

class BookMarkViewController : public qx::ui::ViewController,
                               public qx::ui::TableViewDataSource,
                               public qx::ui::TableViewDelegate,
                               public qx::ui::TextFieldDelegate {
 public:
  static constexpr int kEditButtonTag = 2121;
  static constexpr int kBackButtonTag = 3131;
  static constexpr double kRowHeight = 45;
  static constexpr double kEditInset = 200;  // room for the keyboard under the rows

  BookMarkViewController() = default;
  ~BookMarkViewController() override;
  const char* className() const override { return "BookMarkViewController"; }

  void setDocType(int type) { docType_ = type; }
  int docType() const { return docType_; }
  void setDelegate(BookmarkDelegate* delegate) { delegate_ = delegate; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationAll; }
  void willAnimateRotationToInterfaceOrientation(int to, double duration) override;

  /// Takes the list from the delegate again and reloads.
  void refreshData();
  void actionEdit();
  void backToPrevious();

  // ---- Table.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  bool canEditRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void commitEditingStyle(qx::ui::TableView& tv, qx::ui::TableViewCellEditingStyle style,
                          const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return kRowHeight; }
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  // ---- Title fields.
  void textFieldChanging(BookmarkTitle& field);
  bool textFieldShouldBeginEditing(qx::ui::TextField& tf) override;

  // ---- What tests look at.
  const std::vector<QXKDocAnnotation::Bookmark>& bookmarksArray() const { return bookmarks_; }
  qx::ui::TableView* tableView() const { return tableView_.get(); }
  qx::ui::Button* editButton() const { return editButton_.get(); }
  qx::ui::Button* backButton() const { return backButton_.get(); }
  const std::string& tempBookmarkTitle() const { return tempTitle_; }

  /// "yyyy-MM-dd HH:mm:ss" of a record's date; empty without one.
  static std::string DateText(const QXKDocAnnotation::Bookmark& record);
  /// The record as the position dictionary the kit reads, "bookMark" set.
  static QXKDictionary PositionOf(const QXKDocAnnotation::Bookmark& record);

 private:
  BookmarkDelegate* delegate_ = nullptr;  // borrowed: the container
  std::vector<QXKDocAnnotation::Bookmark> bookmarks_;
  int docType_ = 0;
  std::string tempTitle_;
  std::shared_ptr<qx::ui::TableView> tableView_;
  std::shared_ptr<qx::ui::Button> backButton_, editButton_;
  std::shared_ptr<qx::ui::Label> titleLabel_;
};
