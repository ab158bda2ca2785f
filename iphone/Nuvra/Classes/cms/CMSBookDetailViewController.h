// CMSBookDetailViewController: one content-management book: cover, title, author, publisher,
// publication date, ISBN and abstract, asked once per screen; back by the footer bar.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailLoad.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

/// Main thread. The texts show whether or not the cover is cached (the default cover stays
/// then); a detail that does not come says so in the abstract and takes the loading cover
/// away.
class CMSBookDetailViewController : public KVBaseViewController {
 public:
  static constexpr const char* kFailedText = kZezizeBookDetailFailedText;

  ~CMSBookDetailViewController() override;
  const char* className() const override { return "CMSBookDetailViewController"; }

  const std::string& metaid() const { return metaid_; }
  void setMetaid(const std::string& m) { metaid_ = m; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  /// Asks for the detail off the main thread; without a book id only logs.
  void loadDatas();

  bool isFirstLoad() const { return isFirstLoad_; }
  qx::ui::ImageView* coverImageView() const { return coverImageView_.get(); }
  qx::ui::Label* tilteLabel() const { return tilteLabel_.get(); }
  qx::ui::Label* authorLabel() const { return authorLabel_.get(); }
  qx::ui::Label* publisherLabel() const { return publisherLabel_.get(); }
  qx::ui::Label* publisherDate() const { return publisherDate_.get(); }
  qx::ui::Label* publisherISBN() const { return publisherISBN_.get(); }
  qx::ui::TextView* detailTextView() const { return detailTextView_.get(); }
  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

 private:
  std::string metaid_;
  bool isFirstLoad_ = false;
  std::shared_ptr<qx::ui::ImageView> coverImageView_;
  std::shared_ptr<qx::ui::Label> tilteLabel_, authorLabel_, publisherLabel_, publisherDate_, publisherISBN_;
  std::shared_ptr<qx::ui::TextView> detailTextView_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
};
