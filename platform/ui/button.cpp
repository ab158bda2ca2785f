// Button: per-state values with fallback to Normal, and the image-then-title layout.
#include "platform/ui/button.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/imageview.h"

namespace qx::ui {

namespace {
// Looks a state up, falling back to the Normal entry.
template <class T>
const T* Lookup(const std::map<unsigned, T>& m, unsigned state) {
  auto it = m.find(state);
  if (it != m.end()) return &it->second;
  // Selected+highlighted falls back to selected before normal.
  if (state & StateSelected) {
    it = m.find(StateSelected);
    if (it != m.end()) return &it->second;
  }
  it = m.find(StateNormal);
  return it != m.end() ? &it->second : nullptr;
}
}  // namespace

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
  setOpaque(false);
  titleLabel_.setFont(Font::systemFont(type == ButtonType::Custom ? 18 : 15));
  titleLabel_.setTextAlignment(TextAlignment::Center);
  titleLabel_.setLineBreakMode(LineBreakMode::TruncateMiddle);
  Color normal = type == ButtonType::Custom ? Color::whiteColor() : Color::rgb255(0, 122, 255);
  titleColors_[StateNormal] = normal;
  if (type != ButtonType::Custom) titleColors_[StateDisabled] = Color::white(0.5, 0.8);
}

void Button::setTitle(const std::string& t, unsigned state) { titles_[state] = t; }
std::string Button::titleForState(unsigned state) const {
  auto* v = Lookup(titles_, state);
  return v ? *v : std::string();
}
void Button::setTitleColor(const Color& c, unsigned state) { titleColors_[state] = c; }
Color Button::titleColorForState(unsigned state) const {
  auto* v = Lookup(titleColors_, state);
  return v ? *v : Color::whiteColor();
}
void Button::setImage(ImagePtr image, unsigned state) {
  if (image) images_[state] = std::move(image);
  else images_.erase(state);
}
ImagePtr Button::imageForState(unsigned state) const {
  auto* v = Lookup(images_, state);
  return v ? *v : nullptr;
}
void Button::setBackgroundImage(ImagePtr image, unsigned state) {
  if (image) backgrounds_[state] = std::move(image);
  else backgrounds_.erase(state);
}
ImagePtr Button::backgroundImageForState(unsigned state) const {
  auto* v = Lookup(backgrounds_, state);
  return v ? *v : nullptr;
}

static bool Scales(ContentMode m) {
  return m == ContentMode::ScaleToFill || m == ContentMode::ScaleAspectFit || m == ContentMode::ScaleAspectFill;
}

void Button::computeLayout(Rect* imageOut, Rect* titleOut) const {
  Rect content = bounds().inset(contentInsets_);
  ImagePtr img = currentImage();
  if (img && Scales(imageMode_)) {
    // A scaling picture takes the whole content area; a title, if any, is drawn over it.
    if (imageOut) *imageOut = content.inset(imageInsets_);
    if (titleOut) *titleOut = currentTitle().empty() ? Rect() : content.inset(titleInsets_);
    return;
  }
  std::string title = currentTitle();
  Size is = img ? img->size() : Size();
  if (img) {
    // The picture keeps its own size unless the content area less its insets is smaller, as
    // a phone's button shrinks it.
    Rect room = content.inset(imageInsets_);
    is = Size(std::max(0.0, std::min(is.width, room.width())),
              std::max(0.0, std::min(is.height, room.height())));
  }
  Size ts;
  if (!title.empty()) {
    Font f = titleLabel_.font();
    ts = Size(std::ceil(f.widthOf(title)), std::ceil(f.lineHeight()));
  }
  // The title shrinks to what is left beside the image.
  double room = std::max(0.0, content.width() - is.width - titleInsets_.left - titleInsets_.right);
  if (ts.width > room) ts.width = room;
  double total = is.width + ts.width;
  double x;
  switch (hAlign_) {
    case ContentHAlign::Left: x = content.x(); break;
    case ContentHAlign::Right: x = content.maxX() - total; break;
    default: x = content.x() + (content.width() - total) / 2; break;
  }
  auto vpos = [&](double h) {
    switch (vAlign_) {
      case ContentVAlign::Top: return content.y();
      case ContentVAlign::Bottom: return content.maxY() - h;
      default: return content.y() + (content.height() - h) / 2;
    }
  };
  Rect ir = img ? Rect(x, vpos(is.height), is.width, is.height) : Rect();
  if (vAlign_ == ContentVAlign::Fill && img) ir = Rect(x, content.y(), is.width, content.height());
  Rect tr = title.empty() ? Rect() : Rect(x + is.width, vpos(ts.height), ts.width, ts.height);
  if (img) {
    // Insets move the picture by half their difference, as a phone's button places it.
    const EdgeInsets& e = imageInsets_;
    ir = Rect(ir.x() + (e.left - e.right) / 2, ir.y() + (e.top - e.bottom) / 2, ir.width(),
              ir.height());
  }
  if (!title.empty()) {
    // The insets already took their room from the title's width above; across they only move
    // it, as a phone's button places its label (a second cut would clip a title that fits).
    const EdgeInsets& e = titleInsets_;
    double dx = hAlign_ == ContentHAlign::Left    ? e.left
                : hAlign_ == ContentHAlign::Right ? -e.right
                                                  : (e.left - e.right) / 2;
    tr = Rect(tr.x() + dx, tr.y() + e.top, tr.width(), std::max(0.0, tr.height() - e.top - e.bottom));
  }
  if (imageOut) *imageOut = ir;
  if (titleOut) *titleOut = tr;
}

Rect Button::imageRect() const {
  Rect r;
  computeLayout(&r, nullptr);
  return r;
}

Rect Button::titleRect() const {
  Rect r;
  computeLayout(nullptr, &r);
  return r;
}

Size Button::sizeThatFits(Size) const {
  ImagePtr img = currentImage();
  std::string title = currentTitle();
  Size is = img ? img->size() : Size();
  double tw = title.empty() ? 0 : std::ceil(titleLabel_.font().widthOf(title));
  double th = title.empty() ? 0 : std::ceil(titleLabel_.font().lineHeight());
  double w = is.width + tw + contentInsets_.left + contentInsets_.right;
  double h = std::max(is.height, th) + contentInsets_.top + contentInsets_.bottom;
  return Size(w, h);
}

void Button::draw(cairo_t* cr, const Rect&) {
  if (ImagePtr bg = currentBackgroundImage()) DrawImage(cr, *bg, bounds(), ContentMode::ScaleToFill);
  Rect ir, tr;
  computeLayout(&ir, &tr);
  if (ImagePtr img = currentImage()) {
    DrawImage(cr, *img, ir, Scales(imageMode_) ? imageMode_ : ContentMode::ScaleToFill);
  }
  std::string title = currentTitle();
  if (!title.empty() && tr.width() > 0) {
    TextLayout l = LayoutText(title, titleLabel_.font(), tr.width() + 0.5, 1, titleLabel_.lineBreakMode());
    DrawText(cr, l, titleLabel_.font(), tr, TextAlignment::Center, currentTitleColor());
  }
}

}  // namespace qx::ui
