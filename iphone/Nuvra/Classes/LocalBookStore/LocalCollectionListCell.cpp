// LocalCollectionListCell: both layouts share one set of views; the grid shows only the part
// that fits its 90-point cell, which clips.
#include "iphone/Nuvra/Classes/LocalBookStore/LocalCollectionListCell.h"

#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "platform/foundation/fileio.h"

using namespace qx::ui;

namespace {

std::shared_ptr<Label> MakeLabel(const Rect& frame, double size, const Color& color) {
  auto l = View::make<Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setFont(Font::systemFont(size));
  l->setTextColor(color);
  l->setText("");
  return l;
}

// Counts characters in UTF-8 text by skipping continuation bytes, which have the form 10xxxxxx.
// "书架" is six bytes but counts as 2. The bytes are read as unsigned char so that the mask works
// the same where char is signed.
size_t CharCount(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

LocalCollectionListCell::LocalCollectionListCell(const Rect& frame) : CollectionViewCell(frame) {
  setAutoresizingMask(FlexibleWidth);
  bgView_ = View::make<View>(Rect(0, 0, 300, 112));
  bgView_->setBackgroundColor(Color::clear());
  addSubview(bgView_);
  bgImageView_ = View::make<ImageView>(Rect(0, 111, 300, 1));
  bgImageView_->setBackgroundColor(Color::rgb255(190, 190, 190));
  cover_ = View::make<ImageView>(Rect(16, 10, 60, 80));
  cover_->setBackgroundColor(Color::clear());
  titleLabel_ = MakeLabel(Rect(95, 10, 200, 22), 18, Color::black());
  coverTitleLabel_ = MakeLabel(Rect(0, 90, 90, 22), 12, Color::rgb255(33, 33, 33));
  coverTitleLabel_->setTextAlignment(TextAlignment::Center);
  authorLabel_ = MakeLabel(Rect(95, 40, 200, 22), 12, Color::rgb255(183, 183, 183));
  publisherLabel_ = MakeLabel(Rect(95, 67, 150, 22), 12, Color::rgb255(183, 183, 183));
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{bgImageView_, cover_, titleLabel_,
                                                         coverTitleLabel_, authorLabel_, publisherLabel_}) {
    bgView_->addSubview(v);
  }
  // The cell owns the box and the box reports back to the cell. It is added to the cell itself
  // after bgView_, so it lies above the cover and stays tappable where the two overlap.
  checkBox_ = std::make_shared<QCheckBox>(static_cast<QCheckBoxDelegate*>(this));
  checkBox_->setFrame(Rect(50, 0, 15, 15));
  checkBox_->setHidden(true);
  addSubview(checkBox_);
}

// Counts characters, not bytes, so a three-character Chinese title of nine bytes still gets size
// 16. Four to seven characters get 12 and longer titles 9.
double LocalCollectionListCell::coverTitleFontSize(const std::string& title) {
  size_t n = CharCount(title);
  if (n <= 3) return 16;
  if (n <= 7) return 12;
  return 9;
}

// The path is remembered even when no picture comes of it, so coverName() tells what was asked
// for, not what is shown. The file is read and decoded during the call.
void LocalCollectionListCell::setCoverName(const std::string& path) {
  coverName_ = path;
  // Emptied before any early return; otherwise a reused cell would keep the previous book's cover
  // when the new one is missing or too large.
  cover_->setImage(nullptr);
  if (path.empty()) return;
  std::string bytes;
  if (!qx::ReadWholeFile(path, &bytes, kMaxCoverBytes)) return;
  cover_->setImage(DecodeBookCover(bytes));
}

void LocalCollectionListCell::setTitle(const std::string& title) {
  title_ = title;
  titleLabel_->setText(title);
  coverTitleLabel_->setText(title);
  // Only the title under the cover shrinks with length; the list title keeps its 18 points.
  coverTitleLabel_->setFont(Font::systemFont(coverTitleFontSize(title)));
}

void LocalCollectionListCell::setAuthor(const std::string& author) {
  author_ = author;
  authorLabel_->setText(author);
}

void LocalCollectionListCell::setPublisher(const std::string& publisher) {
  publisher_ = publisher;
  publisherLabel_->setText(publisher);
}

// Call it after setListTypeEnable and also when only the layout changes, because frames and
// visibility are set nowhere else after construction. The title, author and publisher labels are
// not hidden for the grid: they start at x = 95, beyond its 90-point width.
void LocalCollectionListCell::setEditEnable(bool edit) {
  isEdit_ = edit;
  checkBox_->setHidden(!edit);
  bgImageView_->setHidden(!isListType_);
  coverTitleLabel_->setHidden(isListType_);
  // In the list the box stands left of the cover, which starts at x = 20. In the grid it spans 68
  // to 83 and so overlaps the cover's top right corner, as the cover ends at 76.
  checkBox_->setFrame(isListType_ ? Rect(0, 40, 15, 15) : Rect(68, 0, 15, 15));
  cover_->setFrame(isListType_ ? Rect(20, 10, 60, 80) : Rect(16, 5, 60, 80));
}

void LocalCollectionListCell::didSelectedCheckBox(QCheckBox& box, bool checked) {
  (void)box;
  // Reports the id and title the cell holds now, so a reused cell must have both set anew before
  // it can be ticked.
  if (cellDelegate_) cellDelegate_->cellDidSelect(bookID_, title_, checked);
}
