// bookItemCell: the row of one online book: its cover (loaded once, cached), title, author and
// publisher, and the download controls that follow the book's state. Taps go to the delegate.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/book.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class bookItemCell;

/// Both optional; borrowed.
class bookItemCellButtonDelegate {
 public:
  virtual void cellStartRead(bookItemCell& cell) { (void)cell; }
  virtual void cellStartDownload(bookItemCell& cell) { (void)cell; }

 protected:
  ~bookItemCellButtonDelegate() = default;
};

/// Main thread, except setCellStatus, which any thread may call.
class bookItemCell : public qx::ui::TableViewCell {
 public:
  /// Row states; any other value changes nothing.
  enum State { kDownloaded = 0, kCanDownload = 4, kDownloading = 5 };
  static constexpr double kRowHeight = 100;
  static constexpr const char* kDownloadTitle = "下载";
  static constexpr const char* kBusyTitle = "...";

  bookItemCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  ~bookItemCell() override;
  const char* className() const override { return "bookItemCell"; }

  void setTitle(const std::string& t);
  void setAuthor(const std::string& a);
  void setPublisher(const std::string& p);
  /// Stored only; set it before the cover address, which starts the cover load.
  void setIdentifier(const std::string& id);
  const std::string& title() const { return cellBook_->title(); }
  const std::string& author() const { return cellBook_->author(); }
  const std::string& publisher() const { return cellBook_->publisher(); }
  const std::string& identifier() const { return cellBook_->identifier(); }
  /// The remote cover address; starts loadImage.
  void setCoverImageFile(const std::string& url);

  /// The cover's file name (the shared rule); "" without one.
  std::string getImageName() const;
  /// Shows the cached cover, or fetches it once into the cover folder. A load still under
  /// way for the previous book of a reused row is dropped.
  void loadImage();
  /// 14 characters or more: font 7; 11 to 13: font 9; shorter keeps the font.
  void setError(const std::string& text);
  /// At once on the main thread; from another thread on the main loop's next turn.
  void setCellStatus(int status);
  void updateStatus(int status);
  /// From the controls: button shown 4, progress bar hidden 0, else 5.
  int getCellStatus() const;

  void handleDownloadBook();
  void handleClickBook();

  bookItemCellButtonDelegate* delegate() const { return delegate_; }
  void setDelegate(bookItemCellButtonDelegate* d) { delegate_ = d; }
  book& cellBook() { return *cellBook_; }
  const book& cellBook() const { return *cellBook_; }

  KVButton* downloadButton() const { return downloadButton_.get(); }
  qx::ui::ProgressView* downloadProgress() const { return downloadProgress_.get(); }
  qx::ui::ImageView* coverImageView() const { return coverImageView_.get(); }
  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }
  qx::ui::Label* errorLabel() const { return errorLabel_.get(); }
  qx::ui::Label* tilteLabel() const { return tilteLabel_.get(); }
  qx::ui::Label* authorLabel() const { return authorLabel_.get(); }
  qx::ui::Label* publisherLabel() const { return publisherLabel_.get(); }

 private:
  void startCoverLoad();
  void coverArrived(const std::string& identifier, qx::ui::ImagePtr image);

  bookItemCellButtonDelegate* delegate_ = nullptr;
  std::unique_ptr<book> cellBook_;
  std::shared_ptr<qx::ui::ImageView> coverImageView_, coverOverlay_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
  std::shared_ptr<qx::ui::Label> tilteLabel_, authorLabel_, publisherLabel_, errorLabel_;
  std::shared_ptr<KVButton> downloadButton_, clickArea_;
  std::shared_ptr<qx::ui::ProgressView> downloadProgress_;
  int coverTicket_ = 0;        // the loader's ticket of the load under way, 0 for none
  unsigned statusChanges_ = 0;  // bumped by every applied state
};
