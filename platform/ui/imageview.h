// ImageView: shows an image placed by the view's content mode (stretched by default).
#pragma once
#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qx::ui {

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect());
  explicit ImageView(ImagePtr image);  // frame (0, 0, image size)
  const char* className() const override { return "ImageView"; }
  std::string displayText() const override;

  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr image) { image_ = std::move(image); }
  const ImagePtr& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(ImagePtr image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  /// The image drawn now (the highlighted one when highlighted and set).
  ImagePtr currentImage() const;

  Size sizeThatFits(Size size) const override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  ImagePtr image_;
  ImagePtr highlightedImage_;
  bool highlighted_ = false;
};

/// Draws `image` into `box` per `mode` (nine-slice when the image has cap insets and is
/// stretched). Shared with buttons and the controller layer.
void DrawImage(cairo_t* cr, const Image& image, const Rect& box, ContentMode mode,
               double alpha = 1.0);
/// Where `mode` puts content of `content` size in `box`.
Rect ContentRect(Size content, const Rect& box, ContentMode mode);

}  // namespace qx::ui
