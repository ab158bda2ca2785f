// ImagePickerController: the photo album and camera pickers. The album is a folder of picture
// files that the app's settings or a test names; the camera hands out the frames of a frame
// source and is not available without one. Pictures are decoded by Image, which refuses
// oversized ones, so a picked picture never holds more than Image allows. Its screen shows the
// album's pictures four to a row (a tap picks one), or the camera's frame with a shutter, and a
// cancel button: in the bar of the navigation controller it is shown in, or in a bar of its
// own. Main thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/image.h"

namespace qx::ui {

enum class ImagePickerSourceType { PhotoLibrary, Camera };

class ImagePickerController;

/// Both calls required; the picker never dismisses itself.
class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  /// `original` is the decoded picture at scale 1 (its size in points is its pixel size).
  virtual void imagePickerDidFinishPicking(ImagePickerController& picker, const ImagePtr& original) = 0;
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ViewController {
 public:
  using FrameSource = std::function<ImagePtr()>;

  /// The album needs a folder, the camera a frame source.
  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  /// "" takes the album away.
  static void setAlbumFolder(const std::string& path);
  static const std::string& albumFolder();
  /// Null takes the camera away.
  static void setCameraFrameSource(FrameSource source);

  explicit ImagePickerController(ImagePickerSourceType type = ImagePickerSourceType::PhotoLibrary)
      : sourceType_(type) {}
  const char* className() const override { return "ImagePickerController"; }

  ImagePickerSourceType sourceType() const { return sourceType_; }
  void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool editing) { allowsEditing_ = editing; }
  /// Borrowed.
  void setDelegate(ImagePickerControllerDelegate* d) { delegate_ = d; }

  /// The album's picture files (.png, .jpg, .jpeg, .gif), sorted by name.
  static std::vector<std::string> albumItems();
  /// The user chose album picture `index`: the delegate hears it. False, telling nobody and
  /// with the reason in *error, when there is no such picture or it does not decode.
  bool pickItemAtIndex(size_t index, std::string* error = nullptr);
  /// The camera's shutter: the frame source's picture to the delegate; false without one.
  bool takePicture();
  /// The user's cancel button.
  void cancel();

  void viewDidLoad() override;
  /// Side of an album thumbnail and the gap around it, in points.
  static constexpr double kThumbSide = 75;
  static constexpr double kThumbGap = 4;
  static constexpr const char* kTitle = "照片";
  static constexpr const char* kCameraTitle = "拍照";
  static constexpr const char* kCancel = "取消";
  static constexpr const char* kEmptyAlbum = "没有照片";

 private:
  void buildAlbum(View& page);
  void buildCamera(View& page);

  ImagePickerSourceType sourceType_;
  ImagePickerControllerDelegate* delegate_ = nullptr;
  bool allowsEditing_ = false;
};

}  // namespace qx::ui
