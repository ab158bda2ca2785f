// ZezizeBookDetailViewController: the detail request and the cached cover's decoding run on
// "com.plov.loadItemDataQueue"; the reply comes back to the main loop in one step, which
// always takes the loading cover down and fills the texts whether or not a cover is cached.
// The cover file is found by the same rule the rows store it under.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/tools/qxlogger.h"
#include "platform/dispatch/dispatch.h"

using namespace qx::ui;

namespace {

std::shared_ptr<Label> GreyLabel(const Rect& frame) {
  auto label = View::make<Label>(frame);
  label->setFont(Font::systemFont(12));
  label->setTextColor(Color::rgba(183 / 255.0, 183 / 255.0, 183 / 255.0));
  label->setBackgroundColor(Color::clear());
  return label;
}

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

std::string Field(const NuvraDetail& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? std::string() : it->second;
}

}  // namespace

ZezizeBookDetailViewController::~ZezizeBookDetailViewController() {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (queue->delegate() == this) queue->setDelegate(nullptr);
  if (activityView_) activityView_->stopAnimating();
}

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
  coverImageView_ = View::make<ImageView>(Rect(15, 20, 90, 120));
  coverImageView_->setImage(Image::named("defaultBookCover.jpg"));
  root->addSubview(coverImageView_);
  auto overlay = View::make<ImageView>(Rect(15, 20, 90, 120));
  overlay->setImage(Image::named("defaultBookHightline.png"));
  root->addSubview(overlay);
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
  downloadButton_->setTitle("下载", StateNormal);
  downloadButton_->titleLabel()->setFont(Font::systemFont(14));
  downloadButton_->setTitleColor(Color::rgba(204 / 255.0, 15 / 255.0, 48 / 255.0), StateNormal);
  downloadButton_->addTarget(this, TouchUpInside, [this](Control&) { handleDownloadBook(); });
  root->addSubview(downloadButton_);
  downloadProgress_ = View::make<ProgressView>(Rect(230, 102, 80, 18));
  root->addSubview(downloadProgress_);

  auto panel = View::make<View>(Rect(0, 170, 320, 220));
  panel->setBackgroundColor(Color::whiteColor());
  detailTextView_ = View::make<TextView>(Rect(15, 0, 285, 200));
  detailTextView_->setEditable(false);
  detailTextView_->setFont(Font::systemFont(18));
  detailTextView_->setBackgroundColor(Color::clear());
  panel->addSubview(detailTextView_);
  root->addSubview(panel);

  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(Rect(0, 0, 320, root->bounds().size.height - 104));
  activityView_->setBackgroundColor(Color::whiteColor());
  root->addSubview(activityView_);
}

void ZezizeBookDetailViewController::findDownloadState() {
  std::optional<NuvraDownloadRecord> record = NuvraPlatform::sharePlatform()->getDonwloadUrl(metaid_);
  if (!record) {
    contentURI_.clear();
    setCellStatus(kCanDownload);
    return;
  }
  contentURI_ = record->contentURI + "|" + record->coverUrl;
  switch (PLOV_DownloadManager::shareDownloadManager()->isFileInQueue(record->contentURI)) {
    case PLOV_DownloadManager::kNotQueued:
    case PLOV_DownloadManager::kInactive:
      setCellStatus(kCanDownload);
      break;
    case PLOV_DownloadManager::kActive:
      setCellStatus(kDownloading);
      break;
    case PLOV_DownloadManager::kComplete:
      setCellStatus(kDownloaded);
      break;
    default:
      break;
  }
}

void ZezizeBookDetailViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  PLOV_DownloadManager::shareDownloadManager()->setDelegate(this);
  holdsQueue_ = true;
  if (!isFirstLoad_) {
    isFirstLoad_ = true;
    loadDatas();
  }
}

void ZezizeBookDetailViewController::viewDidDisappear(bool animated) {
  KVNuvraBaseViewController::viewDidDisappear(animated);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (holdsQueue_ && queue->delegate() == this) queue->setDelegate(nullptr);
  holdsQueue_ = false;
}

void ZezizeBookDetailViewController::loadDatas() {
  if (metaid_.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s", "error");
    return;
  }
  activityView_->startAnimating();
  std::weak_ptr<ViewController> weak = weak_from_this();
  const std::string metaid = metaid_;
  qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.loadItemDataQueue"), [weak, metaid] {
    std::optional<NuvraDetail> record = NuvraPlatform::sharePlatform()->bookDetail(metaid);
    ImagePtr cover;
    if (record) {
      std::string path = BookCoverPath(Field(*record, "requestMetaid"));
      std::ifstream in(path, std::ios::binary);
      if (!path.empty() && in.is_open()) {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cover = DecodeBookCover(bytes);
      }
    }
    qx::dispatch::AsyncMain([weak, record, cover] {
      auto self = std::static_pointer_cast<ZezizeBookDetailViewController>(weak.lock());
      if (!self) return;
      self->activityView_->stopAnimating();
      if (!record) {
        self->detailTextView_->setText(kFailedText);
        return;
      }
      if (cover) self->coverImageView_->setImage(cover);
      self->tilteLabel_->setText(Field(*record, "Title"));
      self->authorLabel_->setText(Field(*record, "Creator"));
      self->publisherDate_->setText(Field(*record, "PublishDate"));
      self->publisherLabel_->setText(Field(*record, "Publisher"));
      self->publisherISBN_->setText(Field(*record, "ISBN"));
      self->detailTextView_->setText("        " + Field(*record, "Abstract"));
    });
  });
}

void ZezizeBookDetailViewController::setCellStatus(int status) {
  switch (status) {
    case kCanDownload:
      downloadButton_->setHidden(false);
      downloadButton_->setTitle("下载", StateNormal);
      downloadProgress_->setHidden(true);
      break;
    case kDownloading:
      downloadButton_->setHidden(true);
      downloadProgress_->setHidden(false);
      break;
    case kDownloaded:
      downloadButton_->setHidden(true);
      downloadProgress_->setHidden(true);
      break;
    default:
      break;
  }
}

void ZezizeBookDetailViewController::handleDownloadBook() {
  downloadButton_->setEnabled(false);
  downloadButton_->setTitle("...", StateNormal);
  if (contentURI_.empty()) {
    // Nothing can be recorded or queued: the button offers the download again.
    downloadButton_->setTitle("下载", StateNormal);
    downloadButton_->setEnabled(true);
    return;
  }
  ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo(
      metaid_, title(), authorLabel_->text(), publisherLabel_->text(), coverImageUrl_, contentURI_);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  int queued = 0;
  for (const std::string& url : SplitContent(contentURI_)) {
    if (queue->isFileInQueue(url) == PLOV_DownloadManager::kComplete) continue;
    queue->addFileUrlToQueue(url, "books");
    ++queued;
  }
  setCellStatus(queued == 0 ? kDownloaded : kDownloading);
  downloadButton_->setEnabled(true);
}

std::string ZezizeBookDetailViewController::bookFileUrl() const {
  return contentURI_.substr(0, contentURI_.find('|'));
}

void ZezizeBookDetailViewController::requestChangeStatus(const PLOV_File& file, int status) {
  ZezizeRecordDownloadReport(file, status);
  if (contentURI_.empty() || file.fileURL != bookFileUrl() || !isViewLoaded()) return;
  switch (status) {
    case PLOV_File::kRunning:
      downloadProgress_->setProgress(ZezizeDownloadProgress(file, status));
      break;
    case PLOV_File::kTimedOut:
      setCellStatus(kCanDownload);
      break;
    case PLOV_File::kDone:
      setCellStatus(kDownloaded);
      break;
    default:
      break;
  }
}
