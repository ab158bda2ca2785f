// QXImage: picture files loaded at the screen's resolution, one-colour images and the fitting
// helpers the screens share (fit inside a size keeping the aspect, the 236x275 thumbnail box,
// a cut-out of the bitmap).
#pragma once
#include <string>

#include "platform/ui/image.h"

class QXWebImage;

class QXImage {
 public:
  /// Loads a picture file. On a scale-2 screen of system 4 or later an existing file is taken
  /// as a double-resolution bitmap (drawn at half its pixel size); otherwise at scale 1. The
  /// path is used as given. Null when the file is missing or cannot be decoded.
  static qx::ui::ImagePtr imageWithContentsOfResolutionIndependentFile(const std::string& path);
  /// A new image of exactly `size` points with `image` stretched over all of it.
  static qx::ui::ImagePtr imageWithImageScaledToSize(const qx::ui::ImagePtr& image, qx::ui::Size size);
  /// A 1x1-point image of the colour.
  static qx::ui::ImagePtr imageWithColor(const qx::ui::Color& color);

  /// The loader `init` asks; borrowed, null unless set (then `init` answers null).
  explicit QXImage(QXWebImage* webImage = nullptr) : m_pWebImage(webImage) {}
  /// The picture of `url` when the loader already holds it in its cache, else null (the
  /// loader then fetches it and tells its own listener).
  qx::ui::ImagePtr init(int id, const std::string& url);

 private:
  QXWebImage* m_pWebImage;
};

/// `image` fitted inside a transparent canvas of exactly `size` points, centred, keeping its
/// aspect ratio (enlarged when smaller); the origin is cut to whole points. Null for an empty
/// size or image.
qx::ui::ImagePtr ImageScaleToSize(const qx::ui::Image& image, qx::ui::Size size);
/// The size `ImageByScalingAndCroppingForSize` gives a picture of `size`: the full height of
/// 275 for a picture taller than 236:275, the full width of 236 for a wider one, unchanged at
/// exactly that ratio.
qx::ui::Size CroppingBoxSize(qx::ui::Size size);
/// `image` redrawn at CroppingBoxSize of its size.
qx::ui::ImagePtr ImageByScalingAndCroppingForSize(const qx::ui::Image& image);
/// The bitmap pixels inside `pixelRect`, as a new image; null when the rectangle misses it.
qx::ui::ImagePtr ImageGetSubImage(const qx::ui::Image& image, const qx::ui::Rect& pixelRect);
