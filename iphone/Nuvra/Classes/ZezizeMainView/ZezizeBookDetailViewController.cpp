// ZezizeBookDetailViewController: the detail's layout and its download button; the book's
// two addresses travel joined by "|", as the download record gives them.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"

#include <optional>
#include <vector>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailLoad.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"
#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/tools/qxlogger.h"

using namespace qx::ui;

namespace {

std::shared_ptr<Label> GreyLabel(const Rect& frame) {
  auto label = View::make<Label>(frame);
  label->setFont(Font::systemFont(12));
  // The .0 keeps the division in floating point: 183 / 255.0 is about 0.72, while 183 / 255 would
  // be 0.
  label->setTextColor(Color::rgba(183 / 255.0, 183 / 255.0, 183 / 255.0));
  label->setBackgroundColor(Color::clear());
  return label;
}

// Splits at each bar and drops empty parts, so "a|b" gives a and b, "a|" gives just a, and an
// empty string gives an empty list.
std::vector<std::string> SplitContent(const std::string& contentURI) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = contentURI.find('|', start);
    std::string part = contentURI.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!part.empty()) parts.push_back(part);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

}  // namespace

// The queue is shared and keeps a pointer to its delegate, so a screen destroyed while holding the
// role must take itself out first.
ZezizeBookDetailViewController::~ZezizeBookDetailViewController() {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (queue->delegate() == this) queue->setDelegate(nullptr);
  if (activityView_) activityView_->stopAnimating();
}

// The layout comes first because the indicator, button and progress view used afterwards are
// created there. The metaid must already be set when the view loads, since findDownloadState looks
// the record up by it.
void ZezizeBookDetailViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  configBackItem();
  buildLayout();
  activityView_->startAnimating();
  findDownloadState();
}

void ZezizeBookDetailViewController::buildLayout() {
  View* root = view();
  root->setBackgroundColor(Color::whiteColor());
  coverImageView_ = ZezizeAddDetailCover(*root);
  tilteLabel_ = View::make<Label>(Rect(120, 20, 180, 48));
  tilteLabel_->setFont(Font::systemFont(16));
  tilteLabel_->setNumberOfLines(0);
  tilteLabel_->setLineBreakMode(LineBreakMode::WordWrap);
  tilteLabel_->setBackgroundColor(Color::clear());
  root->addSubview(tilteLabel_);
  publisherISBN_ = GreyLabel(Rect(120, 68, 180, 18));
  root->addSubview(publisherISBN_);
  authorLabel_ = GreyLabel(Rect(120, 87, 180, 18));
  root->addSubview(authorLabel_);
  publisherLabel_ = GreyLabel(Rect(120, 106, 180, 18));
  root->addSubview(publisherLabel_);
  publisherDate_ = GreyLabel(Rect(120, 125, 80, 18));
  root->addSubview(publisherDate_);

  downloadButton_ = std::make_shared<KVButton>(Rect(250, 90, 50, 27));
  downloadButton_->setBackgroundImage(kvtheme::Image("pre_button_red_small.png"), StateNormal);
  downloadButton_->setTitle(bookItemCell::kDownloadTitle, StateNormal);
  downloadButton_->titleLabel()->setFont(Font::systemFont(14));
  downloadButton_->setTitleColor(Color::rgba(204 / 255.0, 15 / 255.0, 48 / 255.0), StateNormal);
  downloadButton_->addTarget(this, TouchUpInside, [this](Control&) { handleDownloadBook(); });
  root->addSubview(downloadButton_);
  downloadProgress_ = View::make<ProgressView>(Rect(230, 102, 80, 18));
  root->addSubview(downloadProgress_);

  detailTextView_ = ZezizeAddDetailAbstract(*root, 220);
  // Added last so that it covers the header and abstract until the reply is shown.
  activityView_ = ZezizeAddDetailLoading(*root);
}

void ZezizeBookDetailViewController::findDownloadState() {
  std::optional<NuvraDownloadRecord> record = NuvraPlatform::sharePlatform()->getDonwloadUrl(metaid_);
  if (!record) {
    contentURI_.clear();
    setCellStatus(kCanDownload);
    return;
  }
  // The joined form serves both later uses: handleDownloadBook splits it to queue both files, and
  // bookFileUrl takes the part before the bar. The state is looked up by the book file's address
  // alone.
  contentURI_ = record->contentURI + "|" + record->coverUrl;
  setCellStatus(ZezizeQueuedBookState(record->contentURI));
}

void ZezizeBookDetailViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  PLOV_DownloadManager::shareDownloadManager()->setDelegate(this);
  holdsQueue_ = true;
  // Despite its name, isFirstLoad_ is false until the first appearance and true from then on. The
  // detail is therefore requested once, and returning to the screen only takes the queue's
  // delegate role again.
  if (!isFirstLoad_) {
    isFirstLoad_ = true;
    loadDatas();
  }
}

void ZezizeBookDetailViewController::viewDidDisappear(bool animated) {
  KVNuvraBaseViewController::viewDidDisappear(animated);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  // The role is given up only if this screen took it and still has it; a screen that appeared in
  // the meantime keeps it.
  if (holdsQueue_ && queue->delegate() == this) queue->setDelegate(nullptr);
  holdsQueue_ = false;
}

void ZezizeBookDetailViewController::loadDatas() {
  if (metaid_.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s", "error");
    return;
  }
  // The metaid is copied into the request because it runs on another queue, where the screen may
  // already be gone. The key is a string literal, so its pointer stays valid until the reply is
  // read.
  ZezizeLoadBookDetail(
      *this, [metaid = metaid_] { return NuvraPlatform::sharePlatform()->bookDetail(metaid); }, "requestMetaid");
}

void ZezizeBookDetailViewController::setCellStatus(int status) {
  ZezizeShowDownloadState(*downloadButton_, *downloadProgress_, status);
}

// The button is disabled and shows the busy title first, and each way out enables it again. A new
// early return has to do the same or the button stays dead.
void ZezizeBookDetailViewController::handleDownloadBook() {
  downloadButton_->setEnabled(false);
  downloadButton_->setTitle(bookItemCell::kBusyTitle, StateNormal);
  if (contentURI_.empty()) {
    // Nothing can be recorded or queued: the button offers the download again.
    downloadButton_->setTitle(bookItemCell::kDownloadTitle, StateNormal);
    downloadButton_->setEnabled(true);
    return;
  }
  // The book is recorded before its files are queued, so reports from this download come after the
  // record. Author and publisher are read from the labels, so they are whatever the detail reply
  // put there.
  ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo(
      metaid_, title(), authorLabel_->text(), publisherLabel_->text(), coverImageUrl_, contentURI_);
  const int queued = ZezizeQueueBookFiles(SplitContent(contentURI_));
  setCellStatus(queued == 0 ? kDownloaded : kDownloading);
  downloadButton_->setEnabled(true);
}

// Without a bar, find gives npos and substr returns the whole string; "a|b" gives "a".
std::string ZezizeBookDetailViewController::bookFileUrl() const {
  return contentURI_.substr(0, contentURI_.find('|'));
}

// The queue reports here for other books as well, so each report is recorded before the filter.
// Only the book file then moves the button and progress: with "a|b", a report for b is recorded
// but changes nothing on screen.
void ZezizeBookDetailViewController::requestChangeStatus(const PLOV_File& file, int status) {
  ZezizeRecordDownloadReport(file, status);
  if (contentURI_.empty() || file.fileURL != bookFileUrl() || !isViewLoaded()) return;
  ZezizeFollowDownloadReport(file, status, *downloadProgress_, [this](int state) { setCellStatus(state); });
}
