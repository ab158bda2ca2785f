// The pickers' sources are process-wide, as the phone's album and camera are.
#include "platform/ui/controllers/imagepicker.h"

#include <algorithm>
#include <filesystem>

#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"

namespace qx::ui {

namespace {

// Made on first use and returned by reference, so the setter and the readers share one value. An
// empty path means there is no album.
std::string& Album() {
  static std::string folder;
  return folder;
}

// An empty function means there is no camera.
ImagePickerController::FrameSource& Camera() {
  static ImagePickerController::FrameSource source;
  return source;
}

// Goes by the file's name alone, in any case, so "A.JPG" passes. Whether it can be decoded shows
// only on loading. The unsigned char parameter matters because tolower is undefined for negative
// values.
bool IsPicture(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

}  // namespace

// The error code overload makes a missing or unreadable folder answer false instead of throwing.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  if (type == ImagePickerSourceType::Camera) return static_cast<bool>(Camera());
  std::error_code ec;
  return !Album().empty() && std::filesystem::is_directory(Album(), ec);
}

void ImagePickerController::setAlbumFolder(const std::string& path) { Album() = path; }
const std::string& ImagePickerController::albumFolder() { return Album(); }
void ImagePickerController::setCameraFrameSource(FrameSource source) { Camera() = std::move(source); }

std::vector<std::string> ImagePickerController::albumItems() {
  std::vector<std::string> out;
  if (Album().empty()) return out;
  std::error_code ec;
  // The step to the next entry overwrites ec, so an entry whose type cannot be read is merely
  // skipped, while a failed step ends the listing with what was found so far.
  for (std::filesystem::directory_iterator it(Album(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && IsPicture(it->path())) out.push_back(it->path().string());
  }
  // Directory order is unspecified, and the thumbnails and pickItemAtIndex both go by position, so
  // the order must be repeatable. It is a plain string order: "10.png" comes before "2.png".
  std::sort(out.begin(), out.end());
  return out;
}

// The folder is listed again on each call, so the index counts in its present contents. error may
// be null and is written only on failure. Without a delegate a readable picture still returns
// true.
bool ImagePickerController::pickItemAtIndex(size_t index, std::string* error) {
  const std::vector<std::string> items = albumItems();
  if (sourceType_ != ImagePickerSourceType::PhotoLibrary || index >= items.size()) {
    if (error) *error = "no such picture";
    return false;
  }
  // Scale 1 whatever the file is called: the picture's points are its pixels.
  ImagePtr image = Image::fromFile(items[index], 1);
  if (!image) {
    if (error) *error = "the picture cannot be read";
    return false;
  }
  if (delegate_) delegate_->imagePickerDidFinishPicking(*this, image);
  return true;
}

// Asks the source for a new frame instead of using the one on the page. A null frame returns false
// and the delegate hears nothing.
bool ImagePickerController::takePicture() {
  if (sourceType_ != ImagePickerSourceType::Camera || !Camera()) return false;
  ImagePtr frame = Camera()();
  if (!frame) return false;
  if (delegate_) delegate_->imagePickerDidFinishPicking(*this, frame);
  return true;
}

// The cancel button of either bar and the Escape key all come here. The picker only tells its
// delegate and does not close itself.
void ImagePickerController::cancel() {
  if (delegate_) delegate_->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::viewDidLoad() {
  View& v = *view();
  v.setBackgroundColor(Color::whiteColor());
  // The source type is read once, while the page is built, so it has to be set before the view
  // loads.
  const bool camera = sourceType_ == ImagePickerSourceType::Camera;
  const std::string title = camera ? kCameraTitle : kTitle;
  double top = 0;
  // top is where the pictures start. It stays 0 under an opaque or hidden navigation bar, and is
  // the lower edge of a translucent one.
  if (NavigationController* nav = navigationController()) {
    // A see-through bar lies over the top of the page: the pictures begin below it.
    if (!nav->isNavigationBarHidden() && nav->navigationBar()->isTranslucent())
      top = nav->navigationBar()->frame().maxY();
    navigationItem().setTitle(title);
    navigationItem().setRightBarButtonItem(BarButtonItem::withTitle(kCancel, [this](BarButtonItem&) { cancel(); }));
  } else {
    // Shown on its own: a bar of its own under the status bar, as the phone's picker has.
    top = 64;
    auto bar = View::make<View>(Rect(0, 0, v.bounds().width(), top));
    bar->setBackgroundColor(Color::rgb255(247, 247, 247));
    bar->setAutoresizingMask(FlexibleWidth);
    // The 70 points left free on both sides match the close button's width, so the title stays
    // centred: at a width of 320 it spans 70 to 250 and the button 250 to 320.
    auto label = View::make<Label>(Rect(70, 20, v.bounds().width() - 140, 44));
    label->setText(title);
    label->setFont(Font::boldSystemFont(17));
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(FlexibleWidth);
    bar->addSubview(label);
    auto close = View::make<Button>(Rect(v.bounds().width() - 70, 20, 70, 44));
    close->setTitle(kCancel);
    close->setTitleColor(v.tintColor());
    close->setAutoresizingMask(FlexibleLeftMargin);
    close->addAction(TouchUpInside, [this](Control&) { cancel(); });
    bar->addSubview(close);
    v.addSubview(bar);
  }
  auto page = View::make<View>(Rect(0, top, v.bounds().width(), v.bounds().height() - top));
  page->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  v.addSubview(page);
  if (camera) buildCamera(*page);
  else buildAlbum(*page);
  // A desktop's back key is the cancel button.
  v.setKeyHandler([this](Key k) {
    if (k != Key::Escape) return false;
    cancel();
    return true;
  });
}

void ImagePickerController::buildAlbum(View& page) {
  const std::vector<std::string> items = albumItems();
  if (items.empty()) {
    auto empty = View::make<Label>(Rect(0, 0, page.bounds().width(), 120));
    empty->setText(kEmptyAlbum);
    empty->setTextColor(Color::rgb255(140, 140, 140));
    empty->setTextAlignment(TextAlignment::Center);
    empty->setAutoresizingMask(FlexibleWidth);
    page.addSubview(empty);
    return;
  }
  auto grid = View::make<ScrollView>(page.bounds());
  grid->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  page.addSubview(grid);
  // One gap is taken off first because a row of n thumbnails has n + 1 gaps. With a side of 75 and
  // a gap of 4, for example, a width of 320 gives 316 / 79 = 4. The minimum of 1 keeps a very
  // narrow page from dividing by zero below. The count is fixed when the page is built.
  const int perRow = std::max(1, static_cast<int>((page.bounds().width() - kThumbGap) / (kThumbSide + kThumbGap)));
  for (size_t i = 0; i < items.size(); ++i) {
    const double x = kThumbGap + (i % perRow) * (kThumbSide + kThumbGap);
    const double y = kThumbGap + (i / perRow) * (kThumbSide + kThumbGap);
    auto thumb = View::make<Button>(Rect(x, y, kThumbSide, kThumbSide));
    thumb->setBackgroundColor(Color::rgb255(230, 230, 230));
    // Decoded small: a folder of camera pictures must not be held at full size.
    thumb->setImage(Image::fromFileFitting(items[i], static_cast<int>(kThumbSide * 2)));
    thumb->setImageContentMode(ContentMode::ScaleAspectFill);
    // Aspect fill lets a picture that is not square run past the button, so the excess is cut off.
    thumb->setClipsToBounds(true);
    // i is captured by value and is the position in the sorted list, which pickItemAtIndex
    // expects.
    thumb->addAction(TouchUpInside, [this, i](Control&) { pickItemAtIndex(i); });
    grid->addSubview(thumb);
  }
  // Rounds up so that a part-filled row counts: 9 pictures at 4 per row give (9 + 3) / 4 = 3 rows.
  // The content height then includes a gap below the last one.
  const size_t rows = (items.size() + perRow - 1) / perRow;
  grid->setContentSize(Size(page.bounds().width(), kThumbGap + rows * (kThumbSide + kThumbGap)));
}

void ImagePickerController::buildCamera(View& page) {
  const Rect b = page.bounds();
  // The lowest 90 points are kept for the shutter, which is 66 high and starts 78 from the bottom,
  // leaving 12 above and below it.
  auto frame = View::make<ImageView>(Rect(0, 0, b.width(), b.height() - 90));
  frame->setBackgroundColor(Color::black());
  frame->setContentMode(ContentMode::ScaleAspectFit);
  frame->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // The source is asked once, so the page shows a still picture and not a running preview.
  if (Camera()) frame->setImage(Camera()());
  page.addSubview(frame);
  auto shutter = View::make<Button>(Rect((b.width() - 66) / 2, b.height() - 78, 66, 66));
  shutter->setTitle(kCameraTitle);
  shutter->setTitleColor(Color::whiteColor());
  shutter->setBackgroundColor(Color::rgb255(60, 60, 60));
  shutter->setAutoresizingMask(FlexibleTopMargin | FlexibleLeftMargin | FlexibleRightMargin);
  shutter->addAction(TouchUpInside, [this](Control&) { takePicture(); });
  page.addSubview(shutter);
}

}  // namespace qx::ui
