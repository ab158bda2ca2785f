// bookItemCell: a reused row may still have a cover load of its former book under way; the
// load is cancelled when the row is configured again and every result is checked against the
// identifier it was asked for, so no row ever shows another book's cover.
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/runloop.h"

using namespace qx::ui;

namespace {

// The phone's string length: UTF-16 units.
size_t Utf16Length(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Continuation bytes add nothing, so each character is counted once, at its lead byte.
    if ((c & 0xC0) == 0x80) continue;
    // A four-byte character needs a surrogate pair and counts 2; shorter ones count 1. The six
    // bytes of "下载" therefore give 2.
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

std::shared_ptr<Label> MakeLabel(const Rect& frame, double fontSize) {
  auto label = View::make<Label>(frame);
  label->setFont(Font::systemFont(fontSize));
  label->setBackgroundColor(Color::clear());
  return label;
}

}  // namespace

// Subviews are added back to front. The clear click area comes last, so it lies over the cover and
// the left part of the labels, from x 15 to 165, and ends well before the download button at x
// 240.
bookItemCell::bookItemCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier), cellBook_(std::make_unique<book>()) {
  const Rect cover(15, 10, 60, 80);
  coverImageView_ = View::make<ImageView>(cover);
  coverImageView_->setImage(Image::named("defaultBookCover.jpg"));
  addSubview(coverImageView_);
  coverOverlay_ = View::make<ImageView>(cover);
  coverOverlay_->setImage(Image::named("defaultBookHightline.png"));
  addSubview(coverOverlay_);
  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(cover);
  addSubview(activityView_);

  tilteLabel_ = MakeLabel(Rect(90, 6, 220, 48), 16);
  tilteLabel_->setNumberOfLines(0);
  tilteLabel_->setLineBreakMode(LineBreakMode::WordWrap);
  addSubview(tilteLabel_);
  const Color grey = Color::rgba(183 / 255.0, 183 / 255.0, 183 / 255.0);
  authorLabel_ = MakeLabel(Rect(90, 56, 220, 18), 12);
  authorLabel_->setTextColor(grey);
  addSubview(authorLabel_);
  publisherLabel_ = MakeLabel(Rect(90, 74, 220, 18), 12);
  publisherLabel_->setTextColor(grey);
  addSubview(publisherLabel_);

  downloadButton_ = std::make_shared<KVButton>(Rect(240, 54, 50, 27));
  downloadButton_->setBackgroundImage(kvtheme::Image("pre_button_red_small.png"), StateNormal);
  downloadButton_->setTitle(kDownloadTitle, StateNormal);
  downloadButton_->titleLabel()->setFont(Font::systemFont(14));
  downloadButton_->setTitleColor(Color::rgba(204 / 255.0, 15 / 255.0, 48 / 255.0), StateNormal);
  downloadButton_->addTarget(this, TouchUpInside, [this](Control&) { handleDownloadBook(); });
  addSubview(downloadButton_);
  downloadProgress_ = View::make<ProgressView>(Rect(230, 87, 80, 18));
  addSubview(downloadProgress_);
  errorLabel_ = MakeLabel(Rect(160, 81, 135, 18), 12);
  errorLabel_->setTextColor(Color::orange());
  errorLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(errorLabel_);
  clickArea_ = std::make_shared<KVButton>(Rect(15, 5, 150, 80));
  clickArea_->setBackgroundColor(Color::clear());
  clickArea_->addTarget(this, TouchUpInside, [this](Control&) { handleClickBook(); });
  addSubview(clickArea_);

  setSelectionStyle(TableViewCellSelectionStyle::None);
}

bookItemCell::~bookItemCell() {
  delegate_ = nullptr;
  // The ticket may be -1, a load scheduled but not started; the loader's tickets begin at 1, so
  // cancelling -1 removes nothing.
  if (coverTicket_) BookCoverLoader::Shared().Cancel(coverTicket_);
  activityView_->stopAnimating();
}

void bookItemCell::setTitle(const std::string& t) {
  cellBook_->setTitle(t);
  tilteLabel_->setText(t);
}

void bookItemCell::setAuthor(const std::string& a) {
  cellBook_->setAuthor(a);
  authorLabel_->setText(a);
}

void bookItemCell::setPublisher(const std::string& p) {
  cellBook_->setPublisher(p);
  publisherLabel_->setText(p);
}

void bookItemCell::setIdentifier(const std::string& id) { cellBook_->setIdentifier(id); }

void bookItemCell::setCoverImageFile(const std::string& url) {
  cellBook_->setRemoteCoverPath(url);
  loadImage();
}

std::string bookItemCell::getImageName() const { return BookCoverFileName(cellBook_->identifier()); }

// Drops the former load, shows the spinner over an empty cover and schedules the new load for a
// later turn of the main loop. Without an identifier there is no file to look for, so the default
// cover stays and nothing is scheduled.
void bookItemCell::loadImage() {
  if (coverTicket_) BookCoverLoader::Shared().Cancel(coverTicket_);
  coverTicket_ = 0;
  if (cellBook_->identifier().empty()) {
    coverImageView_->setImage(Image::named("defaultBookCover.jpg"));
    activityView_->stopAnimating();
    return;
  }
  activityView_->startAnimating();
  coverImageView_->setImage(nullptr);
  cellBook_->setCoverPath(BookCoverPath(cellBook_->identifier()));
  // The fetch reads the cover address when it starts, so an address the row learns right
  // after (the download record's) is the one fetched.
  std::weak_ptr<View> weak = weak_from_this();
  const std::string identifier = cellBook_->identifier();
  // -1 means scheduled but not started. If loadImage runs twice for one book before the loop
  // turns, the first closure starts the load and replaces -1 with a real ticket, and the second
  // sees that and leaves.
  coverTicket_ = -1;
  qx::dispatch::AsyncMain([weak, identifier] {
    auto self = std::static_pointer_cast<bookItemCell>(weak.lock());
    // A row reused from book A to book B before the loop turns has two closures pending: A's fails
    // the identifier test, B's passes and loads.
    if (!self || self->coverTicket_ != -1 || self->identifier() != identifier) return;
    self->startCoverLoad();
  });
}

void bookItemCell::startCoverLoad() {
  std::weak_ptr<View> weak = weak_from_this();
  const std::string identifier = cellBook_->identifier();
  // The callback holds the row weakly and carries the identifier it asked for, so the shared
  // loader neither keeps a discarded row alive nor fills it with the wrong book.
  coverTicket_ = BookCoverLoader::Shared().Load(
      identifier, cellBook_->remoteCoverPath(), [weak, identifier](ImagePtr image) {
        if (auto self = std::static_pointer_cast<bookItemCell>(weak.lock())) {
          self->coverArrived(identifier, std::move(image));
        }
      });
}

// A null image, the answer to a failed load, leaves the cover empty; the spinner stops either way.
void bookItemCell::coverArrived(const std::string& identifier, ImagePtr image) {
  if (identifier != cellBook_->identifier()) return;  // the row shows another book now
  coverTicket_ = 0;
  coverImageView_->setImage(std::move(image));
  activityView_->stopAnimating();
}

void bookItemCell::setError(const std::string& text) {
  const size_t n = Utf16Length(text);
  // The larger limit is tested first, since 14 units also satisfy the second test. Twelve Chinese
  // characters take 36 bytes but count 12, which gives font 9.
  if (n >= 14) {
    errorLabel_->setFont(Font::systemFont(7));
  } else if (n >= 11) {
    errorLabel_->setFont(Font::systemFont(9));
  }
  errorLabel_->setText(text);
}

void bookItemCell::setCellStatus(int status) {
  if (qx::RunLoop::Main().IsMainThread()) {
    updateStatus(status);
    return;
  }
  // The posted closure may run after the table has let the row go, so it holds the row weakly and
  // then does nothing.
  std::weak_ptr<View> weak = weak_from_this();
  qx::RunLoop::Main().Post([weak, status] {
    if (auto self = std::static_pointer_cast<bookItemCell>(weak.lock())) self->updateStatus(status);
  });
}

void bookItemCell::updateStatus(int status) {
  // The count moves only when the helper reports that it applied the state; handleDownloadBook
  // compares it to learn whether its request had an effect.
  if (ZezizeShowDownloadState(*downloadButton_, *downloadProgress_, status)) ++statusChanges_;
}

// The state is read back from the controls, not stored, so it follows whatever updateStatus last
// showed. The button is tested first: while it is visible the answer is 4, whatever the progress
// bar does.
int bookItemCell::getCellStatus() const {
  if (!downloadButton_->isHidden()) return kCanDownload;
  if (downloadProgress_->isHidden()) return kDownloaded;
  return kDownloading;
}

// Disables the button for the length of the delegate call, so a second tap cannot start the same
// download in the meantime.
void bookItemCell::handleDownloadBook() {
  downloadButton_->setEnabled(false);
  downloadButton_->setTitle(kBusyTitle, StateNormal);
  // If the count is 3 before the call and still 3 after it, no state was applied and the title
  // goes back to the download text; at 4 the new state has set the controls and they are left
  // alone. Without a delegate the count cannot move, so the title is restored too.
  const unsigned before = statusChanges_;
  std::weak_ptr<View> weak = weak_from_this();
  if (delegate_) delegate_->cellStartDownload(*this);
  // The delegate may cause the row to be destroyed; from here on members are touched only if it
  // still exists.
  if (weak.expired()) return;
  downloadButton_->setEnabled(true);
  // Nothing recorded or queued (no download address): the button must not stay busy.
  if (statusChanges_ == before) downloadButton_->setTitle(kDownloadTitle, StateNormal);
}

void bookItemCell::handleClickBook() {
  if (delegate_) delegate_->cellStartRead(*this);
}
