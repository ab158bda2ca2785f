// QXFileUtils: a picture the user picked, made ready for sending: fitted inside the chat's
// picture box, written as a PNG file of its own in the caches folder.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/image.h"

/// Main thread (the file names follow the clock).
class QXFileUtils {
 public:
  using DoneBlock = std::function<void(const std::string& path, bool vertical)>;

  /// Fits the picture (fittedSize), writes it and runs `done` with the file's path and whether
  /// the picture is higher than wide, before answering true. False, with nothing left behind
  /// and `done` not run, when the picture is empty or the file cannot be written (logged).
  static bool makeAndFetchOriginalWithImage(const qx::ui::Image& image, const DoneBlock& done);
  /// A new picture of exactly `size` pixels (scale 1) with `image` stretched over it; null for
  /// an empty size.
  static qx::ui::ImagePtr scaleFromImage(const qx::ui::Image& image, qx::ui::Size size);

  /// Inside 432 x 270 (270 x 432 when higher than wide), proportions kept, never enlarged;
  /// whole pixels, at least 1.
  static qx::ui::Size fittedSize(qx::ui::Size size, bool* vertical);
  /// A new file name in the caches folder, "yyyyMMddHHmmss.png" after the local time, with
  /// "-2", "-3"... before ".png" when taken; the file is made empty so nobody else takes it.
  /// Empty when none could be made.
  static std::string reservePicturePath();

  static constexpr double kLongSide = 432;
  static constexpr double kShortSide = 270;
};
