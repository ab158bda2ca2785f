// ZezizeBookDetailViewController: one online book's cover, title, ISBN, author, publisher,
// date and abstract, with its download button and progress. While shown it holds the
// download queue's delegate role.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailLoad.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

/// Main thread.
class ZezizeBookDetailViewController : public KVNuvraBaseViewController,
                                       public downloadManagerDelegate {
 public:
  /// The rows' states.
  enum State {
    kDownloaded = bookItemCell::kDownloaded,
    kCanDownload = bookItemCell::kCanDownload,
    kDownloading = bookItemCell::kDownloading
  };
  static constexpr const char* kFailedText = kZezizeBookDetailFailedText;

  ZezizeBookDetailViewController() = default;
  ~ZezizeBookDetailViewController() override;
  const char* className() const override { return "ZezizeBookDetailViewController"; }

  const std::string& metaid() const { return metaid_; }
  void setMetaid(const std::string& m) { metaid_ = m; }
  const std::string& coverImageUrl() const { return coverImageUrl_; }
  void setCoverImageUrl(const std::string& u) { coverImageUrl_ = u; }
  /// The book file's and the cover's addresses joined by "|"; "" without a download record.
  const std::string& contentURI() const { return contentURI_; }
  bool isFirstLoad() const { return isFirstLoad_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  /// Requests the detail off the main thread and fills the screen with the reply.
  void loadDatas();
  /// 4, 5 or 0; any other number changes nothing.
  void setCellStatus(int status);
  void handleDownloadBook();
  void requestChangeStatus(const PLOV_File& file, int status) override;

  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }
  qx::ui::ImageView* coverImageView() const { return coverImageView_.get(); }
  qx::ui::Label* tilteLabel() const { return tilteLabel_.get(); }
  qx::ui::Label* authorLabel() const { return authorLabel_.get(); }
  qx::ui::Label* publisherLabel() const { return publisherLabel_.get(); }
  qx::ui::Label* publisherDate() const { return publisherDate_.get(); }
  qx::ui::Label* publisherISBN() const { return publisherISBN_.get(); }
  qx::ui::TextView* detailTextView() const { return detailTextView_.get(); }
  KVButton* downloadButton() const { return downloadButton_.get(); }
  qx::ui::ProgressView* downloadProgress() const { return downloadProgress_.get(); }

 private:
  void buildLayout();
  void findDownloadState();
  std::string bookFileUrl() const;  // the first part of contentURI

  std::string metaid_, contentURI_, coverImageUrl_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
  std::shared_ptr<qx::ui::ImageView> coverImageView_;
  std::shared_ptr<qx::ui::Label> tilteLabel_, authorLabel_, publisherLabel_, publisherDate_,
      publisherISBN_;
  std::shared_ptr<qx::ui::TextView> detailTextView_;
  std::shared_ptr<KVButton> downloadButton_;
  std::shared_ptr<qx::ui::ProgressView> downloadProgress_;
  bool isFirstLoad_ = false;
  bool holdsQueue_ = false;
};
