// ReadingCatalogViewController: one level of the book's outline. A row jumps to its entry; an
// entry's open-section button pushes a new level of its children; the back button pops a level
// and at the root closes the contents. Plain-text books build and clear their outline here.
// Main thread; the build notices are heard on the main loop and the reloads queued there.
//
//   0 none --generateOutline--> 1 building --completion--> 2 present --clearOutline--> 0
#pragma once
#include <memory>
#include <string>

#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/label.h"

class CatalogDelegate {
 public:
  virtual ~CatalogDelegate() = default;
  virtual void back() = 0;
  /// The whole outline, or null.
  virtual const QXKArray* getOutline() = 0;
  /// The title of the entry being read; empty when unknown.
  virtual std::string getCurrentCatalogTitle() = 0;
  virtual int getDocType() = 0;
  virtual void generateOutline() = 0;
  virtual void deleteOutline() = 0;
  virtual void didSelectPage(const QXKDictionary& entry) = 0;
};

class ReadingCatalogViewController : public qx::ui::ViewController,
                                     public qx::ui::TableViewDataSource,
                                     public qx::ui::TableViewDelegate {
 public:
  enum Status { kNoCatalog = 0, kGenerating = 1, kHasCatalog = 2 };
  static constexpr const char* kCellId = "CatalogViewCommonCell";

  ReadingCatalogViewController() = default;
  ~ReadingCatalogViewController() override;
  const char* className() const override { return "ReadingCatalogViewController"; }

  void setDelegate(CatalogDelegate* delegate) { delegate_ = delegate; }
  /// Null shows the placeholder row.
  void setOutlinesArray(const QXKArray* entries);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationAll; }
  void willAnimateRotationToInterfaceOrientation(int to, double duration) override;

  void backToPrevious();
  void generateOutline();
  void clearOutline();
  void processingOutline(float progress);
  void completeGeneratingOutline();
  void scrolltoRow();
  void switchCatalogStatus();

  // ---- Table.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void accessoryButtonTappedForRowWithIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  // ---- What tests look at.
  const QXKArray& outlinesArray() const { return entries_; }
  bool hasOutline() const { return hasList_; }
  int currentGenerateOutlineStatus() const { return status_; }
  float process() const { return process_; }
  qx::ui::TableView* tableView() const { return tableView_.get(); }
  qx::ui::Button* generationButton() const { return generationButton_.get(); }
  qx::ui::Button* clearButton() const { return clearButton_.get(); }
  qx::ui::Button* backButton() const { return backButton_.get(); }
  qx::ui::Label* titleLabel() const { return titleLabel_.get(); }

 private:
  void reloadQueued();
  void layoutStatusButton(qx::ui::Button& button);

  CatalogDelegate* delegate_ = nullptr;  // borrowed: the container
  QXKArray entries_;
  bool hasList_ = true;  // false: the list is nil
  int status_ = kNoCatalog;
  float process_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // queued reloads check it
  std::shared_ptr<qx::ui::TableView> tableView_;
  std::shared_ptr<qx::ui::View> backgroundView_;
  std::shared_ptr<qx::ui::Button> backButton_, generationButton_, clearButton_;
  std::shared_ptr<qx::ui::Label> titleLabel_;
};
