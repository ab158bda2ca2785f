// The pickers' sources are process-wide, as the phone's album and camera are.
#include "platform/ui/controllers/imagepicker.h"

#include <algorithm>
#include <filesystem>

namespace qx::ui {

namespace {

std::string& Album() {
  static std::string folder;
  return folder;
}

ImagePickerController::FrameSource& Camera() {
  static ImagePickerController::FrameSource source;
  return source;
}

bool IsPicture(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

}  // namespace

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
  for (std::filesystem::directory_iterator it(Album(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && IsPicture(it->path())) out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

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

bool ImagePickerController::takePicture() {
  if (sourceType_ != ImagePickerSourceType::Camera || !Camera()) return false;
  ImagePtr frame = Camera()();
  if (!frame) return false;
  if (delegate_) delegate_->imagePickerDidFinishPicking(*this, frame);
  return true;
}

void ImagePickerController::cancel() {
  if (delegate_) delegate_->imagePickerControllerDidCancel(*this);
}

}  // namespace qx::ui
