// Image: an immutable decoded picture (PNG, JPEG, GIF first frame) held as a premultiplied
// ARGB bitmap, with a scale that says how many pixels make a point.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace qx::ui {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
 public:
  /// From the bundle (qx::BundleDir()): "name" or "name.ext"; without an extension tries
  /// name@2x.png (scale 2, on a scale-2 screen), name.png, name.jpg, name.gif, then on a
  /// scale-1 screen name@2x.png (scale 2: drawn at half its pixels). Sub-folders are allowed,
  /// ".." and absolute names are not. Null when missing or undecodable. Cached.
  static ImagePtr named(const std::string& name);
  /// Reads and decodes a file. scale 0 means: 2 when the file name ends in "@2x.<ext>", else 1.
  static ImagePtr fromFile(const std::string& path, double scale = 0);
  /// fromFile for pictures of any size from outside: one whose longer side passes
  /// maxPixelSide (0: the main screen's longer side in pixels) is reduced while it is decoded,
  /// never held whole, and keeps its size in points (its scale drops by the same factor).
  static ImagePtr fromFileFitting(const std::string& path, int maxPixelSide = 0, double scale = 0);
  /// The same over bytes in memory (scale 0 means 1).
  static ImagePtr fromDataFitting(const std::string& bytes, int maxPixelSide = 0, double scale = 1);
  /// Decodes bytes (the format is told by its signature). Null on failure, with the reason in
  /// *error when given.
  static ImagePtr fromData(const std::string& bytes, double scale = 1, std::string* error = nullptr);
  /// A filled image of `size` points at scale 1.
  static ImagePtr withColor(const Color& color, Size size = Size(1, 1));
  /// Takes ownership of a cairo ARGB32 image surface (renderer output, drawing helpers).
  static ImagePtr adoptSurface(cairo_surface_t* surface, double scale = 1);
  /// Clears the cache of named images (tests that change the bundle).
  static void clearCache();

  Size size() const;  // points: pixels / scale
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }

  /// Insets (points) that stay unstretched when the image is drawn larger (nine-slice).
  EdgeInsets capInsets() const { return capInsets_; }
  ImagePtr resizable(const EdgeInsets& capInsets) const;
  /// The pixels inside `pixelRect` (clipped to the bitmap), same scale; null when empty.
  ImagePtr subImage(const Rect& pixelRect) const;
  /// A new image of exactly `points` (at this scale) with this one stretched over it.
  ImagePtr scaledTo(Size points) const;

  /// Un-premultiplied colour of one pixel; clear when outside.
  Color pixelAt(int x, int y) const;
  /// Encodes as PNG; empty on failure.
  std::string pngData() const;
  bool writePng(const std::string& path) const;

  /// The bitmap, owned by the image; for drawing code only (never modify it).
  cairo_surface_t* cairoSurface() const { return surface_; }

  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

 private:
  Image(cairo_surface_t* surface, double scale);
  cairo_surface_t* surface_ = nullptr;
  double scale_ = 1;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  EdgeInsets capInsets_;
};

}  // namespace qx::ui
